// Frame lists: every frame of GIF, WebP and TIFF files with its place,
// delay, disposal and flags; single pictures as lists of one; damaged files
// and files over the limits; items and destroying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_decode.h"
#include "file/codecs/frame_sink.h"
#include "file/codecs/gif_codec.h"
#include "file/codecs/tiff_codec.h"
#include "file/codecs/webp_codec.h"
#include "gif_builder.h"
#include "many_frames.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "tiff_builder.h"
#include "toolkit.h"
#include "webp_builder.h"

namespace {

using testsupport::Bytes;
using tktest::GifFrameLayout;
using tktest::GifLayout;

// Colours are written as 0xRRGGBB, the form at() returns, so expectations stay the same whether a
// list is loaded in BGR or RGB order.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// With all 32 bits set this can't equal a colour from at(), which masks colours to 24 bits, so a
// clear pixel is never mistaken for a white one.
constexpr uint32_t kClear = 0xFFFFFFFFu;  // expected pixel: alpha 0

// A frame of one index everywhere but `odd` at odd columns.
GifFrameLayout gifFrame(int left, int top, int width, int height, int index, int odd = -1) {
    // The indices go in row by row, width times height of them. gifFrame(2, 1, 3, 2, 1, 2) gives 1
    // 2 1 on both rows; an odd of -1 turns the alternation off and the frame is a single index.
    GifFrameLayout f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    // In GIF the delay, disposal, transparent index and user input flag travel in the graphic
    // control extension. Tests set those members on the returned layout, so the block has to be
    // there to carry them.
    f.controlBlock = true;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.indices.push_back(uint8_t(odd >= 0 && x % 2 ? odd : index));
    return f;
}

// A loaded list, destroyed at the end of the test.
struct Loaded {
    // Starts as a failure, so a test that checks the status without having loaded anything does
    // not pass.
    int status = TK_FAILURE;
    HBITMAPLIST list = 0;
    struct_file_information info{};
    // Zero stands for no list, which is what a refused load leaves. A test that destroys the list
    // itself must set the member back to 0, or this would destroy the same id again.
    ~Loaded() {
        if (list) toolkit().destroyFrameList(list);
    }
    // The returned struct is a handle on pixels the list owns, so it must not be used after this
    // object is gone. EXPECT does not stop the test: a failed fetch is recorded and the caller
    // goes on with whatever the zeroed struct holds.
    struct_TK_Bitmap item(uint32_t index) const {
        struct_TK_Bitmap frame{};
        EXPECT_EQ(toolkit().getFrameListItem(list, index, &frame, sizeof(frame)), TK_SUCCESS);
        return frame;
    }
};

class FrameLists : public ::testing::Test {
protected:
    // Writes the bytes to a new file and loads that, since the toolkit call takes a path. The
    // status is stored rather than asserted, because several tests expect a refusal; those that
    // need the list assert TK_SUCCESS themselves before reading items.
    void load(const Bytes &bytes, Loaded *out, int32_t order = TK_ORDER_BGR) {
        // The counter gives each load in a test its own name, so loading twice does not overwrite
        // the earlier file.
        const std::string path = dir.file("frames" + std::to_string(++files_));
        testsupport::writeFile(path, bytes);
        // The struct carries its own size, which is filled in before the call.
        out->info.uStructSize = sizeof(out->info);
        out->status = toolkit().loadFrameList(WideString(path).get(), &out->list, 0, order, nullptr,
                                              &out->info);
    }
    // Colour (0xRRGGBB) of a frame's pixel, or kClear where alpha is 0.
    static uint32_t at(const struct_TK_Bitmap &frame, int x, int y) {
        // A pixel that can't be read gives 0xDEADBEEF, which is neither a 24-bit colour nor
        // kClear, so the comparison in the test fails. Partial alpha is dropped: 0x80FF0000 comes
        // back as 0xFF0000, and a test that cares about alpha must call tk_get_pixel itself.
        uint32_t argb = 0;
        if (!tk_get_pixel(&frame, x, y, &argb)) return 0xDEADBEEF;
        return (argb >> 24) == 0 ? kClear : argb & 0xFFFFFF;
    }

