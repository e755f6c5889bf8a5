// The saving members' rules, observed at the toolkit seam: the depth and
// quality factor of each format code, the white-painting of the transparent
// colour, the one second attempt after -27 and the results handed back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "extImage.h"
#include "toolkit.h"

namespace {

using testsupport::countOf;
using testsupport::inOrder;

// Drives Save, SaveEx and GetBits of extImage with the toolkit's file, region and fill entries
// replaced by doubles. Each file double notes its name and bitmap in a Script that the fixture
// publishes through a file-wide pointer, and the save double also answers from a scripted list of
// results. A test sets up the picture and the list, calls a member, then compares the recorded
// format, depth and quality with the expected ones. GetBits is tested apart, with a binding and a
// record of its own.
struct SaveCall {
    int32_t format;
    int32_t bits;
    int32_t quality;
    bool operator==(const SaveCall &) const = default;
};

// What the doubles record and answer.
struct Script {
    std::vector<std::string> calls;
    std::vector<const struct_TK_Bitmap *> targets;  // the bitmap each call worked on
    std::vector<SaveCall> saves;
    std::vector<int> saveResults;  // one per save, the last repeated
    // Anything but TK_SUCCESS here stands for a region that could not be made.
    int regionResult = TK_SUCCESS;
    COLORREF regionColor = 0;
    uint32_t regionCombine = 0;
    COLORREF fillColor = 0;
};
// Set in SetUp and cleared in TearDown; the doubles follow it unchecked, so they may run only in
// between.
Script *script = nullptr;

// Adds to both lists together, so calls[i] worked on targets[i].
void note(const char *call, const struct_TK_Bitmap *bitmap) {
    script->calls.push_back(call);
    script->targets.push_back(bitmap);
}

// The path and options are checked here, so the rule that options stay null covers each save made
// through the fixture.
int fakeSave(const unsigned short *path, struct_TK_Bitmap *bitmap, int32_t format, int32_t bits,
             int32_t quality, void *options) {
    EXPECT_NE(path, nullptr);
    EXPECT_EQ(options, nullptr);
    note("saveFile", bitmap);
    script->saves.push_back({format, bits, quality});
    const std::vector<int> &r = script->saveResults;
    // The save was recorded just above, so the index of the present one is the size less one.
    // Clearing saves therefore also restarts the scripted results.
    const size_t i = script->saves.size() - 1;
    // With two results, saves 0 and 1 read their own entry and a third, index 2, reads entry 1
    // again. An empty list means success.
    return r.empty() ? TK_SUCCESS : r[i < r.size() ? i : r.size() - 1];
}
int fakeBegin(struct_TK_Bitmap *bitmap) {
    note("beginAccess", bitmap);
    return TK_SUCCESS;
}
int fakeEnd(struct_TK_Bitmap *bitmap) {
    note("endAccess", bitmap);
    return TK_SUCCESS;
}
int fakeRegionFromColor(struct_TK_Bitmap *bitmap, void *, COLORREF color, uint32_t combine) {
    note("regionFromColor", bitmap);
    // Recorded before the result is returned, so the colour is known even when the region fails.
    script->regionColor = color;
    script->regionCombine = combine;
    return script->regionResult;
}
int fakeFill(struct_TK_Bitmap *bitmap, COLORREF color) {
    note("fillBitmap", bitmap);
    script->fillColor = color;
    return TK_SUCCESS;
}
int fakeFreeRegion(struct_TK_Bitmap *bitmap) {
    note("freeRegion", bitmap);
    return TK_SUCCESS;
}

class SavingRules : public ::testing::Test {
protected:
    void SetUp() override {
        script = &state;
        ToolkitBinding &t = binding.table();
        t.saveFile = &fakeSave;
        t.beginAccess = &fakeBegin;
        t.endAccess = &fakeEnd;
        t.regionFromColor = &fakeRegionFromColor;
        t.fillBitmap = &fakeFill;
        t.freeRegion = &fakeFreeRegion;
        // Four differs from the 8, 24 and 32 that the members choose themselves, so a recorded 4
        // can have come just from the picture.
        image.bitmap.BitsPerPixel = 4;
    }
    void TearDown() override { script = nullptr; }

