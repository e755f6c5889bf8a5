#include "file/codecs/heif_file.h"

#include <algorithm>

#include "file/codecs/heif_decoders.h"
#include "kernel/bitmap_store.h"
#include "kernel/work_pool.h"

namespace tk::heif {

namespace {

HeifInput &inputOf(void *user) { return *static_cast<HeifInput *>(user); }

int64_t positionOf(void *user) { return inputOf(user).position; }

int readInput(void *data, size_t size, void *user) {
    HeifInput &input = inputOf(user);
    if (!input.source->readExact(uint64_t(input.position), data, size)) return 1;
    input.position += int64_t(size);
    return 0;
}

int seekInput(int64_t position, void *user) {
    if (position < 0) return 1;
    inputOf(user).position = position;
    return 0;
}

heif_reader_grow_status waitForSize(int64_t target, void *user) {
    uint64_t size = 0;
    if (target < 0 || !inputOf(user).source->size(&size) || uint64_t(target) > size)
        return heif_reader_grow_status_size_beyond_eof;
    return heif_reader_grow_status_size_reached;
}

const heif_reader kSourceReader = {1, positionOf, readInput, seekInput, waitForSize};

}  // namespace

int statusOf(const heif_error &error, Source &source) {
    if (error.code == heif_error_Ok) return TK_SUCCESS;
    if (error.code == heif_error_Memory_allocation_error) return TK_ERR_NO_MEMORY;
    if (source.error() != TK_SUCCESS) return source.error();
    if (endsInsideABox(source) || error.subcode == heif_suberror_End_of_data)
        return TK_ERR_INCOMPLETE;
    return TK_ERR_FILE_FORMAT;
}

int HeifFile::open(Source &source) {
    input_ = HeifInput{&source, 0};
    useOwnDecoders();
    context_.reset(heif_context_alloc());
    if (!context_) return TK_ERR_NO_MEMORY;
    // The tiles of a grid are decoded side by side, one per core.
    heif_context_set_max_decoding_threads(context_.get(), int(usableProcessors()));
    // libheif refuses images wider or higher than this as it reads their
    // sizes, before it allocates anything for them.
    heif_context_set_maximum_image_size_limit(context_.get(), Limits::maxSide);
    heif_error error =
        heif_context_read_from_reader(context_.get(), &kSourceReader, &input_, nullptr);
    if (int status = statusOf(error, source); status != TK_SUCCESS) return status;
    heif_image_handle *primary = nullptr;
    error = heif_context_get_primary_image_handle(context_.get(), &primary);
    primary_.reset(primary);
    if (int status = statusOf(error, source); status != TK_SUCCESS) return status;
    if (!primary_) return TK_ERR_FILE_FORMAT;
    return readItemLayout(source, &layout_);
}

int HeifFile::checkDecodable(const heif_image_handle *image, int32_t bitsPerPixel) const {
    const int32_t width = heif_image_handle_get_width(image);
    const int32_t height = heif_image_handle_get_height(image);
    if (width <= 0 || height <= 0 || layout_.emptyCodedImage) return TK_ERR_FILE_FORMAT;
    if (int status = checkDimensions(width, height, bitsPerPixel); status != TK_SUCCESS)
        return status;
    // The decoder works on the image as stored, before it is cropped or
    // turned.
    const int32_t storedWidth = std::max(width, heif_image_handle_get_ispe_width(image));
    const int32_t storedHeight = std::max(height, heif_image_handle_get_ispe_height(image));
    if (int status = checkDimensions(storedWidth, storedHeight, bitsPerPixel); status != TK_SUCCESS)
        return status;

    // Grids and overlays are put together on canvases of their own, which
    // may be nested in one another: each is held to the limits, and all of
    // them count towards the memory the load takes.
    uint64_t canvasPixels = 0;
    for (const Canvas &canvas : layout_.canvases) {
        if (canvas.width > uint32_t(Limits::maxSide) || canvas.height > uint32_t(Limits::maxSide))
            return TK_ERR_NO_MEMORY;
        const uint64_t pixels = uint64_t(canvas.width) * canvas.height;
        if (pixels > Limits::maxPixels) return TK_ERR_NO_MEMORY;
        canvasPixels += pixels;
    }

    // While a picture is decoded, the decoder's planes and the canvases (at
    // most one sample per channel and pixel), libheif's interleaved copy of
    // the picture and the bitmap are all held at once.
    const uint64_t pixels = uint64_t(storedWidth) * uint64_t(storedHeight);
    const uint64_t channels = heif_image_handle_has_alpha_channel(image) ? 4 : 3;
    const uint64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(image) > 8 ? 2 : 1;
    const uint64_t bitmapBytes = uint64_t(rowStride(width, bitsPerPixel)) * uint64_t(height);
    const uint64_t working =
        (pixels + canvasPixels) * channels * sampleBytes + pixels * channels + bitmapBytes;
    return working > Limits::loadMemoryBudget ? TK_ERR_NO_MEMORY : TK_SUCCESS;
}

}  // namespace tk::heif
