// Writes the small files of the memory benchmark (bench/memory_bombs.sh):
// files of a few hundred bytes to a few megabytes that describe pictures of
// hundreds of megabytes, some of them with as much working memory again.
//
//   make_memory_bombs FOLDER
#include <spng.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memory_bombs.h"

namespace {

bool writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written && !bytes.empty();
}

// A complete PNG of zero samples, encoded a row at a time so that the
// picture itself never exists here.
bool writeZeroPng(const std::string &path, uint32_t width, uint32_t height, uint8_t bitDepth,
                  uint8_t colorType, uint32_t channels) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, file);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{width, height, bitDepth, colorType, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    const size_t rowBytes = (size_t(width) * channels * bitDepth + 7) / 8;
    std::vector<uint8_t> row(rowBytes, 0);
    int code = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                 SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    while (code == 0) code = spng_encode_row(ctx, row.data(), row.size());
    spng_ctx_free(ctx);
    return std::fclose(file) == 0 && code == SPNG_EOI;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_memory_bombs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    ok &= writeBytes(folder + "/progressive_16384.jpg",
                     tktest::progressiveJpegClaiming(16384, 16384, false));
    ok &= writeBytes(folder + "/progressive_gray_16384.jpg",
                     tktest::progressiveJpegClaiming(16384, 16384, true));
    ok &= writeZeroPng(folder + "/rgba16_16384.png", 16384, 16384, 16,
                       SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4);
    ok &= writeZeroPng(folder + "/rgba16_8192.png", 8192, 8192, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                       4);
    ok &= writeZeroPng(folder + "/gray1_65535x4096.png", 65535, 4096, 1, SPNG_COLOR_TYPE_GRAYSCALE,
                       1);
    ok &= writeBytes(folder + "/lossless_16383.webp",
                     tktest::losslessWebpOfOneColour(16383, 16383, 0xFF336699u, false));
    ok &= writeBytes(folder + "/lossless_8192.webp",
                     tktest::losslessWebpOfOneColour(8192, 8192, 0xFF336699u, false));
    if (!ok) std::fprintf(stderr, "make_memory_bombs: a file could not be written\n");
    return ok ? 0 : 1;
}
