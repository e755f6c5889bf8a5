// Sized loading and thumbnail files: the toolkit calls each road makes, with
// their arguments, observed at the seam; and real sized loads of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

// Checks which toolkit calls a sized load, a thumbnail load and a thumbnail conversion make, then
// repeats the main cases on real files. The fixture points entries of the toolkit's function table
// at doubles, which append a name to one shared record and answer with the result stored there. A
// test sets up the record, calls the image object and compares the order, number and arguments of
// the calls. The tests outside the fixture use the real toolkit and check the picture's size and
// marker, or the file written.
constexpr int kMarker = 0x12348765;

using testsupport::countOf;
using testsupport::inOrder;

// What the doubles were told, and what the information read answers.
struct Record {
    // The defaults describe a one-frame 24-bit JPEG that loads, so a test sets only what it
    // varies, and assigning a fresh Record returns to this state.
    int32_t format = TK_FMT_JPEG;
    int32_t bitsPerPixel = 24;
    uint32_t flags = 0;
    int32_t frames = 1;
    // Answered by both loads and by the file conversion. The other doubles succeed regardless, so
    // a failure set here strikes that step alone.
    int loadResult = TK_SUCCESS;
    std::vector<std::string> calls;
    // Each load or conversion overwrites the list with its numbers in the order of its own
    // parameters. A resize puts its numbers into its call text instead.
    std::vector<int32_t> args;  // the numeric arguments of the last sized load, load or resize
    // Used only as an address, to tell a free of the mask from a free of another bitmap.
    const struct_TK_Bitmap *alphaMask = nullptr;  // the object's mask handle
};
// The doubles are plain functions in a table and get no context argument, so they reach the
// running test through this pointer. It must be set before one of them is called.
Record *record = nullptr;

// Fills four fields and leaves the rest of the structure as the caller passed it.
int fakeReadInfo(const unsigned short *, struct_file_information *info, uint32_t, uint32_t,
                 struct_load_options *options) {
    record->calls.push_back("readFileInfo");
    // Compared for equality, so a further flag beside the frame count fails the test too.
    EXPECT_TRUE(options && options->Flags == TK_LOAD_COUNT_FRAMES);
    info->Format = record->format;
    info->BitsPerPixel = record->bitsPerPixel;
    info->Flags = record->flags;
    info->TotalPages = record->frames;
    return TK_SUCCESS;
}
// The bitmap is left untouched, so what the object reports after a load follows from the returned
// status and not from pixels.
int fakeSizedLoad(const unsigned short *, struct_TK_Bitmap *, uint32_t size, int32_t width,
                  int32_t height, int32_t depth, uint32_t flags, int32_t order,
                  struct_load_options *options, struct_file_information *info) {
    record->calls.push_back("loadFileSized");
    // The casts are needed because a braced list of int32_t refuses unsigned values without one.
    record->args = {int32_t(size), width, height, depth, int32_t(flags), order};
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(info, nullptr);
    return record->loadResult;
}
int fakeLoad(const unsigned short *, struct_TK_Bitmap *, uint32_t size, int32_t depth,
             int32_t order, struct_load_options *options, struct_file_information *info) {
    record->calls.push_back("loadFile");
    record->args = {int32_t(size), depth, order};
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(info, nullptr);
    return record->loadResult;
}
// Size and mode go into the text, so one string such as "resize 64x64 mode 0" checks the call and
// its arguments together.
int fakeResize(struct_TK_Bitmap *, int32_t width, int32_t height, uint32_t mode) {
    record->calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height) +
                            " mode " + std::to_string(mode));
    return TK_SUCCESS;
}
int fakeBegin(struct_TK_Bitmap *) {
    record->calls.push_back("beginAccess");
    return TK_SUCCESS;
}
int fakeEnd(struct_TK_Bitmap *) {
    record->calls.push_back("endAccess");
    return TK_SUCCESS;
}
int fakeFree(struct_TK_Bitmap *bitmap) {
    // The handle's address decides the text, which lets a test place the release of the old mask
    // among the other calls.
    record->calls.push_back(bitmap == record->alphaMask ? "free alpha mask" : "free other");
    return TK_SUCCESS;
}
int fakeExtractAlpha(struct_TK_Bitmap *, struct_TK_Bitmap *, uint32_t) {
    record->calls.push_back("extractAlpha");
    return TK_SUCCESS;
}
int fakeRegion(struct_TK_Bitmap *, void *, struct_TK_Bitmap *, uint32_t combine) {
    EXPECT_EQ(combine, 1u);
    record->calls.push_back("regionFromMask");
    return TK_SUCCESS;
}
int fakeConvertFile(const unsigned short *, const unsigned short *, int32_t format, int32_t width,
                    int32_t height, int32_t depth, int32_t quality, struct_load_options *options,
                    void *saveOptions, struct_file_information *info) {
    record->calls.push_back("convertFile");
    record->args = {format, width, height, depth, quality};
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(saveOptions, nullptr);
    EXPECT_EQ(info, nullptr);
    return record->loadResult;
}