    Script state;
    extImage image;
    ScopedToolkitBinding binding;
    CStringT path{"/pictures/out.file"};
};

// Code 2 is saved at 8 bits and the other rows at 24. A fixed set of codes gets quality 2 and the
// rest 0, including codes such as 12 and -7, which are passed on and not refused. Success is
// reported as the format code itself.
TEST_F(SavingRules, SaveExPicksDepthAndQualityFromTheFormatCode) {
    struct Row {
        int format;
        int32_t bits;
        int32_t quality;
    };
    const Row table[] = {
        {2, 8, 0},   {5, 24, 2},  {10, 24, 2},  {11, 24, 2}, {21, 24, 2}, {22, 24, 2},  {23, 24, 2},
        {24, 24, 2}, {83, 24, 2}, {96, 24, 2},  {97, 24, 2}, {98, 24, 2}, {101, 24, 2}, {6, 24, 0},
        {75, 24, 0}, {3, 24, 0},  {130, 24, 0}, {0, 24, 0},  {12, 24, 0}, {-7, 24, 0},
    };
    for (const Row &row : table) {
        state.saves.clear();
        EXPECT_EQ(image.SaveEx(path, row.format), row.format) << row.format;
        ASSERT_EQ(state.saves.size(), 1u);
        EXPECT_EQ(state.saves[0], (SaveCall{row.format, row.bits, row.quality})) << row.format;
    }
}

// The second argument, 1234, shows up in neither the format, the depth nor the quality.
TEST_F(SavingRules, SaveWritesBmpAtThePicturesOwnDepth) {
    EXPECT_EQ(image.Save(path, 1234), 6);
    EXPECT_EQ(state.saves, std::vector<SaveCall>({{6, 4, 0}}));
    // The access brackets the save; an opaque picture is not painted.
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "saveFile", "endAccess"}));
    EXPECT_EQ(countOf(state.calls, "fillBitmap"), 0u);
}

// The second attempt after -27, in each transparency case.
struct RetryCase {
    const char *name;
    bool transparent;
    int32_t lastFileFormat;
    int member;  // 0 Save, else SaveEx with this format code
    SaveCall first, second;
};

// An opaque picture is tried again in the same format at 32 bits. A transparent one last read from
// a GIF keeps the format and drops to 8 bits; read from PNG or TIFF, it switches to that file's
// format at 24 bits. Quality carries over from the first attempt, so {10, 24, 2} from a TIFF
// becomes {3, 24, 2}. In the last row both attempts are the same, and the second is still made.
const RetryCase kRetries[] = {
    {"SaveOpaque", false, TK_FMT_GIF, 0, {6, 4, 0}, {6, 32, 0}},
    {"SaveTransparentFromGif", true, TK_FMT_GIF, 0, {6, 4, 0}, {6, 8, 0}},
    {"SaveTransparentFromPng", true, TK_FMT_PNG, 0, {6, 4, 0}, {75, 24, 0}},
    {"SaveExOpaque", false, TK_FMT_GIF, 10, {10, 24, 2}, {10, 32, 2}},
    {"SaveExTransparentFromGif", true, TK_FMT_GIF, 130, {130, 24, 0}, {130, 8, 0}},
    {"SaveExTransparentFromTiff", true, TK_FMT_TIFF, 10, {10, 24, 2}, {3, 24, 2}},
    {"SaveExGifTransparentFromGif", true, TK_FMT_GIF, 2, {2, 8, 0}, {2, 8, 0}},
};

class SaveRetry : public SavingRules, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SaveRetry, TriesOnceMoreAfterTheDepthIsRefused) {
    const RetryCase &c = GetParam();
    if (c.transparent) image.SetTransColor(RGB(255, 0, 0));
    image.fileInfo.Format = c.lastFileFormat;
    // Save reports 6 on success, while SaveEx reports the code it was given.
    const int expectedSuccess = c.member == 0 ? 6 : c.member;
    auto run = [&] { return c.member == 0 ? image.Save(path, 0) : image.SaveEx(path, c.member); };

    // Written at the second attempt: the member's own code, whatever format
    // the second attempt wrote.
    state.saveResults = {TK_ERR_BPP, TK_SUCCESS};
    // In the TIFF row the file is written as 3 and the caller is still told 10.
    EXPECT_EQ(run(), expectedSuccess);
    EXPECT_EQ(state.saves, std::vector<SaveCall>({c.first, c.second}));

    // Refused again: that result, with no third attempt.
    state.saves.clear();
    state.saveResults = {TK_ERR_BPP, TK_ERR_BPP};
    EXPECT_EQ(run(), TK_ERR_BPP);
    EXPECT_EQ(state.saves.size(), 2u);

    // The second attempt's own failure is handed back unchanged.
    state.saves.clear();
    state.saveResults = {TK_ERR_BPP, TK_ERR_FILE_WRITE};
    EXPECT_EQ(run(), TK_ERR_FILE_WRITE);

    // Any other first failure ends the save.
    state.saves.clear();
    // A single result serves here: a wrongly made second attempt would read it again and show up
    // in the count below.
    state.saveResults = {TK_ERR_FILE_OPEN};
    EXPECT_EQ(run(), TK_ERR_FILE_OPEN);
    EXPECT_EQ(state.saves.size(), 1u);
}

