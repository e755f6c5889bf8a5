// The GIF reader over files built byte by byte, files written by another
// encoder, and malformed and truncated files.
#include "file/codecs/gif_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_decode.h"
#include "gif_builder.h"
#include "test_support.h"

namespace {

using tktest::Bitmap;
using tktest::buildGif;
using tktest::Bytes;
using tktest::GifFrameLayout;
using tktest::GifLayout;
using tktest::inMemory;
using tktest::prefix;

// Colours are 0xRRGGBB with a zero top byte, the form the builder's tables take, so pixels read
// back as ARGB are masked with 0xFFFFFF before they are compared.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kGray = 0x808080, kYellow = 0xFFFF00;
// The value cannot collide with a real colour: kWhite is 0x00FFFFFF, and only this marker has its
// top byte set.
constexpr uint32_t kTransparent = 0xFFFFFFFFu;  // expected pixel: alpha 0

const tktest::Loader loadGif{tk::kGifCodec};

// A frame whose index at (x, y) is pick(x, y).
template <typename Pick>
GifFrameLayout frame(int left, int top, int width, int height, Pick pick) {
    // Indices are laid down row by row from the top, which is the order the builder expects even
    // for interlaced frames. It reorders the rows itself when it writes them.
    GifFrameLayout f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) f.indices.push_back(uint8_t(pick(x, y)));
    return f;
}

// An empty global list makes the builder leave out the global table, although the background index
// byte is still written.
GifLayout screen(int width, int height, std::vector<uint32_t> global, int background = 0) {
    GifLayout s;
    s.width = width, s.height = height;
    s.globalColours = std::move(global);
    s.backgroundIndex = background;
    return s;
}

// Takes the layout by value and returns the extended copy, so calls nest inside buildGif() and a
// layout passed in as a variable stays unchanged.
GifLayout with(GifLayout s, GifFrameLayout f) {
    s.frames.push_back(std::move(f));
    return s;
}

struct Pixel {
    int x, y;
    uint32_t rgb;  // 0xRRGGBB, or kTransparent
};

// Cases are filled by position, so a new or moved field means changing each entry below. A
// bitsPerPixel of 32 also stands for "has alpha" in the test that runs them.
struct ValidCase {
    std::string name;
    Bytes file;
    int32_t width, height, bitsPerPixel;
    bool background;  // TK_INFO_BACKGROUND expected
    uint32_t backgroundRgb;
    std::vector<Pixel> pixels;
};

// Exactly four entries, so the builder writes the table without padding, as 12 bytes. The
// malformed-file test computes its offsets from that size.
const std::vector<uint32_t> kFour = {kRed, kGreen, kBlue, kWhite};