    testsupport::ScratchDir dir;
    int files_ = 0;
};

// GIF stores delays in hundredths of a second and the list reports milliseconds, so 7 becomes 70
// and 150 becomes 1500. A delay of 0 is passed on as 0, not replaced by a default.
TEST_F(FrameLists, GifFramesKeepPlaceDelayDisposalAndFlags) {
    GifLayout gif;
    gif.width = 6, gif.height = 4;
    gif.globalColours = {kRed, kGreen, kBlue, kWhite};
    gif.backgroundIndex = 3;
    GifFrameLayout first = gifFrame(0, 0, 6, 4, 0);
    first.delay = 7;
    GifFrameLayout second = gifFrame(2, 1, 3, 2, 1, 2);
    // Disposal 2 is GIF's restore to background and 3, used for the next frame, is restore to
    // previous. Index 2 is the one gifFrame put at odd columns, so column 1 of this frame is
    // see-through.
    second.disposal = 2, second.transparentIndex = 2, second.delay = 0;
    GifFrameLayout third = gifFrame(1, 1, 2, 2, 2);
    third.disposal = 3, third.userInput = true, third.delay = 150;
    gif.frames = {first, second, third};

    Loaded loaded;
    load(tktest::buildGif(gif), &loaded);
    ASSERT_EQ(loaded.status, TK_SUCCESS);
    EXPECT_EQ(loaded.info.Format, TK_FMT_GIF);
    EXPECT_EQ(loaded.info.TotalPages, 3);
    EXPECT_EQ(loaded.info.Width, 6);
    EXPECT_TRUE(loaded.info.Flags & TK_INFO_BACKGROUND);
    // The background index 3 is looked up in the global colours, where entry 3 is white.
    EXPECT_EQ(loaded.info.BackgroundColor, RGB(255, 255, 255));

    struct Expected {
        int left, top, width, height;
        uint32_t delay, disposal, flags;
    };
    // The first frame covers the whole 6 x 4 screen, so it has no clear pixels and no transparent
    // flag. The later frames keep their own smaller sizes and places.
    const Expected expected[] = {
        {0, 0, 6, 4, 70, TK_DISPOSE_NONE, 0},
        {2, 1, 3, 2, 0, TK_DISPOSE_BACKGROUND, TK_FRAME_TRANSPARENT},
        {1, 1, 2, 2, 1500, TK_DISPOSE_PREVIOUS, TK_FRAME_USER_INPUT},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const struct_TK_Bitmap frame = loaded.item(i);
        EXPECT_EQ(frame.FrameLeft, expected[i].left);
        EXPECT_EQ(frame.FrameTop, expected[i].top);
        EXPECT_EQ(frame.Width, expected[i].width);
        EXPECT_EQ(frame.Height, expected[i].height);
        EXPECT_EQ(frame.BitsPerPixel, 32);
        EXPECT_EQ(frame.FrameDelay, expected[i].delay);
        EXPECT_EQ(frame.FrameDisposal, expected[i].disposal);
        EXPECT_EQ(frame.FrameFlags, expected[i].flags);
    }
    // Pixels are addressed within the frame, not on the screen: (0, 0) here is (2, 1) of the GIF.
    // Each row reads green, clear, green.
    const struct_TK_Bitmap second_ = loaded.item(1);
    EXPECT_EQ(at(second_, 0, 0), kGreen);
    EXPECT_EQ(at(second_, 1, 0), kClear);  // the transparent index
    EXPECT_EQ(at(second_, 2, 1), kGreen);
    EXPECT_EQ(at(loaded.item(0), 5, 3), kRed);
    EXPECT_EQ(at(loaded.item(2), 1, 1), kBlue);
}

TEST_F(FrameLists, FramesOffTheScreenKeepOnlyWhatShows) {
    GifLayout gif;
    gif.width = 4, gif.height = 4;
    gif.globalColours = {kRed, kGreen, kBlue, kWhite};
    // The first frame covers part of the screen; the rest of it is clear.
    GifFrameLayout first = gifFrame(1, 1, 2, 2, 0);
    // The frame starts at column 3 of 4 and row 2 of 4, so one column and two rows are left of its
    // 5 x 5.
    GifFrameLayout partly = gifFrame(3, 2, 5, 5, 1);    // only 1 x 2 of it shows
    GifFrameLayout wholly = gifFrame(40, 40, 3, 3, 2);  // nothing of it shows
    wholly.delay = 30;
    gif.frames = {first, partly, wholly, gifFrame(0, 0, 4, 4, 3)};

    Loaded loaded;
    load(tktest::buildGif(gif), &loaded);
    ASSERT_EQ(loaded.status, TK_SUCCESS);
    // The frame that shows nothing still counts, so the indices of the frames after it don't
    // shift.
    EXPECT_EQ(loaded.info.TotalPages, 4);
    const struct_TK_Bitmap head = loaded.item(0);
    // The first frame is 2 x 2 in the file but comes back as the whole 4 x 4 screen. Its picture
    // sits at (1, 1), and the uncovered pixels are what set the transparent flag.
    EXPECT_EQ(head.Width, 4);
    EXPECT_EQ(head.Height, 4);
    EXPECT_EQ(head.FrameFlags, uint32_t(TK_FRAME_TRANSPARENT));
    EXPECT_EQ(at(head, 0, 0), kClear);
    EXPECT_EQ(at(head, 1, 1), kRed);
    const struct_TK_Bitmap part = loaded.item(1);
    EXPECT_EQ(part.FrameLeft, 3);
    EXPECT_EQ(part.FrameTop, 2);
    EXPECT_EQ(part.Width, 1);
    EXPECT_EQ(part.Height, 2);
    EXPECT_EQ(at(part, 0, 1), kGreen);
    // A frame off the screen keeps its delay and lies outside the canvas.
    const struct_TK_Bitmap off = loaded.item(2);
    EXPECT_EQ(off.FrameDelay, 300u);
    // Just a bound is checked, not an exact place: a left edge of 4 or more is beyond the last
    // column, 3, of the screen.
    EXPECT_GE(off.FrameLeft, 4);
    EXPECT_EQ(at(loaded.item(3), 3, 3), kWhite);
}

// The order changes how the bytes are stored, not what colour a pixel has, so the same two
// expectations hold in both passes.
TEST_F(FrameLists, ColourOrderIsTheCallers) {
    GifLayout gif;
    gif.width = 2, gif.height = 1;
    gif.globalColours = {kRed, kBlue};
    gif.frames = {gifFrame(0, 0, 2, 1, 0, 1)};
    for (int32_t order : {TK_ORDER_RGB, TK_ORDER_BGR}) {
        Loaded loaded;
        load(tktest::buildGif(gif), &loaded, order);
        ASSERT_EQ(loaded.status, TK_SUCCESS);
        const struct_TK_Bitmap frame = loaded.item(0);
        EXPECT_EQ(frame.Order, order);
        EXPECT_EQ(at(frame, 0, 0), kRed);
        EXPECT_EQ(at(frame, 1, 0), kBlue);
    }
}

TEST_F(FrameLists, WebpAnimationFrames) {
    const auto solid = [](uint32_t argb) {
        return tktest::encodeWebp(tktest::makeBgra(4, 4, [=](int, int) { return argb; }), true,
                                  true);
    };
    tktest::WebpFrame first{solid(0xFF0000FF), 0, 0, 40, false, false};
    // The offsets 2 and 4 are even because WebP stores frame positions halved. The 4 x 4 picture
    // ends at column 5 and row 7, inside the 8 x 8 canvas.
    tktest::WebpFrame second{solid(0x80FF0000), 2, 4, 0, true, true};
    const Bytes file = tktest::animateWebp(8, 8, 0xFF00FF00, {first, second});
    ASSERT_FALSE(file.empty());

    Loaded loaded;
    load(file, &loaded);
    ASSERT_EQ(loaded.status, TK_SUCCESS);
    EXPECT_EQ(loaded.info.Format, TK_FMT_WEBP);
    EXPECT_EQ(loaded.info.TotalPages, 2);
    const struct_TK_Bitmap head = loaded.item(0);
    // As with GIF, the first frame is widened to the whole canvas although its picture is 4 x 4.
    // What it leaves uncovered is clear, not the green handed to animateWebp.
    EXPECT_EQ(head.Width, 8);
    EXPECT_EQ(head.FrameDelay, 40u);
    EXPECT_EQ(head.FrameDisposal, uint32_t(TK_DISPOSE_NONE));
    EXPECT_EQ(at(head, 3, 3), kBlue);
    EXPECT_EQ(at(head, 6, 6), kClear);  // the canvas the first frame leaves uncovered
    const struct_TK_Bitmap next = loaded.item(1);
    EXPECT_EQ(next.FrameLeft, 2);
    EXPECT_EQ(next.FrameTop, 4);
    EXPECT_EQ(next.FrameDisposal, uint32_t(TK_DISPOSE_BACKGROUND));
    EXPECT_EQ(next.FrameFlags, uint32_t(TK_FRAME_TRANSPARENT));
    // at() would drop the alpha, so the pixel is read directly. Alpha 0x80 with red still at 0xFF
    // shows the colour is not multiplied by the alpha; multiplied, the red would be about 0x80.
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(&next, 1, 1, &argb));
    EXPECT_EQ(argb >> 24, 0x80u);
    EXPECT_EQ(argb & 0xFFFFFF, kRed);
}

