// Loading pictures at a requested size (previews and thumbnails), and the
// plain load of thumbnail files.
#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr uint32_t kReplaceRegion = 1;
constexpr uint32_t kResampleLoad = 2;
constexpr uint32_t kNearestResize = 0;

// GIF and PNG pictures are loaded whole and then resized to the exact size
// asked for; every other format goes through the toolkit's sized load.
bool loadsWholeThenResizes(const struct_file_information &info) {
    return (info.Format == TK_FMT_GIF || info.Format == TK_FMT_PNG) && info.BitsPerPixel != 1;
}

bool hasAlphaChannel(const struct_file_information &info) {
    return info.Format == TK_FMT_PNG && (info.Flags & TK_INFO_ALPHA) != 0;
}

// The depth of the whole load on the resize road: 12- and 16-bit files load
// at 24 bits, PNG files with alpha at their own depth.
int32_t wholeLoadDepth(const struct_file_information &info) {
    if (hasAlphaChannel(info)) return 0;
    if (info.BitsPerPixel == 12 || info.BitsPerPixel == 16) return 24;
    return info.BitsPerPixel;
}

}  // namespace

extImage::extImage(unsigned short *path, int width, int height) {
    startEmpty();
    loadFileByResize(path, width, height);
}

int extImage::loadFileByResize(unsigned short *path, int width, int height) {
    // The information read, the load and the WBMP road open the path in
    // turn: they all read the job's one source, so a pipe or FIFO is read
    // once for all of them.
    const TkSource source(path);
    if (int imported; readInfoOrTakeWbmpRoad(path, &imported)) return imported;

    if (fileInfo.TotalPages > 1) animate = true;
    toolkit().beginAccess(&bitmap);

    int loadResult;
    if (!loadsWholeThenResizes(fileInfo)) {
        // Only the height is asked for: the toolkit keeps the proportions.
        const bool ownDepth = fileInfo.Format == TK_FMT_GIF || fileInfo.Format == TK_FMT_PNG;
        loadResult = toolkit().loadFileSized(path, &bitmap, kBitmapRecordSize, 0, height,
                                             ownDepth ? 0 : fileInfo.BitsPerPixel, kResampleLoad,
                                             TK_ORDER_BGR, nullptr, nullptr);
    } else {
        loadResult = toolkit().loadFile(path, &bitmap, kBitmapRecordSize, wholeLoadDepth(fileInfo),
                                        TK_ORDER_BGR, nullptr, nullptr);
        // Stretched or squeezed to exactly the size asked for.
        if (loadResult == TK_SUCCESS)
            toolkit().resizeBitmap(&bitmap, width, height, kNearestResize);
    }

    if (loadResult == TK_SUCCESS) {
        // The mask of an earlier picture never stays beside the new one.
        toolkit().freeBitmap(&alphaBitmap);
        if (hasAlphaChannel(fileInfo)) {
            toolkit().extractAlpha(&bitmap, &alphaBitmap, kBitmapRecordSize);
            toolkit().regionFromMask(&bitmap, nullptr, &alphaBitmap, kReplaceRegion);
        }
    }
    toolkit().endAccess(&bitmap);

    // The object counts as holding a picture only when one was loaded; a
    // failed load is reported as the toolkit's code.
    if (loadResult != TK_SUCCESS) return loadResult;
    magicNumber = kLoadedMarker;
    return 1;
}

int extImage::loadThumbFile(unsigned short *path) {
    const int result =
        toolkit().loadFile(path, &bitmap, kBitmapRecordSize, 0, TK_ORDER_BGR, nullptr, nullptr);
    magicNumber = result == TK_SUCCESS ? kLoadedMarker : 0;
    return result;
}

int extImage::MakeThumbNailFile(unsigned short *source, unsigned short *destination, int width,
                                int height, int format, int qualityFactor) {
    const int result = toolkit().convertFile(source, destination, format, width, height, 0,
                                             qualityFactor, nullptr, nullptr, nullptr);
    return result == TK_SUCCESS ? 1 : 0;
}