std::vector<ValidCase> validCases() {
    std::vector<ValidCase> cases;
    // Row 0 reads 0 1 2 3 and row 1 reads 2 3 0 1, so neighbours differ both across and down. With
    // kFour, (3, 2) gives 7 % 4 = 3, white.
    auto checker = [](int x, int y) { return (x + 2 * y) % 4; };
    cases.push_back(
        {"opaque frame filling the screen",
         buildGif(with(screen(4, 3, kFour, 3), frame(0, 0, 4, 3, checker))),
         4,
         3,
         8,
         true,
         kWhite,
         {{0, 0, kRed}, {1, 0, kGreen}, {3, 0, kWhite}, {0, 1, kBlue}, {3, 2, kWhite}}});

    // Each row its own colour, so a row out of place shows.
    GifFrameLayout rows = frame(0, 0, 3, 11, [](int, int y) { return y % 4; });
    // With 11 rows the builder stores them in the order 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9. A reader
    // that kept file order would show row 8, red, at row 1, where green is expected.
    rows.interlaced = true;
    cases.push_back({"interlaced rows in display order",
                     buildGif(with(screen(3, 11, kFour), rows)),
                     3,
                     11,
                     8,
                     true,
                     kRed,
                     {{0, 0, kRed},
                      {1, 1, kGreen},
                      {2, 2, kBlue},
                      {0, 3, kWhite},
                      {0, 4, kRed},
                      {1, 7, kWhite},
                      {2, 9, kGreen},
                      {0, 10, kBlue}}});

    // The frame covers columns 3-4 and rows 2-3. Its own (0, 1) has index 2, the same blue as the
    // background, so red and green at (3, 2) and (4, 2) are what prove its position.
    cases.push_back({"frame at an offset, background around it",
                     buildGif(with(screen(6, 5, kFour, 2), frame(3, 2, 2, 2, checker))),
                     6,
                     5,
                     8,
                     true,
                     kBlue,
                     {{0, 0, kBlue},
                      {2, 2, kBlue},
                      {3, 2, kRed},
                      {4, 2, kGreen},
                      {3, 3, kBlue},
                      {5, 4, kBlue}}});

    // The background colour is not in the frame's own table.
    GifFrameLayout local = frame(1, 1, 2, 1, [](int x, int) { return x; });
    // Background index 0 is red in the global table but gray in this one, so red around the frame
    // shows that the index was looked up in the global table.
    local.localColours = {kGray, kYellow};
    cases.push_back({"local table without the background colour",
                     buildGif(with(screen(4, 3, kFour, 0), local)),
                     4,
                     3,
                     8,
                     true,
                     kRed,
                     {{0, 0, kRed}, {1, 1, kGray}, {2, 1, kYellow}, {3, 2, kRed}}});

    // The frame would run to column 6 and row 5. Only its top left 2 x 2 pixels fall on the 5 x 4
    // screen, and the picture must keep the screen's size instead of growing.
    cases.push_back(
        {"frame reaching past the screen is clipped",
         buildGif(with(screen(5, 4, kFour, 3), frame(3, 2, 4, 4, checker))),
         5,
         4,
         8,
         true,
         kWhite,
         {{2, 2, kWhite}, {3, 2, kRed}, {4, 2, kGreen}, {3, 3, kBlue}, {4, 3, kWhite}}});

    // Columns: red, transparent, green.
    GifFrameLayout holes = frame(1, 0, 3, 2, [](int x, int) {
        return x == 0 ? 0 : x == 1 ? 2 : 1;
    });
    // Without this flag the builder ignores transparentIndex and writes no control block, and the
    // picture would have no transparency.
    holes.controlBlock = true;
    holes.transparentIndex = 2;
    // Column 0 lies outside the frame and must come out transparent too, not in the declared
    // white. The background colour is still reported in the information.
    cases.push_back({"transparent index gives alpha",
                     buildGif(with(screen(4, 2, kFour, 3), holes)),
                     4,
                     2,
                     32,
                     true,
                     kWhite,
                     {{0, 0, kTransparent}, {1, 0, kRed}, {2, 0, kTransparent}, {3, 1, kGreen}}});

    // Indices run from 0 to 2. The builder pads the three colours to a table of four with black,
    // an entry that no pixel here uses.
    GifFrameLayout noGlobal = frame(0, 0, 2, 2, [](int x, int y) { return x + y; });
    noGlobal.localColours = {kGreen, kBlue, kYellow};
    cases.push_back({"no global table: no background declared",
                     buildGif(with(screen(2, 2, {}), noGlobal)),
                     2,
                     2,
                     8,
                     false,
                     0,
                     {{0, 0, kGreen}, {1, 0, kBlue}, {1, 1, kYellow}}});

    // The size is offset plus frame size, 1 + 2 = 3 each way, so row 0 and column 0 remain as
    // background.
    cases.push_back({"screen of no size takes the frame's extent",
                     buildGif(with(screen(0, 0, kFour), frame(1, 1, 2, 2, checker))),
                     3,
                     3,
                     8,
                     true,
                     kRed,
                     {{0, 0, kRed}, {1, 1, kRed}, {2, 2, kWhite}}});

    GifFrameLayout early = frame(0, 0, 3, 2, [](int x, int) { return x + 1; });
    // Four pixels are the whole first row and one green pixel of the second. (0, 1) is still
    // expected red, because a row that was only begun is not shown.
    early.endAfter = 4;
    // Rows the data does not complete show the background.
    cases.push_back({"end code before the last pixel leaves the background",
                     buildGif(with(screen(3, 2, kFour, 0), early)),
                     3,
                     2,
                     8,
                     true,
                     kRed,
                     {{0, 0, kGreen}, {2, 0, kWhite}, {0, 1, kRed}, {2, 1, kRed}}});
    // The data blocks end before the last pixel, with no end code: the file
    // goes on to its trailer, so it is complete, and shows as far as the
    // data goes.
    GifFrameLayout stopsShort = early;
    // The clear code and four pixels take 45 bits, packed into six bytes. The three bits left over
    // are too few for another 9-bit code, so the decoder simply runs out of data.
    stopsShort.endCode = false;
    cases.push_back({"data blocks that stop before the last pixel leave the background",
                     buildGif(with(screen(3, 2, kFour, 0), stopsShort)),
                     3,
                     2,
                     8,
                     true,
                     kRed,
                     {{0, 0, kGreen}, {2, 0, kWhite}, {0, 1, kRed}, {2, 1, kRed}}});
    return cases;
}