TEST_F(FrameLists, TiffPagesAndSinglePictures) {
    tktest::TiffLayout layout;
    layout.pages = 3;
    // The first sample grows by 50 a column, so column 2 holds 100, which is 0x64 in red, and the
    // last column, 4, holds 200 and still fits a byte.
    layout.sample = [](uint32_t x, uint32_t, uint32_t s) { return s == 0 ? x * 50 : 0; };
    Loaded pages;
    load(tktest::buildTiff(layout), &pages);
    ASSERT_EQ(pages.status, TK_SUCCESS);
    EXPECT_EQ(pages.info.TotalPages, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        const struct_TK_Bitmap page = pages.item(i);
        EXPECT_EQ(page.Width, 5);
        EXPECT_EQ(page.FrameDisposal, uint32_t(TK_DISPOSE_BACKGROUND));
        EXPECT_EQ(at(page, 2, 1), 0x640000u);
    }

    Loaded single;
    load(testsupport::makeBmp24(7, 5), &single);
    ASSERT_EQ(single.status, TK_SUCCESS);
    EXPECT_EQ(single.info.Format, TK_FMT_BMP);
    EXPECT_EQ(single.info.TotalPages, 1);
    const struct_TK_Bitmap only = single.item(0);
    EXPECT_EQ(only.Width, 7);
    EXPECT_EQ(at(only, 3, 2), testsupport::bmp24ExpectedRgb(3, 2));
    // Indices start at 0, so in a list of one picture 1 is the first index out of range.
    struct_TK_Bitmap none{};
    EXPECT_EQ(toolkit().getFrameListItem(single.list, 1, &none, sizeof(none)),
              TK_ERR_INVALID_PARAM);
}