// The row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachCase, SaveRetry, ::testing::ValuesIn(kRetries),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SavingRules, TransparentColourIsPaintedWhiteBeforeTheSave) {
    image.SetTransColor(RGB(255, 0, 0));
    EXPECT_EQ(image.SaveEx(path, TK_FMT_PNG), TK_FMT_PNG);
    // The white is in the picture before it is written, inside the access.
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "regionFromColor", "fillBitmap", "freeRegion",
                                      "saveFile", "endAccess"}));
    EXPECT_EQ(countOf(state.calls, "fillBitmap"), 1u);
    // The painting works on the object's own bitmap and not on a copy, so the picture in memory
    // stays changed after the save.
    for (const struct_TK_Bitmap *target : state.targets) EXPECT_EQ(target, &image.bitmap);
    EXPECT_EQ(state.regionColor, RGB(255, 0, 0));
    EXPECT_EQ(state.regionCombine, 1u);
    EXPECT_EQ(state.fillColor, 0x00FFFFFFu);
    // The flag and colour survive the save, so a later save finds the picture still transparent
    // and paints it again.
    EXPECT_NE(image.bitmap.Flags & TK_BITMAP_TRANSPARENT, 0u);
    EXPECT_EQ(image.bitmap.TransparentColor, RGB(255, 0, 0));
}

TEST_F(SavingRules, AnimatedOrOpaquePicturesAreNotPainted) {
    // The picture is made transparent as well, so the animate flag is the one thing that holds
    // back the painting.
    image.animate = true;
    image.SetTransColor(RGB(255, 0, 0));
    image.fileInfo.Format = TK_FMT_GIF;
    state.saveResults = {TK_ERR_BPP, TK_SUCCESS};
    EXPECT_EQ(image.Save(path, 0), 6);
    EXPECT_EQ(countOf(state.calls, "regionFromColor"), 0u);
    EXPECT_EQ(countOf(state.calls, "fillBitmap"), 0u);
    // Both attempts inside the access.
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "saveFile", "saveFile", "endAccess"}));
    // The second attempt still follows the transparency flag.
    EXPECT_EQ(state.saves.back(), (SaveCall{6, 8, 0}));

    extImage opaque;
    // The saves are left uncleared, so this one has index 2 and takes the last scripted result,
    // TK_SUCCESS. Cleared, it would read TK_ERR_BPP first and be tried a second time.
    state.calls.clear();
    EXPECT_EQ(opaque.SaveEx(path, TK_FMT_BMP), TK_FMT_BMP);
    EXPECT_EQ(countOf(state.calls, "fillBitmap"), 0u);
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "saveFile", "endAccess"}));
}

TEST_F(SavingRules, NoFillWhenTheRegionCannotBeMade) {
    // Without its region the fill would paint the whole picture white.
    image.SetTransColor(RGB(255, 0, 0));
    state.regionResult = TK_ERR_NO_MEMORY;
    // A failed region does not fail the save: the picture is written with its colour unpainted and
    // the member reports success.
    EXPECT_EQ(image.Save(path, 0), 6);
    EXPECT_EQ(countOf(state.calls, "fillBitmap"), 0u);
    EXPECT_TRUE(inOrder(state.calls, {"beginAccess", "regionFromColor", "saveFile", "endAccess"}));
}

struct MemorySave {
    int32_t format = 0, bits = 0, quality = 0;
    bool options = false;
    int result = TK_SUCCESS;
};
// Plays the part that script plays for the file doubles, and must be set before GetBits is called.
MemorySave *memorySave = nullptr;

int fakeSaveMemory(HGLOBAL *memory, struct_TK_Bitmap *, int32_t format, int32_t bits,
                   int32_t quality, uint32_t *size, void *options) {
    memorySave->format = format;
    memorySave->bits = bits;
    memorySave->quality = quality;
    memorySave->options = options != nullptr;
    // Returns before allocating, so on failure the caller's handle and size are left as they were.
    if (memorySave->result != TK_SUCCESS) return memorySave->result;
    *memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    *size = 4;
    return TK_SUCCESS;
}

// Stands outside the fixture because it needs a single double and no scripted results.
TEST(GetBitsRules, AsksForA24BitBmpInMemory) {
    MemorySave recorded;
    memorySave = &recorded;
    ScopedToolkitBinding binding;
    binding.table().saveMemory = &fakeSaveMemory;
    extImage image;
    unsigned char *bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(recorded.format, 6);
    EXPECT_EQ(recorded.bits, 24);
    EXPECT_EQ(recorded.quality, -5);
    EXPECT_FALSE(recorded.options);
    // The block belongs to the caller of GetBits. GlobalHandle finds the handle from the pointer,
    // and GlobalFree answers null on success, so this line both frees the block and checks that it
    // was a live one.
    EXPECT_EQ(GlobalFree(GlobalHandle(bits)), nullptr);

    recorded.result = TK_ERR_NO_BITMAP;
    // A failed save gives a null pointer, the one sign of failure the caller gets from the result.
    EXPECT_EQ(image.GetBits(), nullptr);
    // The record is a local of this test, so the pointer must not outlive it.
    memorySave = nullptr;
}

}  // namespace