TEST(GifCodec, ValidFilesLoadAsComposedOnTheScreen) {
    for (const ValidCase &c : validCases()) {
        SCOPED_TRACE(c.name);
        tk::ImageInfo info;
        // The empty request does not ask for frames to be counted, so the expected facts below
        // give a frame count of 1.
        ASSERT_EQ(tk::kGifCodec.readInfo(inMemory(c.file), {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.format, TK_FMT_GIF);
        tktest::expectFacts(info, {c.width, c.height, c.bitsPerPixel, 1, c.bitsPerPixel == 32});
        // The shifted values are passed on unmasked, which relies on RGB keeping only the low byte
        // of each argument.
        const uint32_t bg = c.backgroundRgb;
        ASSERT_NO_FATAL_FAILURE(
            tktest::expectBackground(info, c.background, RGB(bg >> 16, bg >> 8, bg)));

        Bitmap bitmap;
        tk::ImageInfo loaded;
        ASSERT_EQ(loadGif(c.file, bitmap, &loaded), TK_SUCCESS);
        EXPECT_EQ(bitmap->Width, c.width);
        EXPECT_EQ(bitmap->Height, c.height);
        EXPECT_EQ(bitmap->BitsPerPixel, c.bitsPerPixel);
        // Depth and flags must agree between reading the information and loading, so that a caller
        // can prepare for the bitmap from readInfo() alone.
        EXPECT_EQ(loaded.bitsPerPixel, info.bitsPerPixel);
        EXPECT_EQ(loaded.flags, info.flags);
        for (const Pixel &p : c.pixels) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(bitmap.get(), p.x, p.y, &argb));
            // Only alpha is compared for a transparent pixel, since its colour has no visible
            // meaning. For the others, alpha is checked just at 32 bits, where the bitmap stores
            // it.
            if (p.rgb == kTransparent) {
                EXPECT_EQ(argb >> 24, 0u) << "at " << p.x << "," << p.y;
            } else {
                EXPECT_EQ(argb & 0xFFFFFF, p.rgb) << "at " << p.x << "," << p.y;
                if (c.bitsPerPixel == 32) {
                    EXPECT_EQ(argb >> 24, 255u);
                }
            }
        }
    }
}

// The first colour has three different channel bytes, so a swapped order shows: byte 0 is 0x10 in
// RGB and 0x30 in BGR. Bytes 3 and 7 are the alphas of the opaque and the transparent pixel.
TEST(GifCodec, TransparentPictureHonoursTheRequestedOrder) {
    GifFrameLayout f = frame(0, 0, 2, 1, [](int x, int) { return x; });
    f.controlBlock = true;
    f.transparentIndex = 1;
    const Bytes file = buildGif(with(screen(2, 1, {0x102030, kWhite}), f));
    for (int32_t order : {TK_ORDER_RGB, TK_ORDER_BGR}) {
        Bitmap bitmap;
        // The wrapper ends the test if the helper fails. A plain call would go on to read row 0 of
        // a bitmap that may not have been loaded.
        ASSERT_NO_FATAL_FAILURE(tktest::loadInOrder(tk::kGifCodec, file, order, bitmap));
        const uint8_t *row = bitmap.row(0);
        EXPECT_EQ(row[0], order == TK_ORDER_RGB ? 0x10 : 0x30);
        EXPECT_EQ(row[3], 255);
        EXPECT_EQ(row[7], 0);
    }
}