class SizedLoadingRules : public ::testing::Test {
protected:
    void SetUp() override {
        record = &state;
        ToolkitBinding &t = binding.table();
        t.readFileInfo = &fakeReadInfo;
        t.loadFileSized = &fakeSizedLoad;
        t.loadFile = &fakeLoad;
        t.resizeBitmap = &fakeResize;
        t.beginAccess = &fakeBegin;
        t.endAccess = &fakeEnd;
        t.freeBitmap = &fakeFree;
        t.extractAlpha = &fakeExtractAlpha;
        t.regionFromMask = &fakeRegion;
        t.convertFile = &fakeConvertFile;
    }
    // Runs before the members are destroyed, so from here on a double that was still called would
    // go through a null pointer.
    void TearDown() override { record = nullptr; }

    // The mask address is stored on each call because a test may have replaced the whole record
    // since the last one. The file need not exist: the doubles ignore the path and the format
    // comes from the record.
    int loadBySize(int width, int height) {
        WideString path("/pictures/photo.any");
        state.alphaMask = &image.alphaBitmap;
        return image.loadFileByResize(path.get(), width, height);
    }

    Record state;
    extImage image;  // outlives the doubles: emptied by the real toolkit
    // Members are destroyed in reverse order, so being declared last takes this binding away
    // before the image is destroyed.
    ScopedToolkitBinding binding;
};

TEST_F(SizedLoadingRules, MostFormatsAreAskedForTheHeightOnly) {
    state.format = TK_FMT_JPEG;
    EXPECT_EQ(loadBySize(200, 150), 1);
    // One sized load inside the access, after the file was described; no
    // whole load and no resize.
    EXPECT_TRUE(
        inOrder(state.calls, {"readFileInfo", "beginAccess", "loadFileSized", "endAccess"}));
    // The order check lets other calls stand in between, so the counts are what rule out a second
    // sized load or a whole one.
    EXPECT_EQ(countOf(state.calls, "loadFileSized"), 1u);
    EXPECT_EQ(countOf(state.calls, "loadFile"), 0u);
    // The mask of an earlier picture goes once the new one is in.
    EXPECT_TRUE(inOrder(state.calls, {"loadFileSized", "free alpha mask", "endAccess"}));
    // In order: size, width, height, depth, flags, order. The width asked for, 200, is passed as
    // 0, while the height 150 and the file's depth 24 go through.
    const std::vector<int32_t> args = {164, 0, 150, 24, 2, 1};
    EXPECT_EQ(state.args, args);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
}

