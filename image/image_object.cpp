// The image object's record: construction, copying, emptying and the state
// queries.
#include <cstdint>
#include <cstring>

#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr uint32_t kInfoRecordSize = sizeof(struct_file_information);

}  // namespace

// alphaBitmap and fileInfo start empty in every constructor: a zeroed bitmap
// handle names no pixel memory, so freeing it is harmless.
void extImage::startEmpty() {
    std::memset(&alphaBitmap, 0, sizeof(alphaBitmap));
    std::memset(&fileInfo, 0, sizeof(fileInfo));
    std::memset(&bitmap, 0, sizeof(bitmap));
    InitDataGroup();
}

void extImage::InitDataGroup() {
    palette = nullptr;
    bitmapList = 0;
    playback = 0;
    magicNumber = 0;
    animate = false;
    // A picture the handle still names is freed, not abandoned: nothing can
    // reach it once the handle is initialised.
    if (toolkit().hasBitmap(&bitmap)) toolkit().freeBitmap(&bitmap);
    toolkit().initBitmapHandle(&bitmap, kBitmapRecordSize, 1, 1, 1);
}

extImage::extImage() { startEmpty(); }

extImage::extImage(unsigned long, unsigned long, unsigned long, unsigned long) { startEmpty(); }

extImage::extImage(const extImage &source, bool, bool, bool) {
    startEmpty();
    copyPictureFrom(source);
}

// Gives this (empty) object its own copy of the source's picture. The source
// handle goes to the toolkit as a copy, so the source is never written.
void extImage::copyPictureFrom(const extImage &source) {
    struct_TK_Bitmap sourceHandle = source.bitmap;
    if (toolkit().copyRect(&bitmap, &sourceHandle, kBitmapRecordSize, 0, 0, sourceHandle.Width,
                           sourceHandle.Height) != TK_SUCCESS)
        return;
    toolkit().copyImageData(&bitmap, &sourceHandle);
    fileInfo.uStructSize = kInfoRecordSize;
    fileInfo.Width = bitmap.Width;
    fileInfo.Height = bitmap.Height;
    fileInfo.BitsPerPixel = bitmap.BitsPerPixel;
    magicNumber = kLoadedMarker;
}

// The paint palette is the object's own (made by its first paint), so it
// is released exactly once: when the object is emptied, reassigned or
// destroyed, also after a failed load cleared the marker.
void extImage::releasePalette() {
    if (palette) DeleteObject(palette);
    palette = nullptr;
}

extImage::~extImage() {
    Delete();
    releasePalette();
}

// Assignment makes the target an independent copy: its own bitmap and alpha
// mask (and the paint region made from that mask), the source's file
// information, marker and animated flag. Frame lists and playback objects
// stay with the source, and the target makes its own palette when it is
// first painted, so every toolkit and platform object is released exactly
// once, whichever object is emptied or destroyed first.
extImage &extImage::operator=(const extImage &source) {
    if (this == &source) return *this;
    Delete();
    releasePalette();
    InitDataGroup();
    std::memset(&alphaBitmap, 0, sizeof(alphaBitmap));
    if (source.magicNumber == kLoadedMarker) {
        struct_TK_Bitmap sourceHandle = source.bitmap;
        if (toolkit().copyRect(&bitmap, &sourceHandle, kBitmapRecordSize, 0, 0, sourceHandle.Width,
                               sourceHandle.Height) == TK_SUCCESS) {
            toolkit().copyImageData(&bitmap, &sourceHandle);
            bitmap.Flags = (bitmap.Flags & ~TK_BITMAP_TRANSPARENT) |
                           (sourceHandle.Flags & TK_BITMAP_TRANSPARENT);
            bitmap.TransparentColor = sourceHandle.TransparentColor;
            bitmap.BackgroundColor = sourceHandle.BackgroundColor;
            struct_TK_Bitmap sourceMask = source.alphaBitmap;
            if (toolkit().hasBitmap(&sourceMask) &&
                toolkit().copyRect(&alphaBitmap, &sourceMask, kBitmapRecordSize, 0, 0,
                                   sourceMask.Width, sourceMask.Height) == TK_SUCCESS) {
                toolkit().copyImageData(&alphaBitmap, &sourceMask);
                if (toolkit().hasRegion(&sourceHandle))
                    toolkit().regionFromMask(&bitmap, nullptr, &alphaBitmap, 1);
            }
            magicNumber = kLoadedMarker;
        }
    }
    fileInfo = source.fileInfo;
    animate = source.animate;
    return *this;
}

int extImage::Delete() {
    // The object owns its frame list and playback object: they go with it,
    // once.
    releaseAnimation();
    if (magicNumber != kLoadedMarker) {
        // Nothing to empty. A picture or mask the handles still name (the
        // mask of a picture InitDataGroup dropped) is freed all the same:
        // nothing else would ever free it.
        if (toolkit().hasBitmap(&bitmap)) toolkit().freeBitmap(&bitmap);
        if (toolkit().hasBitmap(&alphaBitmap)) toolkit().freeBitmap(&alphaBitmap);
        return 0;
    }
    toolkit().freeBitmap(&bitmap);
    toolkit().freeBitmap(&alphaBitmap);
    releasePalette();
    bitmapList = 0;
    playback = 0;
    magicNumber = 0;
    std::memset(&bitmap, 0, sizeof(bitmap));
    return 0;
}

int extImage::IsValid() { return magicNumber == kLoadedMarker ? 0 : 1; }

int extImage::GetMagicNumber() { return magicNumber; }

bool extImage::IsAnimate() { return animate; }

long extImage::GetNumFrames() { return fileInfo.TotalPages; }

// The size is an unsigned 32-bit count; a picture of 2 GiB or more reports
// the largest int instead of a negative number.
int extImage::GetImageSize() {
    return bitmap.Size > uint32_t(INT32_MAX) ? INT32_MAX : int(bitmap.Size);
}

unsigned short extImage::GetBpp() { return static_cast<unsigned short>(fileInfo.BitsPerPixel); }

int extImage::GetWidth() {
    if (!AfxIsValidAddress(&bitmap, kBitmapRecordSize, TRUE)) return 0;
    return bitmap.Width;
}

int extImage::GetHeight() {
    if (!AfxIsValidAddress(&bitmap, kBitmapRecordSize, TRUE)) return 0;
    return bitmap.Height;
}
