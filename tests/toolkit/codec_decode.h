// Decoding bytes with one codec straight into a bitmap, the way the file
// module does, and the checks every codec's tests make of such loads.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/codecs/codec.h"
#include "file/source.h"
#include "test_support.h"
#include "toolkit_test_util.h"

namespace tktest {

using testsupport::Bytes;

inline tk::ByteSpan span(const Bytes &bytes) { return tk::ByteSpan{bytes.data(), bytes.size()}; }

// Bytes in memory as a codec's source for the length of one call:
// `codec.load(inMemory(bytes), ...)`.
class InMemory {
public:
    explicit InMemory(tk::ByteSpan bytes) : source_(bytes) {}
    operator tk::Source &() { return source_; }

private:
    tk::MemorySource source_;
};
inline InMemory inMemory(tk::ByteSpan bytes) { return InMemory(bytes); }
inline InMemory inMemory(const Bytes &bytes) { return InMemory(span(bytes)); }

// Loads the first frame of `bytes` into `bitmap`; the codec's status.
inline int loadWith(const tk::Codec &codec, const Bytes &bytes, Bitmap &bitmap, tk::ImageInfo *info,
                    const tk::DecodeRequest &request = {}) {
    tk::BitmapSink sink(bitmap.get());
    return codec.load(inMemory(bytes), request, sink, info);
}

struct Decoded {
    Bitmap bitmap;
    tk::ImageInfo info;
    int status = TK_FAILURE;
    bool hasPixels() const { return bool(bitmap.memory()); }
    const uint8_t *row(int32_t y) const { return bitmap.row(y); }
    size_t rowBytes() const { return size_t(bitmap.handle.BytesPerLine); }
};

// One codec's load as a function of its own: `const Loader loadGif{tk::kGifCodec};`.
struct Loader {
    const tk::Codec &codec;
    int operator()(const Bytes &bytes, Bitmap &bitmap, tk::ImageInfo *info,
                   const tk::DecodeRequest &request = {}) const {
        return loadWith(codec, bytes, bitmap, info, request);
    }
};

// A request that counts every frame.
inline tk::DecodeRequest countingFrames() {
    tk::DecodeRequest request;
    request.countFrames = true;
    return request;
}

inline std::unique_ptr<Decoded> decodeWith(const tk::Codec &codec,
                                           const std::vector<uint8_t> &bytes,
                                           int32_t order = TK_ORDER_BGR) {
    auto decoded = std::make_unique<Decoded>();
    tk::DecodeRequest request;
    request.order = order;
    decoded->status = loadWith(codec, bytes, decoded->bitmap, &decoded->info, request);
    return decoded;
}

inline int readInfoWith(const tk::Codec &codec, const std::vector<uint8_t> &bytes,
                        tk::ImageInfo *info, int32_t order = TK_ORDER_BGR) {
    tk::DecodeRequest request;
    request.order = order;
    return codec.readInfo(inMemory(bytes), request, info);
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

// A file of the test data (under tests/data); a missing one fails the test.
inline Bytes fixtureFile(const std::string &path) {
    Bytes bytes = testsupport::readFile(testsupport::dataPath(path));
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

// ---- what a header tells ----

struct Facts {
    int32_t width, height, bitsPerPixel, frameCount;
    bool alpha;
};

inline void expectFacts(const tk::ImageInfo &info, const Facts &want) {
    EXPECT_EQ(info.width, want.width);
    EXPECT_EQ(info.height, want.height);
    EXPECT_EQ(info.bitsPerPixel, want.bitsPerPixel);
    EXPECT_EQ(info.frameCount, want.frameCount);
    EXPECT_EQ((info.flags & TK_INFO_ALPHA) != 0, want.alpha);
}

// The background colour, when the file declares one. A fatal failure when
// the declaration differs: call it inside ASSERT_NO_FATAL_FAILURE.
inline void expectBackground(const tk::ImageInfo &info, bool declared, COLORREF colour) {
    ASSERT_EQ((info.flags & TK_INFO_BACKGROUND) != 0, declared);
    if (declared) {
        EXPECT_EQ(info.background, colour);
    }
}

// Loads a file of the test data with its frames counted and checks what its
// header tells. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void loadFixtureCountingFrames(const tk::Codec &codec, const std::string &path,
                                      Bitmap &bitmap, tk::ImageInfo *info, const Facts &want) {
    const Bytes file = testsupport::readFile(testsupport::dataPath(path));
    ASSERT_FALSE(file.empty()) << path;
    ASSERT_EQ(loadWith(codec, file, bitmap, info, countingFrames()), TK_SUCCESS);
    expectFacts(*info, want);
}

// Loads in the requested colour order, which the bitmap and the information
// must then report. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void loadInOrder(const tk::Codec &codec, const Bytes &file, int32_t order, Bitmap &bitmap) {
    tk::ImageInfo info;
    tk::DecodeRequest request;
    request.order = order;
    ASSERT_EQ(loadWith(codec, file, bitmap, &info, request), TK_SUCCESS);
    EXPECT_EQ(bitmap->Order, order);
    EXPECT_EQ(info.order, order);
}

// ---- files a codec refuses, or reads only in part ----

// A malformed file of the test data and what reading it gives.
struct MalformedCase {
    const char *file;  // under the codec's malformed/ folder
    int infoStatus;
    int loadStatus;
    bool keepsPicture;  // the load leaves a (partly decoded) picture
};

// The case's name for a parameterised test: the file name without its ending.
inline std::string malformedName(const testing::TestParamInfo<MalformedCase> &info) {
    const std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

// Both statuses, the picture kept or not (and then of the size and depth
// its header gives, no more), and no bitmap memory left behind once the
// loaded bitmap is freed.
inline void expectMalformed(const tk::Codec &codec, const Bytes &file, const MalformedCase &c) {
    tk::ImageInfo info;
    EXPECT_EQ(readInfoWith(codec, file, &info), c.infoStatus);
    const uint32_t liveBefore = tk_live_bitmap_count();
    {
        auto decoded = decodeWith(codec, file);
        EXPECT_EQ(decoded->status, c.loadStatus);
        EXPECT_EQ(decoded->hasPixels(), c.keepsPicture);
        if (decoded->hasPixels() && c.infoStatus == TK_SUCCESS) {
            EXPECT_EQ(decoded->bitmap.handle.Width, info.width);
            EXPECT_EQ(decoded->bitmap.handle.Height, info.height);
            EXPECT_EQ(decoded->bitmap.handle.BitsPerPixel, info.bitsPerPixel);
            EXPECT_EQ(uint64_t(decoded->bitmap.handle.Size),
                      uint64_t(decoded->bitmap.handle.BytesPerLine) * uint64_t(info.height));
        }
    }
    EXPECT_EQ(tk_live_bitmap_count(), liveBefore);
}

// Bytes made in a test and what reading them gives.
struct StatusCase {
    std::string name;
    Bytes file;
    int infoStatus, loadStatus;
};

// Both statuses (the information read counting frames); a load refused for
// its size allocates nothing.
inline void expectStatuses(const tk::Codec &codec, const StatusCase &c) {
    SCOPED_TRACE(c.name);
    tk::ImageInfo info;
    EXPECT_EQ(codec.readInfo(inMemory(c.file), countingFrames(), &info), c.infoStatus);
    Bitmap bitmap;
    const uint32_t before = tk_live_bitmap_count();
    EXPECT_EQ(loadWith(codec, c.file, bitmap, &info), c.loadStatus);
    if (c.loadStatus == TK_ERR_NO_MEMORY) {
        EXPECT_EQ(tk_live_bitmap_count(), before);
    }
}

}  // namespace tktest
