// Loading pictures into the image object: from files (with the WBMP side
// road and the alpha step), from memory and from device bitmaps.
#include <cstring>

#include "extImage.h"
#include "load_options.h"
#include "path_rules.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr uint32_t kInfoRecordSize = sizeof(struct_file_information);
constexpr uint32_t kReplaceRegion = 1;

using imageloading::makeLoadOptions;

int loadWholePicture(unsigned short *path, struct_TK_Bitmap *bitmap) {
    return toolkit().loadFile(path, bitmap, kBitmapRecordSize, 0, TK_ORDER_BGR, nullptr, nullptr);
}

}  // namespace

extImage::extImage(CStringT &path, unsigned long value) {
    startEmpty();
    loadFile(const_cast<unsigned short *>(path.GetString()), value);
}

extImage::extImage(unsigned short *path, unsigned long value) {
    startEmpty();
    loadFile(path, value);
}

bool extImage::readInfoOrTakeWbmpRoad(unsigned short *path, int *result) {
    // A WBMP road that brings no picture leaves the object's picture, and
    // so what the object knew of its file.
    const struct_file_information known = fileInfo;
    // The caller's job source on the path (loadFile's, loadFileByResize's)
    // is the one the toolkit reads.
    struct_load_options options = makeLoadOptions(true);
    fileInfo.uStructSize = kInfoRecordSize;
    const int infoResult = toolkit().readFileInfo(path, &fileInfo, kInfoRecordSize, 0, &options);
    if (infoResult >= 1 || imagepaths::classify(path) != imagepaths::Extension::Wbmp) return false;
    // The toolkit cannot describe the file: it goes to the library's own
    // WBMP codec, and keeps its own size. Success is reported only when a
    // picture arrived.
    CStringT widePath(path);
    const int imported = importWbmp(widePath);
    if (imported != TK_SUCCESS) fileInfo = known;
    *result = imported == 0 ? infoResult : imported;
    return true;
}

int extImage::loadFile(unsigned short *path, unsigned long) {
    // The information read, the load, its repeat and the WBMP road open the
    // path in turn: they all read the job's one source, so a pipe or FIFO is
    // read once for all of them.
    const TkSource source(path);
    if (int imported; readInfoOrTakeWbmpRoad(path, &imported)) return imported;

    if (fileInfo.TotalPages > 1) animate = true;
    toolkit().freeBitmap(&bitmap);
    toolkit().freeBitmap(&alphaBitmap);

    int loadResult = loadWholePicture(path, &bitmap);
    if (loadResult == TK_SUCCESS) {
        magicNumber = kLoadedMarker;
    } else if (loadResult == TK_ERR_INCOMPLETE) {
        // The file may still be being written: read it once more.
        struct_load_options defaults = makeLoadOptions(false);
        source.useIn(&defaults);
        fileInfo.uStructSize = kInfoRecordSize;
        toolkit().readFileInfo(path, &fileInfo, kInfoRecordSize, 0, &defaults);
        loadResult = loadWholePicture(path, &bitmap);
        magicNumber = loadResult == TK_SUCCESS ? kLoadedMarker : 0;
    } else {
        magicNumber = 0;
    }
    // Without the marker the object holds no picture: the rows an incomplete
    // file left in `bitmap` are freed, not abandoned.
    if (magicNumber != kLoadedMarker) toolkit().freeBitmap(&bitmap);

    if (magicNumber == kLoadedMarker && fileInfo.Format == TK_FMT_PNG &&
        (fileInfo.Flags & TK_INFO_ALPHA) != 0) {
        toolkit().extractAlpha(&bitmap, &alphaBitmap, kBitmapRecordSize);
        toolkit().regionFromMask(&bitmap, nullptr, &alphaBitmap, kReplaceRegion);
    }
    return loadResult;
}

bool extImage::Load(unsigned short *path, unsigned long value) {
    return loadFile(path, value) == 1;
}

extImage::extImage(unsigned char *buffer, int byteCount) {
    startEmpty();
    CreateFromMemory(buffer, byteCount);
}

bool extImage::CreateFromMemory(unsigned char *buffer, int byteCount) {
    if (toolkit().loadMemory(buffer, &bitmap, kBitmapRecordSize, 0, TK_ORDER_BGR, byteCount,
                             nullptr, nullptr) != TK_SUCCESS) {
        // An object without the marker keeps no picture the failed load left
        // (the rows of incomplete bytes); one with the marker keeps what the
        // toolkit left in `bitmap`, and frees it when it is emptied.
        if (magicNumber != kLoadedMarker) toolkit().freeBitmap(&bitmap);
        return false;
    }
    magicNumber = kLoadedMarker;
    return true;
}

bool extImage::CreateFromHBITMAP(HBITMAP deviceBitmap, HPALETTE) {
    HDC screen = GetDC(nullptr);
    const int result =
        toolkit().convertDeviceBitmap(screen, &bitmap, kBitmapRecordSize, deviceBitmap, nullptr);
    ReleaseDC(nullptr, screen);
    if (result != TK_SUCCESS) return false;
    magicNumber = kLoadedMarker;
    return true;
}