TEST(GifCodec, FramesAreCountedOnlyWhenAsked) {
    GifFrameLayout second = frame(0, 0, 2, 2, [](int, int) { return 1; });
    // Makes the builder put a control extension between the first two frames, so counting has to
    // step over a record that is not a picture.
    second.controlBlock = true;
    GifLayout layout = with(screen(2, 2, kFour), frame(0, 0, 2, 2, [](int, int) { return 0; }));
    layout.frames.push_back(second);
    layout.frames.push_back(frame(1, 1, 1, 1, [](int, int) { return 2; }));
    const Bytes file = buildGif(layout);

    // One request serves both readInfo() and the load, which must report the same count. The
    // second readInfo() call below reuses info, so its 1 has to overwrite the 3.
    const tk::DecodeRequest counting = tktest::countingFrames();
    tk::ImageInfo info;
    ASSERT_EQ(tk::kGifCodec.readInfo(inMemory(file), counting, &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 3);
    ASSERT_EQ(tk::kGifCodec.readInfo(inMemory(file), {}, &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 1);

    Bitmap bitmap;
    ASSERT_EQ(loadGif(file, bitmap, &info, counting), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 3);
    // The three frames paint (1, 1) red, green and blue in turn, so red means that the later ones
    // were not composed on top.
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 1, 1), kRed);  // the first frame only

    // A file cut inside the third frame counts the frames it holds.
    const Bytes cut(file.begin(), file.end() - 4);
    // The four bytes removed are the trailer, the block terminator and the last two of the third
    // frame's four data bytes. Its descriptor is intact, so it counts and the call succeeds.
    ASSERT_EQ(tk::kGifCodec.readInfo(inMemory(cut), counting, &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 3);
}

TEST(GifCodec, FilesOfAnotherEncoder) {
    struct Case {
        const char *file;
        tktest::Facts facts;  // width, height, depth, frames, alpha
        Pixel pixel;
    };
    // Row 9 of an interlaced picture is stored in the last pass, so its colour depends on the rows
    // being put back in display order.
    const Case cases[] = {
        {"gif/valid/anim3.gif", {8, 6, 8, 3, false}, {0, 0, kRed}},
        {"gif/valid/interlaced.gif", {16, 16, 8, 1, false}, {0, 9, 0x0000FF}},
        {"gif/valid/transparent.gif", {8, 8, 32, 1, true}, {0, 0, kTransparent}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        tk::ImageInfo info;
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(
            tktest::loadFixtureCountingFrames(tk::kGifCodec, c.file, bitmap, &info, c.facts));
        uint32_t argb = 0;
        ASSERT_TRUE(tk_get_pixel(bitmap.get(), c.pixel.x, c.pixel.y, &argb));
        if (c.pixel.rgb == kTransparent) {
            EXPECT_EQ(argb >> 24, 0u);
        } else {
            EXPECT_EQ(argb & 0xFFFFFF, c.pixel.rgb);
        }
    }
}

TEST(GifCodec, MalformedAndTruncatedFilesGiveErrors) {
    const Bytes good = buildGif(with(
        screen(20, 20, kFour), frame(0, 0, 20, 20, [](int x, int y) { return (x / 5 + y) % 4; })));
    // 6 bytes of signature, 7 of screen descriptor and 12 of colours make 25, the offset of the
    // frame's 0x2C byte. A change to kFour's length must be followed here.
    const size_t header = 13 + 4 * 3;  // signature, screen descriptor, global table
    Bytes badRecord = good;
    badRecord[header] = 0x00;
    Bytes badCode = good;
    // The first data byte after the minimum code size and block length: a
    // code far beyond the table.
    badCode[header + 10 + 2] = 0xFF;
    // The first nine bits now read 511 where the clear code, 256, stood. With an 8-bit minimum
    // code size, only codes 0 to 257 have a meaning at the start.
    badCode[header + 10 + 3] = 0xFF;
    Bytes noPicture = prefix(good, header);
    // The trailer is what separates this case from the bare header: with it the file is finished
    // but has no picture, which is corrupt; without it the file is merely incomplete.
    noPicture.push_back(0x3B);
    const GifFrameLayout pixel = frame(0, 0, 1, 1, [](int, int) { return 0; });
    GifFrameLayout huge = pixel;  // declares a size its data does not hold
    // The builder packs the one index present, whatever the declared size, so the file stays tiny.
    // The frame must not be interlaced, as interlaceRows() would index rows by this width and
    // height.
    huge.width = huge.height = 65535;
    GifFrameLayout stopsShort = frame(0, 0, 20, 20, [](int x, int y) { return (x / 5 + y) % 4; });
    // 150 of 400 pixels is seven and a half rows. The same bytes serve two cases below, with and
    // without the final trailer byte.
    stopsShort.endAfter = 150, stopsShort.endCode = false;
    const Bytes shortData = buildGif(with(screen(20, 20, kFour), stopsShort));

    // The first status is for reading the information, the second for loading. They differ where
    // the descriptors are whole but the pixel data or the memory needed is the trouble, which only
    // decoding meets.
    const tktest::StatusCase cases[] = {
        {"empty", {}, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"not a GIF", {'G', 'I', 'F', '9', '9', 'a', 0, 0}, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"signature only", prefix(good, 6), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"cut in the colour table", prefix(good, 16), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"cut before the first frame", prefix(good, header), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"cut in the frame descriptor", prefix(good, header + 5), TK_ERR_INCOMPLETE,
         TK_ERR_INCOMPLETE},
        {"cut in the pixel data", prefix(good, good.size() / 2), TK_SUCCESS, TK_ERR_INCOMPLETE},
        {"no picture before the trailer", noPicture, TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"unknown record", badRecord, TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"code beyond the table", badCode, TK_SUCCESS, TK_ERR_FILE_CORRUPT},
        {"data blocks that stop short, trailer there", shortData, TK_SUCCESS, TK_SUCCESS},
        {"data blocks that stop short, file ends before its trailer",
         prefix(shortData, shortData.size() - 1), TK_SUCCESS, TK_ERR_INCOMPLETE},
        {"screen over the limits", buildGif(with(screen(65535, 65535, kFour), pixel)), TK_SUCCESS,
         TK_ERR_NO_MEMORY},
        {"frame over the limits", buildGif(with(screen(2, 2, kFour), huge)), TK_SUCCESS,
         TK_ERR_NO_MEMORY},
    };
    for (const tktest::StatusCase &c : cases) tktest::expectStatuses(tk::kGifCodec, c);
}

TEST(GifCodec, TruncatedFileKeepsTheRowsDecoded) {
    // The file is 494 bytes long and three quarters is 370, which leaves 332 bytes of codes: 293
    // pixels, or 29 whole rows. Row 19 is therefore decoded and row 39 is not, with a margin on
    // both sides.
    const Bytes good = buildGif(with(
        screen(10, 40, kFour, 3), frame(0, 0, 10, 40, [](int, int y) { return y < 20 ? 1 : 2; })));
    Bitmap bitmap;
    tk::ImageInfo info;
    ASSERT_EQ(loadGif(prefix(good, good.size() * 3 / 4), bitmap, &info), TK_ERR_INCOMPLETE);
    // A load that returns an error still hands over a bitmap here, so callers cannot take the
    // status alone to mean that there is no picture.
    ASSERT_TRUE(tk_has_bitmap(bitmap.get()));
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 5, 0), kGreen);
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 5, 19), kGreen);
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 5, 39), kWhite);  // not reached: background
}

