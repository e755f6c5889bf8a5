// A HEIF file (HEIC, AVIF) opened by libheif over a source, which libheif
// reads through its reader interface where its boxes and the coded data of
// the images it decodes lie: its primary image, the size checks an image
// passes before it is decoded, and libheif's errors as toolkit statuses.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/heif_items.h"
#include "file/source.h"

namespace tk::heif {

struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using ContextHandle = std::unique_ptr<heif_context, ContextDeleter>;
using ImageHandle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using DecodedImage = std::unique_ptr<heif_image, ImageDeleter>;

// The toolkit status of a libheif result for this file. A file that ends
// inside one of its boxes is incomplete whatever libheif made of it; the
// library's security limits mean the picture is too large.
int statusOf(const heif_error &error, Source &source);

// Where libheif reads: the source and its position in it.
struct HeifInput {
    Source *source = nullptr;
    int64_t position = 0;
};

// The file and its primary image. The source must outlive the object.
class HeifFile {
public:
    // Reads the boxes that describe the images (not their coded data).
    // Returns a status; TK_ERR_NO_MEMORY for an image wider or higher than
    // the toolkit's limits.
    int open(Source &source);

    Source &source() const { return *input_.source; }
    const heif_image_handle *primary() const { return primary_.get(); }

    // TK_SUCCESS when `image` may be decoded into a bitmap of
    // `bitsPerPixel`: its size as shown and as stored, and every canvas of
    // the file's grids and overlays, within the toolkit's limits, and the
    // bitmap together with what libheif and its decoder hold while decoding
    // it within the memory budget of one load. Else TK_ERR_NO_MEMORY, or
    // TK_ERR_FILE_FORMAT for an image without a size or a file with an image
    // item that holds no data.
    int checkDecodable(const heif_image_handle *image, int32_t bitsPerPixel) const;

private:
    HeifInput input_;  // before the context, which reads it to its end
    ContextHandle context_;
    ImageHandle primary_;
    ItemLayout layout_;
};

}  // namespace tk::heif
