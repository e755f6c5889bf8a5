#include "file/codecs/heif_file.h"

#include <algorithm>

#include "kernel/bitmap_store.h"

namespace tk::heif {

namespace {

uint64_t bigEndian(const uint8_t *bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// True when the bytes end inside a top-level box (its header or its
// contents), as a file still being written does. A box of size 0 runs to
// the end of the file.
bool endsInsideABox(ByteSpan bytes) {
    size_t at = 0;
    while (at < bytes.size) {
        const size_t left = bytes.size - at;
        if (left < 8) return true;
        uint64_t size = bigEndian(bytes.data + at, 4);
        uint64_t header = 8;
        if (size == 1) {
            if (left < 16) return true;
            size = bigEndian(bytes.data + at + 8, 8);
            header = 16;
        } else if (size == 0) {
            return false;
        }
        if (size < header) return false;  // malformed rather than short
        if (size > left) return true;
        at += size_t(size);
    }
    return false;
}

}  // namespace

int statusOf(const heif_error &error, ByteSpan bytes) {
    if (error.code == heif_error_Ok) return TK_SUCCESS;
    if (error.code == heif_error_Memory_allocation_error) return TK_ERR_NO_MEMORY;
    if (endsInsideABox(bytes) || error.subcode == heif_suberror_End_of_data)
        return TK_ERR_INCOMPLETE;
    return TK_ERR_FILE_FORMAT;
}

int HeifFile::open(ByteSpan bytes) {
    bytes_ = bytes;
    context_.reset(heif_context_alloc());
    if (!context_) return TK_ERR_NO_MEMORY;
    // libheif refuses images wider or higher than this as it reads their
    // sizes, before it allocates anything for them.
    heif_context_set_maximum_image_size_limit(context_.get(), Limits::maxSide);
    heif_error error =
        heif_context_read_from_memory_without_copy(context_.get(), bytes.data, bytes.size, nullptr);
    if (int status = statusOf(error, bytes); status != TK_SUCCESS) return status;
    heif_image_handle *primary = nullptr;
    error = heif_context_get_primary_image_handle(context_.get(), &primary);
    primary_.reset(primary);
    if (int status = statusOf(error, bytes); status != TK_SUCCESS) return status;
    if (!primary_) return TK_ERR_FILE_FORMAT;
    error = heif_context_get_primary_image_ID(context_.get(), &primaryItem_);
    if (int status = statusOf(error, bytes); status != TK_SUCCESS) return status;
    return readItemLayout(bytes, &layout_);
}

int HeifFile::checkDecodable(heif_item_id item, const heif_image_handle *image,
                             int32_t bitsPerPixel) const {
    const int32_t width = heif_image_handle_get_width(image);
    const int32_t height = heif_image_handle_get_height(image);
    if (width <= 0 || height <= 0 || layout_.emptyCodedImage) return TK_ERR_FILE_FORMAT;
    if (int status = checkDimensions(width, height, bitsPerPixel); status != TK_SUCCESS)
        return status;

    // The decoder works on the image as stored, before it is cropped or
    // turned, and a grid or an overlay is put together on its canvas (with
    // its alpha, when that is one too).
    uint64_t storedWidth = uint64_t(std::max(width, heif_image_handle_get_ispe_width(image)));
    uint64_t storedHeight = uint64_t(std::max(height, heif_image_handle_get_ispe_height(image)));
    std::vector<heif_item_id> parts{item};
    const int auxiliaries = heif_image_handle_get_number_of_auxiliary_images(image, 0);
    if (auxiliaries > 0) {
        parts.resize(1 + size_t(auxiliaries));
        heif_image_handle_get_list_of_auxiliary_image_IDs(image, 0, parts.data() + 1, auxiliaries);
    }
    for (const Canvas &canvas : layout_.canvases)
        for (heif_item_id part : parts)
            if (canvas.item == part) {
                storedWidth = std::max<uint64_t>(storedWidth, canvas.width);
                storedHeight = std::max<uint64_t>(storedHeight, canvas.height);
            }
    if (storedWidth > uint64_t(Limits::maxSide) || storedHeight > uint64_t(Limits::maxSide))
        return TK_ERR_NO_MEMORY;
    if (int status = checkDimensions(int32_t(storedWidth), int32_t(storedHeight), bitsPerPixel);
        status != TK_SUCCESS)
        return status;

    // While a picture is decoded, the decoder's planes (at most one sample
    // per channel and pixel), libheif's interleaved copy of them and the
    // bitmap are all held at once.
    const uint64_t pixels = storedWidth * storedHeight;
    const uint64_t channels = heif_image_handle_has_alpha_channel(image) ? 4 : 3;
    const uint64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(image) > 8 ? 2 : 1;
    const uint64_t bitmapBytes = uint64_t(rowStride(width, bitsPerPixel)) * uint64_t(height);
    const uint64_t working = pixels * channels * sampleBytes + pixels * channels + bitmapBytes;
    return working > Limits::loadMemoryBudget ? TK_ERR_NO_MEMORY : TK_SUCCESS;
}

}  // namespace tk::heif