// GIF and PNG go through a whole load and a resize, at a depth chosen from
// the file; 1-bit files take the sized load at their own depth. The alpha
// mask is taken from the resized picture.
TEST_F(SizedLoadingRules, GifAndPngRoadsByDepth) {
    struct Case {
        int32_t format, bitsPerPixel;
        uint32_t flags;
        bool wholeThenResized, alphaMask;
        // Three numbers (size, depth, order) belong to a whole load and six to a sized one. Depths
        // of 12 and 16 bits are raised to 24, and the file with alpha is loaded at depth 0.
        std::vector<int32_t> args;
    } cases[] = {
        {TK_FMT_GIF, 8, 0, true, false, {164, 8, 1}},
        {TK_FMT_PNG, 16, 0, true, false, {164, 24, 1}},
        {TK_FMT_PNG, 12, 0, true, false, {164, 24, 1}},
        {TK_FMT_PNG, 32, TK_INFO_ALPHA, true, true, {164, 0, 1}},
        {TK_FMT_GIF, 1, 0, false, false, {164, 0, 64, 0, 2, 1}},
    };
    const std::string resize = "resize 64x64 mode 0";
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " at " << c.bitsPerPixel);
        // Clears the calls of the case before. The contents are replaced and not the object, so
        // the global pointer stays good; the image itself is carried from case to case.
        state = Record{};
        state.format = c.format;
        state.bitsPerPixel = c.bitsPerPixel;
        state.flags = c.flags;
        EXPECT_EQ(loadBySize(64, 64), 1);
        if (c.wholeThenResized) {
            EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "loadFile", resize, "endAccess"}));
            EXPECT_EQ(countOf(state.calls, "loadFileSized"), 0u);
        } else {
            EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "loadFileSized", "endAccess"}));
            EXPECT_EQ(countOf(state.calls, "loadFile"), 0u);
        }
        EXPECT_EQ(countOf(state.calls, resize), c.wholeThenResized ? 1u : 0u);
        if (c.alphaMask) {
            // The old mask must go before the new one is extracted, and the region is made from
            // the mask while the access is still open.
            EXPECT_TRUE(inOrder(state.calls, {resize, "free alpha mask", "extractAlpha",
                                              "regionFromMask", "endAccess"}));
        } else {
            EXPECT_EQ(countOf(state.calls, "extractAlpha"), 0u);
        }
        EXPECT_EQ(state.args, c.args);
    }
}

TEST_F(SizedLoadingRules, AnimatedFilesAreMarkedAndLoadedLikeOthers) {
    state.format = TK_FMT_GIF;
    state.bitsPerPixel = 8;
    // Only the frame count differs from a still 8-bit GIF, which takes the same road.
    state.frames = 3;
    EXPECT_EQ(loadBySize(64, 64), 1);
    EXPECT_TRUE(image.IsAnimate());
    EXPECT_TRUE(inOrder(state.calls, {"loadFile", "resize 64x64 mode 0"}));
}

// A failed load is reported, and the object does not claim a picture.
TEST_F(SizedLoadingRules, AFailedLoadIsReportedAndLeavesNoMarker) {
    // The default JPEG fails in the sized load; the PNG further down fails in the whole load, so
    // both roads are covered.
    state.loadResult = TK_ERR_FILE_OPEN;
    EXPECT_EQ(loadBySize(200, 150), TK_ERR_FILE_OPEN);
    EXPECT_EQ(image.GetMagicNumber(), 0);

    // Drops the calls of the first load, so that the counts below speak of the second alone.
    state = Record{};
    state.format = TK_FMT_PNG;
    state.flags = TK_INFO_ALPHA;
    state.bitsPerPixel = 32;
    state.loadResult = TK_ERR_INCOMPLETE;
    EXPECT_EQ(loadBySize(64, 64), TK_ERR_INCOMPLETE);
    EXPECT_EQ(image.GetMagicNumber(), 0);
    // Neither resized nor given a mask, and the access still ends.
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "loadFile", "endAccess"}));
    EXPECT_EQ(countOf(state.calls, "resize 64x64 mode 0"), 0u);
    EXPECT_EQ(countOf(state.calls, "extractAlpha"), 0u);
    EXPECT_EQ(countOf(state.calls, "regionFromMask"), 0u);
}

