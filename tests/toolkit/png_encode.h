// Pictures encoded as PNG with libspng, for the PNG reader's tests and
// benchmarks. Needs no test framework.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tktest {

// Encodes `pixels`, rows as the header describes them, into a PNG file.
// `chunks`, when given, sets the chunks that go before the image data.
// Empty when the encoder refuses.
inline std::vector<uint8_t> encodeSpng(const spng_ihdr &header, const std::vector<uint8_t> &pixels,
                                       const std::function<void(spng_ctx *)> &chunks = {}) {
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = header;
    spng_set_ihdr(ctx, &ihdr);
    if (chunks) chunks(ctx);
    std::vector<uint8_t> out;
    if (spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
        0) {
        size_t size = 0;
        int error = 0;
        auto *buffer = static_cast<uint8_t *>(spng_get_png_buffer(ctx, &size, &error));
        if (buffer) out.assign(buffer, buffer + size);
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

// The CRC-32 of PNG chunks (the polynomial of zlib and PNG).
inline uint32_t pngCrc(const uint8_t *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes the right CRC for the chunk starting at `at` (its length field).
inline void setPngChunkCrc(std::vector<uint8_t> &file, size_t at) {
    const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
                            uint32_t(file[at + 2]) << 8 | file[at + 3];
    const uint32_t crc = pngCrc(file.data() + at + 4, size_t(length) + 4);
    const size_t crcAt = at + 8 + length;
    for (int i = 0; i < 4; ++i) file[crcAt + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

}  // namespace tktest
