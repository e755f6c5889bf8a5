// Writes the HEIC and AVIF test pictures into the folder named on the command
// line, with libheif's encoders (x265 for HEVC, aom for AV1). Built and run
// by make_heif_fixtures.sh; not part of the build.
//
// Most pictures show four flat quadrants, so that lossy coding keeps each
// colour close to its source:
//   red   green
//   blue  white
// The alpha pictures are opaque on the left, half transparent at the top
// right and fully transparent at the bottom right.
#include <libheif/heif.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba quadrant(int x, int y, int width, int height, bool alpha) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    Rgba c = !bottom ? (right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255})
                     : (right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255});
    if (alpha && right) c.a = bottom ? 0 : 128;
    return c;
}

void check(heif_error error, const char *what) {
    if (error.code != heif_error_Ok) {
        std::fprintf(stderr, "%s: %s\n", what, error.message);
        std::exit(1);
    }
}

// The four quadrants at 8 bits, or at 10 bits in 16-bit samples.
heif_image *quadrants(int width, int height, bool alpha, int bits) {
    const heif_chroma chroma =
        bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *image = nullptr;
    check(heif_image_create(width, height, heif_colorspace_RGB, chroma, &image), "image");
    check(heif_image_add_plane(image, heif_channel_interleaved, width, height, bits), "plane");
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = quadrant(x, y, width, height, alpha);
            const uint8_t values[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < channels; ++i) {
                if (bits > 8) {
                    const uint16_t v = uint16_t(values[i] * 1023 / 255);
                    uint8_t *at =
                        pixels + size_t(y) * size_t(stride) + size_t(x * channels + i) * 2;
                    at[0] = uint8_t(v & 0xFF);
                    at[1] = uint8_t(v >> 8);
                } else {
                    pixels[size_t(y) * size_t(stride) + size_t(x * channels + i)] = values[i];
                }
            }
        }
    return image;
}

// A big-endian Exif block (TIFF header first) whose first directory holds
// the date of the last change and points to an Exif directory holding the
// dates the photo was taken and digitised.
std::vector<uint8_t> exifBlock(const char *changed, const char *taken) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    };
    // Header (8), directory 0 at 8: count, 2 entries, next (2 + 24 + 4 = 30),
    // Exif directory at 38: count, 2 entries, next (30), texts at 68.
    const uint32_t exifDirectory = 38, texts = 68;
    out.insert(out.end(), {'M', 'M', 0, 42});
    u32(8);
    u16(2);
    u16(0x0132), u16(2), u32(20), u32(texts);         // DateTime
    u16(0x8769), u16(4), u32(1), u32(exifDirectory);  // Exif directory
    u32(0);
    u16(2);
    u16(0x9003), u16(2), u32(20), u32(texts + 20);  // DateTimeOriginal
    u16(0x9004), u16(2), u32(20), u32(texts + 20);  // DateTimeDigitized
    u32(0);
    for (const char *text : {changed, taken}) {
        for (int i = 0; i < 19; ++i) out.push_back(uint8_t(text[i]));
        out.push_back(0);
    }
    return out;
}

struct Picture {
    const char *file;
    heif_compression_format compression;
    int width, height;
    bool alpha;
    int bits;
    heif_orientation orientation;
    int thumbnail;  // bounding box of the stored thumbnail, 0 for none
    bool exif;
    // Stored as the thumbnail instead: the picture at twice its size and
    // mirrored left to right, so that a load of it shows which was decoded.
    bool oversizedThumbnail = false;
};

void write(const std::string &folder, const Picture &p) {
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, p.compression, &encoder), "encoder");
    check(heif_encoder_set_lossy_quality(encoder, 90), "quality");
    heif_image *image = quadrants(p.width, p.height, p.alpha, p.bits);
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = p.orientation;
    heif_image_handle *handle = nullptr;
    check(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
    if (p.thumbnail) {
        heif_image_handle *thumbnail = nullptr;
        check(heif_context_encode_thumbnail(context, image, handle, encoder, options, p.thumbnail,
                                            &thumbnail),
              "thumbnail");
        if (!thumbnail) {
            std::fprintf(stderr, "%s: no thumbnail written\n", p.file);
            std::exit(1);
        }
        heif_image_handle_release(thumbnail);
    }
    if (p.oversizedThumbnail) {
        heif_image *large = quadrants(p.width * 2, p.height * 2, p.alpha, p.bits);
        heif_encoding_options *mirrored = heif_encoding_options_alloc();
        mirrored->image_orientation = heif_orientation_flip_horizontally;
        heif_image_handle *thumbnail = nullptr;
        check(heif_context_encode_image(context, large, encoder, mirrored, &thumbnail),
              "large thumbnail");
        // libheif 1.15 records the reference with its two images the other
        // way round from the names of its parameters.
        check(heif_context_assign_thumbnail(context, thumbnail, handle), "assign thumbnail");
        // Encoding made it a top-level image too: the picture stays primary.
        check(heif_context_set_primary_image(context, handle), "primary");
        heif_image_handle_release(thumbnail);
        heif_encoding_options_free(mirrored);
        heif_image_release(large);
    }
    if (p.exif) {
        const std::vector<uint8_t> exif = exifBlock("2023:01:02 03:04:05", "2021:06:15 14:30:05");
        check(heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size())),
              "exif");
    }
    check(heif_context_write_to_file(context, (folder + "/" + p.file).c_str()), "write");
    heif_encoding_options_free(options);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: heif_fixture_writer FOLDER\n");
        return 2;
    }
    constexpr auto hevc = heif_compression_HEVC;
    constexpr auto av1 = heif_compression_AV1;
    constexpr auto normal = heif_orientation_normal;
    const Picture pictures[] = {
        {"quad.heic", hevc, 64, 48, false, 8, normal, 0, false},
        {"quad_thumbnail.heic", hevc, 256, 192, false, 8, normal, 64, false},
        {"alpha.heic", hevc, 64, 48, true, 8, normal, 0, false},
        // Stored as the quadrants, shown turned a quarter clockwise; the
        // thumbnail is turned the same way.
        {"rotated.heic", hevc, 64, 48, false, 8, heif_orientation_rotate_90_cw, 32, false},
        {"exif.heic", hevc, 64, 48, false, 8, normal, 0, true},
        {"quad.avif", av1, 64, 48, false, 8, normal, 0, false},
        {"alpha.avif", av1, 64, 48, true, 8, normal, 0, false},
        // Shown mirrored left to right.
        {"mirrored.avif", av1, 64, 48, false, 8, heif_orientation_flip_horizontally, 0, false},
        {"deep.heic", hevc, 64, 48, false, 10, normal, 0, false},
        // 64 x 48 with a "thumbnail" of 128 x 96, shown mirrored.
        {"oversized_thumbnail.heic", hevc, 64, 48, false, 8, normal, 0, false, true},
    };
    for (const Picture &p : pictures) write(argv[1], p);
    return 0;
}
