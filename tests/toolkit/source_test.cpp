// Codecs read their sources on demand: a small picture at the start of a
// file of more than 4 GiB is read, the rest is not; a stream is read once
// and kept, so codecs that seek back in it still work; a job's source is
// found by the id its load options carry.
#include "file/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "codec_decode.h"
#include "file/codecs/codec.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "tiff_builder.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;

// A source that counts the bytes read through it: every byte readAt
// returns, and the bytes of the longest prefix taken.
class CountingSource final : public tk::Source {
public:
    explicit CountingSource(tk::Source &inner) : inner_(inner) {}
    tk::ByteSpan prefix(size_t count) override {
        const tk::ByteSpan held = inner_.prefix(count);
        longestPrefix_ = std::max<uint64_t>(longestPrefix_, held.size);
        return held;
    }
    size_t readAt(uint64_t offset, void *dest, size_t count) override {
        const size_t got = inner_.readAt(offset, dest, count);
        readBytes_ += got;
        return got;
    }
    bool size(uint64_t *bytes) override { return inner_.size(bytes); }
    uint64_t sizeSeen() override { return inner_.sizeSeen(); }
    int error() const override { return inner_.error(); }

    uint64_t bytesRead() const { return readBytes_ + longestPrefix_; }

private:
    tk::Source &inner_;
    uint64_t readBytes_ = 0;
    uint64_t longestPrefix_ = 0;
};