TEST_F(FrameLists, DamagedFilesGiveCodesOrTheFramesBeforeTheDamage) {
    GifLayout gif;
    gif.width = 3, gif.height = 3;
    gif.globalColours = {kRed, kGreen};
    gif.frames = {gifFrame(0, 0, 3, 3, 0), gifFrame(0, 0, 3, 3, 1), gifFrame(0, 0, 3, 3, 0)};
    const Bytes whole = tktest::buildGif(gif);
    // A copy of the layout without its frames keeps the same screen and colours, so the missing
    // frames are the sole difference.
    GifLayout none = gif;
    none.frames.clear();
    // Dropping the last six bytes cuts into the third frame. The load is still expected to succeed
    // and to count that frame.
    const Bytes cutInThird(whole.begin(), whole.end() - 6);

    struct Case {
        const char *name;
        Bytes file;
        int status;
        int32_t frames;
    };
    // Nine bytes hold the 6-byte signature and 3 bytes of the 7-byte screen descriptor, so the
    // file is recognised and reported as incomplete. Without a signature, as in the text and empty
    // files, the format itself is refused.
    const Case cases[] = {
        {"no frames", tktest::buildGif(none), TK_ERR_FILE_CORRUPT, 0},
        {"header cut", Bytes(whole.begin(), whole.begin() + 9), TK_ERR_INCOMPLETE, 0},
        {"not a picture", Bytes(200, 'x'), TK_ERR_FILE_FORMAT, 0},
        {"empty file", Bytes(), TK_ERR_FILE_FORMAT, 0},
        {"cut in the third frame", cutInThird, TK_SUCCESS, 3},
        {"whole", whole, TK_SUCCESS, 3},
    };
    // Counted before any case runs. Each Loaded ends with its pass of the loop, so afterwards the
    // count must be back here for refused and successful loads alike.
    const uint32_t live = tk_live_bitmap_count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded;
        load(c.file, &loaded);
        EXPECT_EQ(loaded.status, c.status);
        if (c.status == TK_SUCCESS)
            EXPECT_EQ(loaded.info.TotalPages, c.frames);
        else
            EXPECT_EQ(loaded.list, 0u);
    }
    EXPECT_EQ(tk_live_bitmap_count(), live);

    // These calls pass null for the last two arguments. The first gets as far as opening the file,
    // so leaving out the information struct is allowed.
    HBITMAPLIST list = 0;
    EXPECT_EQ(toolkit().loadFrameList(WideString(dir.file("missing.gif")).get(), &list, 0, 0,
                                      nullptr, nullptr),
              TK_ERR_FILE_OPEN);
    // The path names a file that was not written, yet the answer is about the parameter: 24, where
    // load() passes 0, is refused before the file is opened. The null list pointer below is
    // treated the same way.
    EXPECT_EQ(
        toolkit().loadFrameList(WideString(dir.file("x")).get(), &list, 24, 0, nullptr, nullptr),
        TK_ERR_INVALID_PARAM);
    EXPECT_EQ(
        toolkit().loadFrameList(WideString(dir.file("x")).get(), nullptr, 0, 0, nullptr, nullptr),
        TK_ERR_INVALID_PARAM);
    EXPECT_EQ(list, 0u);
}