TEST(GifCodec, DataCutBeforeTheTrailerShowsTheRowsDecoded) {
    // Another writer's 16 x 16 picture (blue, green and white diagonals on a
    // red background colour) whose data was cut in half, the trailer put
    // after the cut. Its first four rows decode whole; the rest show the
    // background, as other viewers show the file.
    const Bytes file = testsupport::readFile(
        testsupport::dataPath("gif/malformed/pillow_data_cut_before_trailer.gif"));
    Bitmap bitmap;
    tk::ImageInfo info;
    ASSERT_EQ(loadGif(file, bitmap, &info), TK_SUCCESS);
    // The colour steps by one for each pixel right or down, so a row shifted by one pixel, or
    // repeated from the row above, fails the comparison.
    const uint32_t diagonal[3] = {kBlue, kGreen, kWhite};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(tktest::rgbAt(bitmap.handle, x, y), y < 4 ? diagonal[(x + y) % 3] : kRed)
                << x << ", " << y;
    // Without its trailer the same file is still being written.
    Bitmap partial;
    // Dropping the last byte removes only the trailer. The pixel data is the same as above, so the
    // trailer alone decides between success and an incomplete file.
    EXPECT_EQ(loadGif(prefix(file, file.size() - 1), partial, &info), TK_ERR_INCOMPLETE);
}

}  // namespace
