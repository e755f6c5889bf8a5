// Opening WBMP files, which the toolkit does not read, through the library's
// own codec.
#include <cstring>

#include "CExtWbmp.h"
#include "extImage.h"
#include "internal/wbmp_decoding.h"
#include "toolkit.h"

namespace {

// What the object learned about a WBMP file: its sides, one bit a pixel and
// one frame. WBMP has no toolkit format code; the format stays 0.
void describeWbmpFile(struct_file_information *info, const struct_TK_Bitmap &bitmap) {
    std::memset(info, 0, sizeof(*info));
    info->uStructSize = sizeof(*info);
    info->Width = bitmap.Width;
    info->Height = bitmap.Height;
    info->BitsPerPixel = 1;
    info->BytesPerLine = bitmap.BytesPerLine;
    info->SizeMem = int32_t(bitmap.Size);
    info->Order = bitmap.Order;
    info->ViewPerspective = bitmap.ViewPerspective;
    info->PageNumber = 1;
    info->TotalPages = 1;
    std::memcpy(info->FormatName, "WBMP", 5);
}

}  // namespace

int extImage::importWbmp(CStringT &path) {
    HBITMAP drawing = nullptr;
    {
        // Only pictures the toolkit can hold are decoded: a larger one is
        // refused from its header, before any memory is taken for it.
        CExtWbmp codec;
        switch (wbmpdecoding::decode(codec, path, wbmpdecoding::Sizes::WithinPictureLimits)) {
            case wbmpdecoding::Outcome::Decoded:
                break;
            case wbmpdecoding::Outcome::TooLarge:
            case wbmpdecoding::Outcome::NoMemory:
                return TK_ERR_NO_MEMORY;
            case wbmpdecoding::Outcome::Unreadable:
            case wbmpdecoding::Outcome::Refused:
                return 0;
        }
        // The device bitmap is all the conversion needs: the codec and its
        // picture memory go first, so that no more than two copies of the
        // picture (the device bitmap and the toolkit's) live at once.
        drawing = codec.conversionBitmap;
        codec.conversionBitmap = nullptr;
    }
    HDC screen = GetDC(nullptr);
    const int conversion =
        toolkit().convertDeviceBitmap(screen, &bitmap, sizeof(struct_TK_Bitmap), drawing, nullptr);
    ReleaseDC(nullptr, screen);
    // The device bitmap's last use was the conversion.
    if (drawing) DeleteObject(drawing);
    if (conversion != TK_SUCCESS) return conversion;

    // The object holds the WBMP picture alone: no alpha mask of an earlier
    // picture (its paint region went with the bitmap the conversion
    // replaced), and the facts of the WBMP file.
    magicNumber = kLoadedMarker;
    toolkit().freeBitmap(&alphaBitmap);
    describeWbmpFile(&fileInfo, bitmap);
    return TK_SUCCESS;
}

int extImage::CreateWBMPImage(CStringT &path) { return importWbmp(path); }