TEST_F(FrameLists, AFrameWhoseDataWasCutBeforeTheTrailerKeepsTheRowsDecoded) {
    // Another writer's 16 x 16 frame of blue, green and white diagonals,
    // its data cut in half and the trailer put after the cut: its first
    // four rows decode whole, the rest stays clear.
    Loaded loaded;
    load(testsupport::readFile(
             testsupport::dataPath("gif/malformed/pillow_data_cut_before_trailer.gif")),
         &loaded);
    ASSERT_EQ(loaded.status, TK_SUCCESS);
    ASSERT_EQ(loaded.info.TotalPages, 1);
    const struct_TK_Bitmap frame = loaded.item(0);
    // The colour depends on (x + y) % 3: row 0 starts blue, green, white, and row 1 starts green,
    // white, blue. All 256 pixels are compared, so a partly decoded fifth row would show up.
    const uint32_t diagonal[3] = {kBlue, kGreen, kWhite};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(at(frame, x, y), y < 4 ? diagonal[(x + y) % 3] : kClear) << x << ", " << y;
}

TEST_F(FrameLists, ListsOverTheLimitsAreRefusedBeforeAnyFrameIsMade) {
    // Two frames of 16384 x 16384: each a gigabyte of pixels.
    GifLayout large;
    // At 4 bytes a pixel, 16384 x 16384 takes 2^30 bytes, and the two frames together 2^31. The
    // declared sizes alone have to bring the refusal, as the file itself is tiny.
    large.width = 16384, large.height = 16384;
    large.globalColours = {kRed, kGreen};
    GifFrameLayout huge;
    huge.width = 16384, huge.height = 16384;
    huge.indices = {0};
    huge.endAfter = 1;  // the data holds one pixel: nothing is decoded before the refusal
    large.frames = {huge, huge};
    const uint32_t live = tk_live_bitmap_count();
    Loaded loaded;
    load(tktest::buildGif(large), &loaded);
    EXPECT_EQ(loaded.status, TK_ERR_NO_MEMORY);
    EXPECT_EQ(loaded.list, 0u);
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST_F(FrameLists, EveryFormatPlansItsFramesAgainstTheFrameLimit) {
    // Four frames of each format against a list that holds three.
    GifLayout gif;
    gif.width = 2, gif.height = 2;
    gif.globalColours = {kRed, kGreen};
    gif.frames.assign(4, gifFrame(0, 0, 2, 2, 1));
    const Bytes still = tktest::encodeWebp(
        tktest::makeBgra(2, 2, [](int, int) { return 0xFF00FF00u; }), true, false);
    // One encoded 2 x 2 picture is used for all four frames, as their number matters here and not
    // what they show.
    const Bytes webp = tktest::animateWebp(2, 2, 0, std::vector<tktest::WebpFrame>(4, {still}));
    tktest::TiffLayout pages;
    pages.pages = 4;
    pages.sample = [](uint32_t, uint32_t, uint32_t) { return 9u; };
    struct Case {
        const char *name;
        const tk::Codec &codec;
        Bytes file;
    };
    const Case cases[] = {
        {"GIF", tk::kGifCodec, tktest::buildGif(gif)},
        {"WebP", tk::kWebpCodec, webp},
        {"TIFF", tk::kTiffCodec, tktest::buildTiff(pages)},
    };
    const uint32_t live = tk_live_bitmap_count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The member is a function pointer, so it is checked before the calls through it below.
        ASSERT_NE(c.codec.loadFrames, nullptr);
        tk::ImageInfo info;
        // The byte limit is the toolkit's own and far above four tiny frames, which leaves the
        // count of 3 as the reason for the refusal.
        tk::FrameSink three(TK_ORDER_BGR, PictureLimits::maxFrameListBytes, 3);
        EXPECT_EQ(c.codec.loadFrames(tktest::inMemory(c.file), three, &info), TK_ERR_NO_MEMORY);
        // The first three frames would have fitted, but a file over the limit leaves none of them
        // behind, neither in the sink nor as live bitmaps.
        EXPECT_EQ(three.frameCount(), 0u);
        EXPECT_EQ(tk_live_bitmap_count(), live);
        // The same file with room for exactly four is accepted, so the limit itself is an allowed
        // count. This sink ends with the pass, and its bitmaps must go with it or the next pass
        // would find the live count too high.
        tk::FrameSink four(TK_ORDER_BGR, PictureLimits::maxFrameListBytes, 4);
        EXPECT_EQ(c.codec.loadFrames(tktest::inMemory(c.file), four, &info), TK_SUCCESS);
        EXPECT_EQ(four.frameCount(), 4u);
        EXPECT_EQ(info.frameCount, 4);
    }
}

