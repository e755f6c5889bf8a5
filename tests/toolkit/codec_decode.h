// Decoding bytes with one codec straight into a bitmap, the way the file
// module does, for the codecs' own tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec.h"
#include "toolkit_test_util.h"

namespace tktest {

struct Decoded {
    Bitmap bitmap;
    tk::ImageInfo info;
    int status = TK_FAILURE;
    bool hasPixels() const { return bitmap.memory() != nullptr; }
    const uint8_t *row(int32_t y) const { return bitmap.row(y); }
    size_t rowBytes() const { return size_t(bitmap.handle.BytesPerLine); }
};

inline std::unique_ptr<Decoded> decodeWith(const tk::Codec &codec,
                                           const std::vector<uint8_t> &bytes,
                                           int32_t order = TK_ORDER_BGR) {
    auto decoded = std::make_unique<Decoded>();
    tk::BitmapSink sink(decoded->bitmap.get());
    tk::DecodeRequest request;
    request.order = order;
    decoded->status =
        codec.load(tk::ByteSpan{bytes.data(), bytes.size()}, request, sink, &decoded->info);
    return decoded;
}

inline int readInfoWith(const tk::Codec &codec, const std::vector<uint8_t> &bytes,
                        tk::ImageInfo *info, int32_t order = TK_ORDER_BGR) {
    tk::DecodeRequest request;
    request.order = order;
    return codec.readInfo(tk::ByteSpan{bytes.data(), bytes.size()}, request, info);
}

// Leading bytes of a file, as a file still being written holds them.
inline std::vector<uint8_t> prefix(const std::vector<uint8_t> &bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
}

// How many rows, from the top, a partial decode shares with the whole one.
inline int32_t matchingRows(const Decoded &part, const Decoded &whole) {
    int32_t rows = 0;
    while (rows < whole.bitmap.handle.Height &&
           std::memcmp(part.row(rows), whole.row(rows), whole.rowBytes()) == 0)
        ++rows;
    return rows;
}

// True when every byte of the row is zero, as rows a file did not supply are.
inline bool blankRow(const Decoded &decoded, int32_t y) {
    const uint8_t *row = decoded.row(y);
    for (size_t i = 0; i < decoded.rowBytes(); ++i)
        if (row[i] != 0) return false;
    return true;
}

}  // namespace tktest