TEST_F(SizedLoadingRules, ThumbnailFilesLoadAtTheirOwnSize) {
    WideString path("/pictures/thumb.jpg");
    EXPECT_EQ(image.loadThumbFile(path.get()), 1);
    // Size, depth and order of a whole load: depth 0 is passed and no width or height.
    const std::vector<int32_t> args = {164, 0, 1};
    EXPECT_EQ(state.args, args);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    // The same object holds a picture by now, so the marker has to be taken back and not merely
    // left unset.
    state.loadResult = TK_ERR_FILE_OPEN;
    EXPECT_EQ(image.loadThumbFile(path.get()), TK_ERR_FILE_OPEN);
    EXPECT_EQ(image.GetMagicNumber(), 0);
}

TEST_F(SizedLoadingRules, ThumbnailFileConversionPassesItsArgumentsThrough) {
    WideString from("/pictures/a.jpg"), to("/pictures/a_small.png");
    EXPECT_EQ(image.MakeThumbNailFile(from.get(), to.get(), 120, 90, TK_FMT_PNG, 7), 1);
    // Format, width, height, depth, quality. The depth is not a parameter of the member, which
    // passes 0.
    const std::vector<int32_t> args = {TK_FMT_PNG, 120, 90, 0, 7};
    EXPECT_EQ(state.args, args);
    state.loadResult = TK_ERR_FILE_OPEN;
    // A failure comes back as 0 here, while the loads hand on the toolkit's own code.
    EXPECT_EQ(image.MakeThumbNailFile(from.get(), to.get(), 120, 90, TK_FMT_PNG, 7), 0);
}

// Real files, through the real toolkit.
TEST(SizedLoading, RealPicturesArriveAtTheSizeAskedFor) {
    const struct {
        const char *file;
        int width, height, wantWidth, wantHeight;
    } cases[] = {
        {"sized/photo.jpg", 200, 150, 200, 150},  // height asked, width from proportions
        {"sized/photo.webp", 100, 30, 40, 30},    // proportions kept: only the height counts
        {"sized/photo.png", 100, 30, 100, 30},    // stretched to exactly the size
        {"sized/photo.gif", 64, 64, 64, 64},
        {"wbmp/valid/ramp_200x10.wbmp", 64, 64, 200, 10},  // WBMP keeps its own size
    };
    for (const auto &c : cases) {
        WideString path(testsupport::dataPath(c.file));
        // The constructor does the load itself and returns no status, so the marker tells whether
        // it worked.
        extImage image(path.get(), c.width, c.height);
        EXPECT_EQ(image.GetMagicNumber(), kMarker) << c.file;
        EXPECT_EQ(image.GetWidth(), c.wantWidth) << c.file;
        EXPECT_EQ(image.GetHeight(), c.wantHeight) << c.file;
    }
}

TEST(SizedLoading, AMissingFileGivesNoPictureAndNoThumbnailFile) {
    testsupport::ScratchDir dir;
    // Both paths lie in a fresh scratch folder, so neither file exists beforehand.
    WideString missing(dir.file("missing.jpg")), target(dir.file("thumb.bmp"));
    extImage image;
    EXPECT_EQ(image.loadFileByResize(missing.get(), 200, 150), TK_ERR_FILE_OPEN);
    EXPECT_EQ(image.GetMagicNumber(), 0);
    // The conversion must also leave no empty target behind, which the next check looks for.
    EXPECT_EQ(image.MakeThumbNailFile(missing.get(), target.get(), 80, 60, TK_FMT_BMP, 0), 0);
    EXPECT_FALSE(testsupport::fileExists(dir.file("thumb.bmp")));
}

TEST(SizedLoading, ThumbnailFileIsWrittenAtTheSize) {
    testsupport::ScratchDir dir;
    WideString source(testsupport::dataPath("sized/photo.jpg")), target(dir.file("thumb.bmp"));
    extImage image;
    // Asserted because the file read back below exists only if this succeeded.
    ASSERT_EQ(image.MakeThumbNailFile(source.get(), target.get(), 80, 60, TK_FMT_BMP, 0), 1);
    extImage thumb;
    ASSERT_EQ(thumb.loadThumbFile(target.get()), 1);
    EXPECT_EQ(thumb.GetWidth(), 80);
    EXPECT_EQ(thumb.GetHeight(), 60);
}

}  // namespace
