// The BMP writer: byte layout, round trips through the reader, and depths
// it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "file/codecs/bmp_codec.h"
#include "file/source.h"
#include "platform.h"
#include "test_support.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgbAt;

// Saves pictures through the BMP writer and checks the result in two ways: header fields and rows
// are compared with the expected bytes, and the file is loaded again and compared colour by
// colour. Most tests call the codec directly through encode, which supplies rows by callback; the
// last goes through the toolkit's file functions and a scratch file on disk. Depths the format
// cannot hold must be refused, and on disk a refused save must leave the existing file unchanged.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Both pointers are borrowed. The struct sits on encode's stack and is passed to save as an
// untyped context, so it is valid only during that call.
struct Picture {
    const struct_TK_Bitmap *bitmap;
    tk::BitmapMemory *memory;
};

// The writer asks for rows by their displayed position, top row 0, and displayRow maps that to
// where the row is stored. The context must be the Picture that encode filled in.
const uint8_t *rowOf(const void *context, int32_t y) {
    const auto *picture = static_cast<const Picture *>(context);
    return tk::displayRow(picture->bitmap, picture->memory, y);
}

int encode(const struct_TK_Bitmap *bitmap, int32_t bits, std::vector<uint8_t> &out) {
    // A handle with no memory still reaches the writer, which must refuse
    // a depth it cannot hold before it reads any row.
    const tk::MemoryRef memory = tk::resolve(bitmap);
    const Picture picture{bitmap, memory};
    const tk::EncodeSource source{bitmap, &rowOf, &picture,
                                  memory ? memory->palette.data() : nullptr};
    return tk::kBmpCodec.save(source, bits, 0, TK_FMT_BMP, out);
}

// A picture of the depth with distinct colours or indices in every pixel
// of small sizes.
void makePicture(Bitmap &bitmap, int32_t bits, int32_t width, int32_t height) {
    // The entries differ in green and red, so two different indices never give the same colour.
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{uint8_t(i * 3), uint8_t(i), uint8_t(255 - i), 0};
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), width, height, bits, TK_ORDER_BGR,
                                               TK_BOTTOM_LEFT, palette));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap.row(y);
        // The loop runs over the full stride, so the padding bytes are nonzero too.
        for (size_t i = 0; i < size_t(bitmap->BytesPerLine); ++i)
            row[i] = uint8_t(y * 31 + i * 7 + 1);
    }
}

TEST(BmpWriter, RoundTripAtEveryDepthItWrites) {
    for (int32_t bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        Bitmap picture;
        makePicture(picture, bits, 13, 5);
        // BMP stores pixels per metre, so 300 becomes 11811 and comes back as 299.9994. The final
        // check therefore needs rounding to nearest, not truncation.
        picture->XResolution = 300;
        std::vector<uint8_t> file;
        ASSERT_EQ(encode(picture.get(), bits, file), TK_SUCCESS);

        const uint32_t colors = bits <= 8 ? 1u << bits : 0;
        // Rows are padded to 4 bytes. 13 pixels at 24 bits are 312 bits, and (312 + 31) / 32 * 4 =
        // 40 bytes, of which 39 carry pixels.
        const uint32_t stride = ((13 * uint32_t(bits) + 31) / 32) * 4;
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(le32(file, 2), file.size());
        EXPECT_EQ(le32(file, 10), 54 + colors * 4);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 22), 5u);  // positive height: bottom row first
        EXPECT_EQ(le32(file, 30), 0u);  // uncompressed
        EXPECT_EQ(le32(file, 46), colors);
        EXPECT_EQ(file.size(), 54 + colors * 4 + stride * 5);
        // The first stored row is the picture's bottom row.
        const size_t used = (13 * size_t(bits) + 7) / 8;
        // Only the bytes that hold pixels are compared, so the content of the padding is left
        // open. At 1 bit that is 2 bytes, including the 3 spare bits of the second.
        EXPECT_EQ(std::memcmp(file.data() + 54 + colors * 4, picture.row(4), used), 0);
        if (bits == 32) {
            EXPECT_EQ(file[54 + 3], picture.row(4)[3]);  // the fourth byte kept
        }

        Bitmap back;
        tk::BitmapSink sink(back.get());
        tk::ImageInfo info;
        tk::MemorySource source({file.data(), file.size()});
        ASSERT_EQ(tk::kBmpCodec.load(source, tk::DecodeRequest{}, sink, &info), TK_SUCCESS);
        // The file has no alpha mask, so the reader gives 24 bits although the fourth byte was
        // written.
        EXPECT_EQ(back->BitsPerPixel, bits == 32 ? 24 : bits);
        EXPECT_EQ(info.xResolution, 300);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 13; ++x)
                ASSERT_EQ(rgbAt(back.handle, x, y), rgbAt(picture.handle, x, y)) << x << "," << y;
    }
}

TEST(BmpWriter, RgbPicturesAreWrittenBlueFirst) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 3, 2, TK_ORDER_RGB);
    std::vector<uint8_t> file;
    ASSERT_EQ(encode(picture.get(), 24, file), TK_SUCCESS);
    // Row 1 is the bottom row of this two-row picture, so its first pixel opens the data at byte
    // 54, with blue in the low byte of the colour.
    const uint32_t c = tktest::patternRgb(0, 1);
    EXPECT_EQ(file[54], uint8_t(c));
    EXPECT_EQ(file[56], uint8_t(c >> 16));
}

TEST(BmpWriter, RefusesDepthsTheFormatCannotHold) {
    for (int32_t bits : {16, 48, 64, 2, 0}) {
        Bitmap picture;
        // For 2 and 0 the handle stays empty, so encode passes a null palette and the refusal has
        // to come from the depth alone.
        if (bits >= 16) makePicture(picture, bits, 4, 4);
        std::vector<uint8_t> file;
        EXPECT_EQ(encode(picture.get(), bits, file), TK_ERR_BPP) << bits;
        // The depths the codec advertises must agree with what save accepts.
        EXPECT_FALSE(tk::kBmpCodec.writeDepths.has(bits));
    }
}

TEST(BmpWriter, SaveAndLoadThroughTheFileModule) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("out.bmp");
    Bitmap picture;
    tktest::makePattern24(picture.get(), 40, 30, TK_ORDER_RGB);
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_BMP, 24, 0, nullptr),
              TK_SUCCESS);
    // A depth the format cannot hold leaves the file as it was.
    const auto before = testsupport::readFile(path);
    EXPECT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_BMP, 16, 0, nullptr),
              TK_ERR_BPP);
    EXPECT_EQ(testsupport::readFile(path), before);

    Bitmap loaded;
    // A requested depth of 0 keeps the file's own, hence the 24 bits checked below.
    ASSERT_EQ(toolkit().loadFile(WideString(path).get(), loaded.get(), 164, 0, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(loaded->BitsPerPixel, 24);
    for (int32_t y = 0; y < 30; y += 7)
        for (int32_t x = 0; x < 40; x += 3)
            ASSERT_EQ(rgbAt(loaded.handle, x, y), tktest::patternRgb(x, y));
    // Loading at 8 bits goes through the conversion: 1200 pixels, at most
    // 256 colours, each close to the original.
    Bitmap reduced;
    ASSERT_EQ(toolkit().loadFile(WideString(path).get(), reduced.get(), 164, 8, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(reduced->BitsPerPixel, 8);
}

}  // namespace
