// File module: loading every frame of a picture file into a frame list.
#include <memory>
#include <new>

#include "file/codecs/codec.h"
#include "file/codecs/frame_sink.h"
#include "file/exif_orientation.h"
#include "file/file_info.h"
#include "file/file_operations.h"
#include "file/load_pipeline.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/frame_list.h"
#include "kernel/kernel_operations.h"
#include "ops/orientation.h"

namespace tk {

namespace {

// A file of one picture gives a list of that one frame.
int loadSingleFrame(const Codec &codec, Source &source, FrameSink &frames, ImageInfo *image) {
    struct_TK_Bitmap picture;
    initBitmapHandle(&picture, sizeof(picture), 1, 1, 1);
    BitmapSink sink(&picture);
    DecodeRequest request;
    request.order = frames.order();
    const int status = codec.load(source, request, sink, image);
    // A picture whose file ends early is not shown in part here: a list is
    // only made of complete pictures.
    if (status != TK_SUCCESS) {
        release(&picture);
        return status;
    }
    int placed = frames.setScreen(picture.Width, picture.Height);
    if (placed == TK_SUCCESS) {
        FrameProperties properties;
        if (image->flags & TK_INFO_ALPHA) properties.flags = TK_FRAME_TRANSPARENT;
        placed = frames.addPicture(properties, &picture);
    }
    release(&picture);
    image->frameCount = 1;
    return placed;
}

int loadFromSource(Source &source, HBITMAPLIST *list, int32_t order, bool asShown,
                   struct_file_information *info) {
    std::shared_ptr<FrameList> made;
    const Codec *codec = nullptr;
    ImageInfo image;
    const int status = loadFramesFromSource(source, order, asShown, &made, &codec, &image);
    if (status != TK_SUCCESS) return status;
    const uint32_t frameCount = made->frameCount();
    const HBITMAPLIST id = addFrameList(std::move(made));
    if (id == 0) return TK_ERR_NO_MEMORY;
    *list = id;
    if (info) {
        image.frameCount = int32_t(frameCount);
        fillInfo(*codec, image, source.sizeSeen(), info);
    }
    return TK_SUCCESS;
}

}  // namespace

int loadFramesFromSource(Source &source, int32_t order, bool asShown,
                         std::shared_ptr<FrameList> *list, const Codec **codecUsed,
                         ImageInfo *image) {
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec) return status;
    PictureOrientation orientation;
    if (asShown) orientation = readOrientation(*codec, source);
    FrameSink frames(order);
    status =
        withSourceError(source, codec->loadFrames ? codec->loadFrames(source, frames, image)
                                                  : loadSingleFrame(*codec, source, frames, image));
    if (status != TK_SUCCESS) return status;
    if (frames.frameCount() == 0) return TK_ERR_FILE_CORRUPT;

    std::vector<struct_TK_Bitmap> taken = frames.takeFrames();
    const auto freeTaken = [&taken] {
        for (struct_TK_Bitmap &frame : taken) release(&frame);
    };
    // A still picture, asked for as shown, is turned upright; the frames of
    // an animation keep their places on its screen, as stored.
    if (taken.size() == 1)
        if (int turned = turnUpright(&taken[0], orientation.toApply); turned != TK_SUCCESS) {
            freeTaken();
            return turned;
        }
    try {
        *list = std::make_shared<FrameList>(std::move(taken));
    } catch (const std::bad_alloc &) {
        freeTaken();
        return TK_ERR_NO_MEMORY;
    }
    if (codecUsed) *codecUsed = codec;
    return TK_SUCCESS;
}

int loadFrameList(const unsigned short *path, HBITMAPLIST *list, int32_t bitsPerPixel,
                  int32_t order, struct_load_options *options, struct_file_information *info) {
    if (!list) return TK_ERR_INVALID_PARAM;
    if (info && info->uStructSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    if (options && options->uStructSize != sizeof(struct_load_options)) return TK_ERR_STRUCT_SIZE;
    // Frames are 32-bit pictures with alpha, in either colour order.
    if (bitsPerPixel != 0 && bitsPerPixel != 32) return TK_ERR_INVALID_PARAM;
    if (order != TK_ORDER_RGB && order != TK_ORDER_BGR) return TK_ERR_INVALID_PARAM;
    PathSource opened;
    if (int status = opened.open(path, options); status != TK_SUCCESS) return status;
    const bool asShown = requestFrom(options, order, opened.loadFlags()).asShown;
    return loadFromSource(opened.source(), list, order, asShown, info);
}

}  // namespace tk