TEST_F(FrameLists, ListsOfTheMostFramesLoadAndCountsStopThere) {
    constexpr uint32_t kMost = PictureLimits::maxFrameListFrames;
    struct Case {
        const char *name;
        Bytes file;
        int loadStatus;
        int32_t counted;  // by the information read
    };
    // Past the limit the two calls differ: loading is refused, while reading the information
    // succeeds and reports the limit instead of the true count. The looping TIFF chain has five
    // pages, and both calls must stop after those instead of going round again.
    const Case cases[] = {
        {"GIF at the limit", tktest::manyFrameGif(kMost), TK_SUCCESS, int32_t(kMost)},
        {"TIFF at the limit", tktest::manyPageTiff(kMost), TK_SUCCESS, int32_t(kMost)},
        {"GIF past the limit", tktest::manyFrameGif(kMost + 1000), TK_ERR_NO_MEMORY,
         int32_t(kMost)},
        {"TIFF past the limit", tktest::manyPageTiff(kMost + 1000), TK_ERR_NO_MEMORY,
         int32_t(kMost)},
        {"TIFF chain looping back", tktest::manyPageTiff(5, true), TK_SUCCESS, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded;
        load(c.file, &loaded);
        EXPECT_EQ(loaded.status, c.loadStatus);
        if (c.loadStatus == TK_SUCCESS) {
            EXPECT_EQ(loaded.info.TotalPages, c.counted);
            // Fetching the last index shows that the list really holds as many items as it
            // reports.
            const struct_TK_Bitmap last = loaded.item(uint32_t(c.counted - 1));
            EXPECT_EQ(last.Width, 1);
        }
        // load() keeps its path to itself, so the file is written again. The shared counter has
        // already moved on, which keeps the number new.
        const std::string path = dir.file("count" + std::to_string(++files_));
        testsupport::writeFile(path, c.file);
        struct_load_options options{};
        options.uStructSize = sizeof(options);
        options.Flags = TK_LOAD_COUNT_FRAMES;
        struct_file_information info{};
        info.uStructSize = sizeof(info);
        // Success is expected in every case, also for the files whose load was refused just above.
        ASSERT_EQ(toolkit().readFileInfo(WideString(path).get(), &info, sizeof(info), 0, &options),
                  TK_SUCCESS);
        EXPECT_EQ(info.TotalPages, c.counted);
    }
}

TEST_F(FrameLists, ItemsNameTheListsPixelsUntilItIsDestroyed) {
    GifLayout gif;
    gif.width = 2, gif.height = 2;
    gif.globalColours = {kRed, kGreen};
    gif.frames = {gifFrame(0, 0, 2, 2, 0), gifFrame(0, 0, 2, 2, 1)};
    const uint32_t live = tk_live_bitmap_count();
    Loaded loaded;
    load(tktest::buildGif(gif), &loaded);
    ASSERT_EQ(loaded.status, TK_SUCCESS);

    // Freeing an item leaves the list whole.
    struct_TK_Bitmap first = loaded.item(0);
    EXPECT_EQ(toolkit().freeBitmap(&first), TK_SUCCESS);
    // The first handle was given up by freeBitmap, so the item is fetched again; red pixels show
    // that the list kept its own hold on them.
    struct_TK_Bitmap again = loaded.item(0);
    EXPECT_EQ(at(again, 1, 1), kRed);
    struct_TK_Bitmap second = loaded.item(1);
    EXPECT_EQ(at(second, 0, 0), kGreen);

    EXPECT_EQ(toolkit().destroyFrameList(loaded.list), TK_SUCCESS);
    // Both handles were fetched before the list was destroyed and are not freed here, yet they no
    // longer name a bitmap. Items do not keep the pixels alive.
    EXPECT_FALSE(tk_has_bitmap(&again));
    EXPECT_FALSE(tk_has_bitmap(&second));
    EXPECT_EQ(tk_live_bitmap_count(), live);
    // A destroyed list's id names nothing, for every operation.
    EXPECT_EQ(toolkit().destroyFrameList(loaded.list), TK_ERR_INVALID_PARAM);
    struct_TK_Bitmap gone{};
    EXPECT_EQ(toolkit().getFrameListItem(loaded.list, 0, &gone, sizeof(gone)),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().getFrameListItem(12345678, 0, &gone, sizeof(gone)), TK_ERR_INVALID_PARAM);
    // The list is already gone, so the id is cleared to keep the destructor of Loaded from
    // destroying it once more.
    loaded.list = 0;
}

}  // namespace