void put16(Bytes &out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void put32(Bytes &out, uint32_t value) {
    put16(out, uint16_t(value));
    put16(out, uint16_t(value >> 16));
}

// A little-endian TIFF of a 16 x 16 gray ramp whose one directory comes
// right after the header, before its one strip.
Bytes tiffWithDirectoryFirst() {
    constexpr uint32_t kSide = 16;
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    constexpr uint16_t kShort = 3, kLong = 4;
    constexpr uint32_t kEntries = 8;
    constexpr uint32_t kStripAt = 8 + 2 + kEntries * 12 + 4;
    const Entry entries[kEntries] = {
        {256, kLong, 1, kSide},          // width
        {257, kLong, 1, kSide},          // height
        {258, kShort, 1, 8},             // bits per sample
        {259, kShort, 1, 1},             // no compression
        {262, kShort, 1, 1},             // black is zero
        {273, kLong, 1, kStripAt},       // strip offset
        {278, kLong, 1, kSide},          // rows per strip
        {279, kLong, 1, kSide * kSide},  // strip bytes
    };
    Bytes out = {'I', 'I', 42, 0};
    put32(out, 8);
    put16(out, kEntries);
    for (const Entry &e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        put32(out, e.value);
    }
    put32(out, 0);  // no next directory
    for (uint32_t i = 0; i < kSide * kSide; ++i) out.push_back(uint8_t(i));
    return out;
}

TEST(Source, HugeSparseFileIsReadOnlyAsFarAsItsPictureAtItsStart) {
    testsupport::ScratchDir dir;
    const std::string samples = std::string(EXTIMAGE_SOURCE_DIR) + "/samples/";
    struct Case {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"directory_first.tif", tiffWithDirectoryFirst()},
        {"tiles.tif", testsupport::readFile(samples + "tiles.tif")},
        {"landscape.jpg", testsupport::readFile(samples + "landscape.jpg")},
        {"badge.png", testsupport::readFile(samples + "badge.png")},
        {"traffic.gif", testsupport::readFile(samples + "traffic.gif")},
        {"plasma.webp", testsupport::readFile(samples + "plasma.webp")},
        {"picture.bmp", testsupport::makeBmp24(160, 120)},
        {"exif.heic", testsupport::readFile(testsupport::dataPath("heif/valid/exif.heic"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        ASSERT_EQ(::truncate(path.c_str(), off_t((uint64_t(4) << 30) + (uint64_t(64) << 20))), 0);

        tk::FileSource file;
        ASSERT_EQ(file.open(WideString(path).get()), TK_SUCCESS);
        CountingSource counted(file);
        const tk::Codec *codec = tk::findCodec(counted.prefix(tk::kSniffBytes));
        ASSERT_NE(codec, nullptr);
        tktest::Bitmap bitmap;
        tk::BitmapSink sink(bitmap.get());
        tk::ImageInfo info;
        ASSERT_EQ(codec->load(counted, {}, sink, &info), TK_SUCCESS);
        EXPECT_GT(bitmap->Width, 0);
        // The picture, the first bytes the registry looks at, and what one
        // read of a library's input buffer takes past the picture's end.
        EXPECT_LE(counted.bytesRead(), c.bytes.size() + tk::kSniffBytes + (uint64_t(64) << 10));
        EXPECT_EQ(file.error(), TK_SUCCESS);
    }
}

TEST(Source, HeaderReadOfALargePictureReadsItsFirstBytesOnly) {
    // Large uncompressed pictures: a 4 MB gray TIFF, a 6 MB BMP.
    tktest::TiffLayout layout;
    layout.width = 2000;
    layout.height = 2000;
    layout.samplesPerPixel = 1;
    layout.photometric = PHOTOMETRIC_MINISBLACK;
    layout.rowsPerStrip = 16;
    layout.sample = [](uint32_t x, uint32_t y, uint32_t) { return (x + y) & 0xFF; };
    const Bytes pictures[] = {tktest::buildTiff(layout), testsupport::makeBmp24(2000, 1000)};
    for (const Bytes &picture : pictures) {
        tk::MemorySource memory({picture.data(), picture.size()});
        CountingSource counted(memory);
        const tk::Codec *codec = tk::findCodec(counted.prefix(tk::kSniffBytes));
        ASSERT_NE(codec, nullptr);
        SCOPED_TRACE(tk_format_name(codec->format));
        tk::ImageInfo info;
        ASSERT_EQ(codec->readInfo(counted, {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.width, 2000);
        // The headers (for TIFF the directory and its strip tables), never
        // the pixels.
        EXPECT_LE(counted.bytesRead(), uint64_t(64) << 10);
    }
}

TEST(Source, StreamIsReadOnceAndKeptForCodecsThatSeekBack) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("pages.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // libtiff writes each directory after its page's pixels: reading the
    // first page means going back from the directory to the strips.
    tktest::TiffLayout layout;
    layout.width = 200;
    layout.height = 200;
    layout.rowsPerStrip = 200;
    layout.pages = 2;
    layout.sample = [](uint32_t x, uint32_t y, uint32_t s) { return (x + y + s) & 0xFF; };
    const Bytes tiff = tktest::buildTiff(layout);
    testsupport::FifoWriter writer(path, tiff);
    tk::FileSource stream;
    ASSERT_EQ(stream.open(WideString(path).get()), TK_SUCCESS);
    ASSERT_TRUE(stream.isStream());
    const tk::Codec *codec = tk::findCodec(stream.prefix(tk::kSniffBytes));
    ASSERT_NE(codec, nullptr);
    tk::ImageInfo info;
    ASSERT_EQ(codec->readInfo(stream, tktest::countingFrames(), &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 2);
    tktest::Bitmap bitmap;
    tk::BitmapSink sink(bitmap.get());
    ASSERT_EQ(codec->load(stream, {}, sink, &info), TK_SUCCESS);
    uint32_t corner = 0;
    ASSERT_TRUE(tk_get_pixel(bitmap.get(), 199, 199, &corner));
    EXPECT_EQ(corner & 0xFF, uint32_t(199 + 199 + 2) & 0xFF);  // blue, the third sample
    uint64_t size = 0;
    ASSERT_TRUE(stream.size(&size));
    EXPECT_EQ(size, tiff.size());
}

// The information read of `path` with `options`; its status, the width in
// *width.
int readWidth(const std::string &path, struct_load_options *options, int32_t *width) {
    struct_file_information info{};
    info.uStructSize = sizeof(info);
    const int status =
        toolkit().readFileInfo(WideString(path).get(), &info, sizeof(info), 0, options);
    *width = info.Width;
    return status;
}

TEST(Source, JobSourceIsFoundByTheIdItsOptionsCarry) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("picture.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string other = dir.file("other.bmp");
    testsupport::writeFile(other, testsupport::makeBmp24(7, 5));
    struct_load_options options;
    toolkit().defaultLoadOptions(&options, sizeof(options));
    {
        testsupport::FifoWriter writer(path, testsupport::makeBmp24(40, 30));
        const TkSource job(WideString(path).get());
        ASSERT_EQ(job.status(), TK_SUCCESS);
        ASSERT_NE(job.id(), 0u);
        job.useIn(&options);
        int32_t width = 0;
        EXPECT_EQ(readWidth(path, &options, &width), TK_SUCCESS);
        EXPECT_EQ(width, 40);
        // On another thread, by its id: the FIFO's bytes, read once, are
        // read again from the job's source.
        std::thread([&] {
            int32_t again = 0;
            EXPECT_EQ(readWidth(path, &options, &again), TK_SUCCESS);
            EXPECT_EQ(again, 40);
            struct_TK_Bitmap bitmap;
            toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
            EXPECT_EQ(toolkit().loadFile(WideString(path).get(), &bitmap, sizeof(bitmap), 0,
                                         TK_ORDER_BGR, &options, nullptr),
                      TK_SUCCESS);
            EXPECT_EQ(bitmap.Height, 30);
            toolkit().freeBitmap(&bitmap);
        }).join();
        // A path the source was not opened on is read on its own.
        EXPECT_EQ(readWidth(other, &options, &width), TK_SUCCESS);
        EXPECT_EQ(width, 7);
    }
    // The job's source is closed: its id names nothing any more.
    int32_t width = 0;
    EXPECT_EQ(readWidth(other, &options, &width), TK_ERR_INVALID_PARAM);

    const TkSource missing(WideString(dir.file("missing.bmp")).get());
    EXPECT_EQ(missing.status(), TK_ERR_FILE_OPEN);
    EXPECT_EQ(missing.id(), 0u);
}

}  // namespace
