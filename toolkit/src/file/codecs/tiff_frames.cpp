// TIFF frame lists: every page of a multi-page file, one frame each, shown one
// after another from the top-left corner of a canvas the size of the first
// page. A page stays until the next replaces it (pages have no delays of
// their own; the playback gives them its shortest). Every page's size is
// read from its directory first, so the whole list is planned against the
// frame-list limits before any page is decoded. A page that cannot be
// decoded ends the list before it; libtiff stops at loops in the chain of
// directories.
#include "file/codecs/tiff_frames.h"

#include "file/codecs/frame_sink.h"
#include "file/codecs/tiff_codec.h"
#include "file/codecs/tiff_source.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"

namespace tk::tiff {

namespace {

// Plans the pages from the current directory on; returns how many.
int planPages(TIFF *tiff, FrameSink &sink, uint32_t *planned) {
    *planned = 0;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        const int32_t w = width > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(width);
        const int32_t h = height > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(height);
        if (int status = sink.planFrame(0, 0, w, h); status != TK_SUCCESS) return status;
        ++*planned;
    } while (TIFFReadDirectory(tiff));
    return TK_SUCCESS;
}

// Decodes the current page and makes it the next frame.
int addPage(TIFF *tiff, uint64_t fileSize, FrameSink &sink) {
    struct_TK_Bitmap page;
    initBitmapHandle(&page, sizeof(page), 1, 1, 1);
    BitmapSink pageSink(&page);
    int status = decodeTiffPage(tiff, fileSize, sink.order(), pageSink);
    if (status == TK_SUCCESS) {
        FrameProperties properties;
        properties.disposal = TK_DISPOSE_BACKGROUND;
        if (page.BitsPerPixel == 32 || page.BitsPerPixel == 64)
            properties.flags = TK_FRAME_TRANSPARENT;
        status = sink.addPicture(properties, &page);
    }
    release(&page);
    return status;
}

}  // namespace

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info) {
    if (!info) return TK_ERR_INVALID_PARAM;
    DecodeRequest request;
    request.order = sink.order();
    if (int status = kTiffCodec.readInfo(source, request, info); status != TK_SUCCESS)
        return status;
    if (int status = sink.setScreen(info->width, info->height); status != TK_SUCCESS) return status;

    TiffInput input(source);
    TiffHandle tiff = openTiffSource(input);
    if (!tiff) return TK_ERR_FILE_CORRUPT;
    uint32_t planned = 0;
    if (int status = planPages(tiff.get(), sink, &planned); status != TK_SUCCESS) return status;
    if (!TIFFSetDirectory(tiff.get(), 0)) return TK_ERR_FILE_CORRUPT;

    for (uint32_t page = 0; page < planned; ++page) {
        if (page > 0 && !TIFFReadDirectory(tiff.get())) break;
        const int status = addPage(tiff.get(), input.size, sink);
        if (status == TK_SUCCESS) continue;
        // The first page must decode, as it does for a load.
        if (page == 0) return status;
        break;
    }
    info->frameCount = int32_t(sink.frameCount());
    return TK_SUCCESS;
}

}  // namespace tk::tiff
