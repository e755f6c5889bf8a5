// Saving the picture: to BMP files, to files of any toolkit format, and into
// memory as a BMP file.
#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kReplaceRegion = 1;
constexpr COLORREF kWhite = 0x00FFFFFF;

// Quality factors the toolkit takes: 0 its default, 2 its best.
constexpr int32_t kDefaultQuality = 0;
constexpr int32_t kBestQuality = 2;
// What GetBits asks the memory save for.
constexpr int32_t kBitsQuality = -5;

bool isJpegFamily(int format) {
    switch (format) {
        case 5:
        case 10:
        case 11:
        case 21:
        case 22:
        case 23:
        case 24:
        case 83:
        case 96:
        case 97:
        case 98:
        case 101:
            return true;
        default:
            return false;
    }
}

int saveAttempt(const CStringT &path, struct_TK_Bitmap *bitmap, int32_t format, int32_t bits,
                int32_t qualityFactor) {
    return toolkit().saveFile(path.GetString(), bitmap, format, bits, qualityFactor, nullptr);
}

}  // namespace

void extImage::paintTransparentColorWhite() {
    if ((bitmap.Flags & TK_BITMAP_TRANSPARENT) == 0 || animate) return;
    // The region must exist before the fill: a fill without one would
    // paint the whole picture white.
    if (toolkit().regionFromColor(&bitmap, nullptr, bitmap.TransparentColor, kReplaceRegion) !=
        TK_SUCCESS)
        return;
    toolkit().fillBitmap(&bitmap, kWhite);
    toolkit().freeRegion(&bitmap);
}

int extImage::retrySave(const CStringT &path, int32_t format, int32_t qualityFactor) {
    if ((bitmap.Flags & TK_BITMAP_TRANSPARENT) == 0)
        return saveAttempt(path, &bitmap, format, 32, qualityFactor);
    if (fileInfo.Format == TK_FMT_GIF) return saveAttempt(path, &bitmap, format, 8, qualityFactor);
    return saveAttempt(path, &bitmap, fileInfo.Format, 24, qualityFactor);
}

int extImage::Save(CStringT path, int) {
    toolkit().beginAccess(&bitmap);
    paintTransparentColorWhite();
    int result = saveAttempt(path, &bitmap, TK_FMT_BMP, bitmap.BitsPerPixel, kDefaultQuality);
    if (result == TK_ERR_BPP) result = retrySave(path, TK_FMT_BMP, kDefaultQuality);
    toolkit().endAccess(&bitmap);
    return result == TK_SUCCESS ? TK_FMT_BMP : result;
}

int extImage::SaveEx(CStringT path, int format) {
    toolkit().beginAccess(&bitmap);
    paintTransparentColorWhite();
    const int32_t bits = format == TK_FMT_GIF ? 8 : 24;
    const int32_t quality = isJpegFamily(format) ? kBestQuality : kDefaultQuality;
    int result = saveAttempt(path, &bitmap, format, bits, quality);
    if (result == TK_ERR_BPP) result = retrySave(path, format, quality);
    toolkit().endAccess(&bitmap);
    return result == TK_SUCCESS ? format : result;
}

unsigned char *extImage::GetBits() {
    HGLOBAL memory = nullptr;
    uint32_t size = 0;
    if (toolkit().saveMemory(&memory, &bitmap, TK_FMT_BMP, 24, kBitsQuality, &size, nullptr) !=
        TK_SUCCESS)
        return nullptr;
    // The block stays where it is; the address is all the caller gets.
    auto *address = static_cast<unsigned char *>(GlobalLock(memory));
    GlobalUnlock(memory);
    return address;
}
