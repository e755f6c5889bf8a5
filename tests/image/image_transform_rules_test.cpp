// The geometry and tone members' rules, observed at the toolkit seam: which
// operation each calls, with which constants, on which bitmap, inside which
// access frame, and what it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "extImage.h"
#include "toolkit.h"

namespace {

// Replaces the toolkit's functions with doubles that append each call, its bitmap and its numbers
// to a shared Recorder, then checks what extImage's turning, resizing, colour and tone members
// send and report. Every test goes through run, which clears the record, sets the answers, calls
// the member and returns the call names; the arguments are then read from the fixture's state. A
// begin and end pair around an operation is an access frame, and comparing whole name lists shows
// which members open one. The constant is the limit at which oversized values are held.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// The numbers are widened to 64 bits so that negative int32_t values and large unsigned ones both
// keep their value. The bitmap pointer serves for identity alone and is not followed.
struct Call {
    std::string name;
    const struct_TK_Bitmap *bitmap = nullptr;
    std::vector<int64_t> values;  // the other arguments, in order
};

struct Recorder {
    std::vector<Call> calls;
    // The begin, end and freeRegion doubles ignore this and always succeed, so a member's report
    // depends on the operation itself.
    int result = TK_SUCCESS;  // what the working operations answer
    // Kept apart from result so that making the region can fail on its own, before the red-eye
    // step is reached.
    int regionResult = TK_SUCCESS;
    // The records of the latest channelMix call, in the order red, green, blue.
    struct_TK_ChannelMix mixes[3] = {};

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call &c : calls) out.push_back(c.name);
        return out;
    }
    // Gives the first call of that name and does not check that it is the only one; comparing the
    // full name list does that. The reference points into calls, so it is good only until the next
    // run.
    const Call &only(const std::string &name) const {
        for (const Call &c : calls)
            if (c.name == name) return c;
        ADD_FAILURE() << "no call of " << name;
        // The failure is already noted; this only gives the caller something to refer to. It needs
        // at least one recorded call.
        return calls.front();
    }
};
Recorder *recorder = nullptr;

// Shared by the doubles: logs the call and hands back the answer it was given, so each double
// needs to state only its name, numbers and result.
int record(const char *name, const struct_TK_Bitmap *bitmap, std::vector<int64_t> values,
           int result) {
    recorder->calls.push_back(Call{name, bitmap, std::move(values)});
    return result;
}

int fakeBegin(struct_TK_Bitmap *b) { return record("begin", b, {}, TK_SUCCESS); }
int fakeEnd(struct_TK_Bitmap *b) { return record("end", b, {}, TK_SUCCESS); }
int fakeRotate(struct_TK_Bitmap *b, int32_t angle, uint32_t flags, COLORREF fill) {
    return record("rotate", b, {angle, flags, fill}, recorder->result);
}
int fakeFlip(struct_TK_Bitmap *b) { return record("flip", b, {}, recorder->result); }
int fakeMirror(struct_TK_Bitmap *b) { return record("mirror", b, {}, recorder->result); }
int fakeResize(struct_TK_Bitmap *b, int32_t width, int32_t height, uint32_t mode) {
    return record("resize", b, {width, height, mode}, recorder->result);
}
int fakeColorResolution(struct_TK_Bitmap *src, struct_TK_Bitmap *dst, uint32_t size, int32_t depth,
                        uint32_t flags, const RGBQUAD *palette, HPALETTE handle, uint32_t colors,
                        TK_ProgressCallback progress, void *user) {
    // The conversion must be in place. Source and target are the same bitmap, so one pointer is
    // enough in the log, and the arguments that must be null are checked here because they are not
    // logged.
    EXPECT_EQ(src, dst);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(progress, nullptr);
    EXPECT_EQ(user, nullptr);
    return record("colorResolution", src, {size, depth, flags, colors}, recorder->result);
}
int fakeBrightness(struct_TK_Bitmap *b, int32_t amount) {
    return record("brightness", b, {amount}, recorder->result);
}
int fakeContrast(struct_TK_Bitmap *b, int32_t amount) {
    return record("contrast", b, {amount}, recorder->result);
}
int fakeChannelMix(struct_TK_Bitmap *b, const struct_TK_ChannelMix *red,
                   const struct_TK_ChannelMix *green, const struct_TK_ChannelMix *blue) {
    // Copied during the call, because the caller's records need not exist once the member returns.
    recorder->mixes[0] = *red;
    recorder->mixes[1] = *green;
    recorder->mixes[2] = *blue;
    return record("channelMix", b, {}, recorder->result);
}
int fakeSmoothing(struct_TK_Bitmap *b, int32_t value) {
    return record("smoothing", b, {value}, recorder->result);
}
int fakeAntiAlias(struct_TK_Bitmap *b, uint32_t threshold, uint32_t size, uint32_t direction) {
    return record("antiAlias", b, {threshold, size, direction}, recorder->result);
}
int fakeRegionFromRect(struct_TK_Bitmap *b, void *transform, const RECT *r, uint32_t combine) {
    EXPECT_EQ(transform, nullptr);
    // The rectangle is flattened to left, top, right, bottom, with the combine value last. This
    // double alone answers with regionResult.
    return record("regionFromRect", b, {r->left, r->top, r->right, r->bottom, combine},
                  recorder->regionResult);
}
int fakeRedEye(struct_TK_Bitmap *b, COLORREF color, int32_t threshold, int32_t lightness) {
    return record("redEye", b, {color, threshold, lightness}, recorder->result);
}
int fakeFreeRegion(struct_TK_Bitmap *b) { return record("freeRegion", b, {}, TK_SUCCESS); }

class TransformRules : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = &state;
        ToolkitBinding &t = binding.table();
        t.beginAccess = &fakeBegin;
        t.endAccess = &fakeEnd;
        t.rotate = &fakeRotate;
        t.flip = &fakeFlip;
        t.mirror = &fakeMirror;
        t.resizeBitmap = &fakeResize;
        t.changeColorResolution = &fakeColorResolution;
        t.brightness = &fakeBrightness;
        t.contrast = &fakeContrast;
        t.channelMix = &fakeChannelMix;
        t.smoothing = &fakeSmoothing;
        t.antiAlias = &fakeAntiAlias;
        t.regionFromRect = &fakeRegionFromRect;
        t.redEye = &fakeRedEye;
        t.freeRegion = &fakeFreeRegion;
    }
    // The doubles remain bound until the fixture's members are destroyed, so no member of image
    // may be called after this.
    void TearDown() override { recorder = nullptr; }

    // The calls of one member on a fresh record, the working operations
    // answering `result` and the region operation `regionResult`.
    std::vector<std::string> run(const std::function<void()> &member, int result = TK_SUCCESS,
                                 int regionResult = TK_SUCCESS) {
        // Assigned in place, so recorder still points at it. Any Call reference taken from an
        // earlier run is invalid from here on.
        state = Recorder{};
        state.result = result;
        state.regionResult = regionResult;
        member();
        return state.names();
    }

    Recorder state;
    extImage image;  // outlives the doubles; holds no picture
    // Declared last so that it is destroyed first, which puts the real toolkit back before image's
    // destructor runs.
    ScopedToolkitBinding binding;
};

// The exact list for one operation inside an access frame; comparing with it also rules out extra
// calls.
std::vector<std::string> framed(const char *name) { return {"begin", name, "end"}; }

TEST_F(TransformRules, TurnsPassHundredthsOfADegreeTheWholePictureFlagAndWhite) {
    // The angle is degrees times 100, so 45 becomes 4500. RotateLeft sends the same -9000 as
    // Rotate(-90), and an angle of 0 is still sent to the toolkit, not skipped.
    struct Case {
        const char *name;
        std::function<void(extImage &)> member;
        int64_t angle;
    } cases[] = {
        {"Rotate 45", [](extImage &i) { i.Rotate(45, true); }, 4500},
        {"Rotate 45, the bool unread", [](extImage &i) { i.Rotate(45, false); }, 4500},
        {"Rotate -90", [](extImage &i) { i.Rotate(-90, true); }, -9000},
        {"Rotate 90", [](extImage &i) { i.Rotate(90, false); }, 9000},
        {"Rotate 0", [](extImage &i) { i.Rotate(0, true); }, 0},
        // The product wraps as a 32-bit value: 3,000,000,000 - 2^32.
        {"Rotate 30000000", [](extImage &i) { i.Rotate(30000000, true); }, -1294967296},
        {"RotateLeft", [](extImage &i) { i.RotateLeft(); }, -9000},
        {"RotateRight", [](extImage &i) { i.RotateRight(); }, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run([&] { c.member(image); }), framed("rotate"));
        const Call &rotate = state.only("rotate");
        EXPECT_EQ(rotate.bitmap, &image.bitmap);
        EXPECT_EQ(rotate.values, (std::vector<int64_t>{c.angle, 1, 0x00FFFFFF}));
        // Covers begin and end as well: the frame must be opened and closed on the bitmap that is
        // turned.
        for (const Call &call : state.calls) EXPECT_EQ(call.bitmap, &image.bitmap);
    }
}

TEST_F(TransformRules, FlipsAreFramedAndUnexamined) {
    // The operation answers with a failure, yet the list still ends with "end", so the frame is
    // closed either way.
    EXPECT_EQ(run([&] { image.FlipVert(); }, TK_FAILURE), framed("flip"));
    EXPECT_EQ(state.only("flip").bitmap, &image.bitmap);
    EXPECT_EQ(run([&] { image.FlipHorz(); }, TK_FAILURE), framed("mirror"));
    EXPECT_EQ(state.only("mirror").bitmap, &image.bitmap);
}

TEST_F(TransformRules, ResampleChoosesTheModeAndAlwaysReportsSuccess) {
    // Mode 1 becomes 2, mode 2 becomes 4, and the other values tried become 0. In the last row,
    // keeping only the low 32 bits would turn 2^32 + 100 into 100 and -2^32 into 0, both plausible
    // sizes; limiting them to the 32-bit range keeps them extreme.
    struct Case {
        long width, height;
        int mode;
        int64_t passedWidth, passedHeight, passedMode;
    } cases[] = {
        {320, 240, 7, 320, 240, 0},
        {320, 240, 1, 320, 240, 2},
        {320, 240, 2, 320, 240, 4},
        {320, 240, 0, 320, 240, 0},
        {320, 240, -1, 320, 240, 0},
        {0, 0, 1, 0, 0, 2},
        // Sides beyond 32 bits reach the toolkit as the largest 32-bit
        // values, which it refuses, not wrapped round to small ones.
        {(1L << 32) + 100, -(1L << 32), 1, kInt32Max, std::numeric_limits<int32_t>::min(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        for (int result : {TK_SUCCESS, TK_ERR_INVALID_PARAM}) {
            // Starts false, so the true expected below must come from the member, even when the
            // resize is refused.
            bool reported = false;
            EXPECT_EQ(run([&] { reported = image.Resample(c.width, c.height, c.mode); }, result),
                      framed("resize"));
            EXPECT_TRUE(reported);
            EXPECT_EQ(state.only("resize").bitmap, &image.bitmap);
            EXPECT_EQ(state.only("resize").values,
                      (std::vector<int64_t>{c.passedWidth, c.passedHeight, c.passedMode}));
        }
    }
}

TEST_F(TransformRules, ResampleOfAnotherObjectTruncatesTheFloats) {
    // The fraction is dropped toward zero: 99.9 gives 99 and -0.5 gives 0. Not-a-number becomes 0,
    // and values out of range stop at the nearest 32-bit limit.
    struct Case {
        float width, height;
        int64_t passedWidth, passedHeight;
    } cases[] = {
        {99.9f, 50.5f, 99, 50},
        {-0.5f, 1.99f, 0, 1},
        // Values a plain conversion leaves undefined.
        {std::nanf(""), 3e9f, 0, kInt32Max},
        {-1e20f, 7.0f, std::numeric_limits<int32_t>::min(), 7},
    };
    extImage other;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(run([&] { image.Resample(&other, CPoint(5, 6), c.width, c.height); }),
                  framed("resize"));
        // The whole frame belongs to the other object; the bitmap of the object the member is
        // called on is not touched.
        for (const Call &call : state.calls) EXPECT_EQ(call.bitmap, &other.bitmap);
        // This overload takes no mode and sends 2. The point (5, 6) appears nowhere among the
        // numbers.
        EXPECT_EQ(state.only("resize").values,
                  (std::vector<int64_t>{c.passedWidth, c.passedHeight, 2}));
    }
    // Without another object there is nothing to resize.
    EXPECT_TRUE(run([&] { image.Resample(nullptr, CPoint(0, 0), 10.0f, 10.0f); }).empty());
}

TEST_F(TransformRules, IncreaseBppChangesInPlaceWithoutAFrame) {
    for (const auto &[result, expected] :
         {std::pair{TK_SUCCESS, true}, {TK_FAILURE, false}, {TK_ERR_BPP, false}}) {
        // Starts as the opposite of what is expected, so a member that reported nothing would fail
        // the check.
        bool reported = !expected;
        EXPECT_EQ(run([&] { reported = image.IncreaseBpp(8); }, result),
                  std::vector<std::string>{"colorResolution"});
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(state.only("colorResolution").bitmap, &image.bitmap);
        // Structure size 164, depth 8, flags 0x10002, colour count 0.
        EXPECT_EQ(state.only("colorResolution").values, (std::vector<int64_t>{164, 8, 0x10002, 0}));
    }
    // This is 2^33 - 1, whose low 32 bits are all ones and would read as -1. The depth must arrive
    // as the largest 32-bit value instead.
    run([&] { image.IncreaseBpp(0x1FFFFFFFFul); });
    EXPECT_EQ(state.only("colorResolution").values[1], kInt32Max);
}

TEST_F(TransformRules, BrightReportsTheToolkitAndContrastAlwaysSucceeds) {
    for (int result : {TK_SUCCESS, TK_FAILURE, TK_ERR_INVALID_PARAM}) {
        bool brightened = false, contrasted = false;
        // Both members share one run, so the list of two names also shows that neither opens an
        // access frame.
        run(
            [&] {
                brightened = image.bright(-250);
                contrasted = image.contrast(1200);
            },
            result);
        EXPECT_EQ(state.names(), (std::vector<std::string>{"brightness", "contrast"}));
        EXPECT_EQ(brightened, result == TK_SUCCESS);
        // Holds for the failing answers too, so a caller cannot learn from contrast whether the
        // toolkit did the work.
        EXPECT_TRUE(contrasted);
        // Neither -250 nor 1200 is scaled or limited on the way to the toolkit.
        EXPECT_EQ(state.calls[0].values, std::vector<int64_t>{-250});
        EXPECT_EQ(state.calls[1].values, std::vector<int64_t>{1200});
        EXPECT_EQ(state.calls[1].bitmap, &image.bitmap);
    }
}

TEST_F(TransformRules, ConcentrationSetsOneWeightOrTheThreeConstants) {
    // Channel 2 sets red's weight in the red record, 1 green's in the green record, and 0 blue's
    // in the blue record; everything else stays 0. Any other channel tried, even -1 or 99, puts
    // the amount in all three constants and leaves the weights at 0.
    struct Case {
        int channel;
        int amount;
        // red, green, blue records: red, green, blue weights and constant
        int32_t records[3][4];
    } cases[] = {
        {2, 50, {{50, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {1, 60, {{0, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 0, 0}}},
        {0, -30, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -30, 0}}},
        {3, 40, {{0, 0, 0, 40}, {0, 0, 0, 40}, {0, 0, 0, 40}}},
        {-1, 40, {{0, 0, 0, 40}, {0, 0, 0, 40}, {0, 0, 0, 40}}},
        {99, 7, {{0, 0, 0, 7}, {0, 0, 0, 7}, {0, 0, 0, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(run([&] { image.Concentration(CHANNEL(c.channel), c.amount); }, TK_FAILURE),
                  std::vector<std::string>{"channelMix"});
        for (int r = 0; r < 3; ++r) {
            const struct_TK_ChannelMix &mix = state.mixes[r];
            // Each of the three records must carry its own structure size, including those whose
            // other fields are all zero.
            EXPECT_EQ(mix.uStructSize, 20u);
            EXPECT_EQ(mix.RedWeight, c.records[r][0]) << r;
            EXPECT_EQ(mix.GreenWeight, c.records[r][1]) << r;
            EXPECT_EQ(mix.BlueWeight, c.records[r][2]) << r;
            EXPECT_EQ(mix.Constant, c.records[r][3]) << r;
        }
    }
}

TEST_F(TransformRules, SmoothingRunsOnlyOnAHandleWithPixelMemory) {
    // An object emptied by Delete: the handle is zeroed, its memory flag
    // clear; the filter is never asked, whatever the int.
    image.Delete();
    for (int value : {0, 2, 5}) {
        bool smoothed = true;
        // The frame is opened and closed even though the filter is skipped, and the member reports
        // false.
        EXPECT_EQ(run([&] { smoothed = image.Smoothing(value); }),
                  (std::vector<std::string>{"begin", "end"}));
        EXPECT_FALSE(smoothed);
    }
    // Set by hand to get past the member's check. No pixel memory stands behind it, which is
    // harmless here because the doubles never look at the bitmap.
    image.bitmap.Flags |= TK_BITMAP_ALLOCATED;
    for (const auto &[result, expected] : {std::pair{TK_SUCCESS, true}, {TK_FAILURE, false}}) {
        bool smoothed = !expected;
        EXPECT_EQ(run([&] { smoothed = image.Smoothing(9); }, result), framed("smoothing"));
        EXPECT_EQ(smoothed, expected);
        // The argument was 9 but 2 is sent: the caller's value has no effect on the filter.
        EXPECT_EQ(state.only("smoothing").values, std::vector<int64_t>{2});
    }
    // The flag must go before the test ends, because image is destroyed under the real toolkit,
    // which must not be told of pixel memory that does not exist.
    image.bitmap.Flags = 0;
}

TEST_F(TransformRules, AntiAliasPassesItsConstantsBeforeTheValue) {
    EXPECT_EQ(run([&] { image.AntiAlias(2); }), std::vector<std::string>{"antiAlias"});
    // Threshold 255 and size 3 are fixed; the argument 2 arrives last, as the direction. No access
    // frame is opened.
    EXPECT_EQ(state.only("antiAlias").values, (std::vector<int64_t>{255, 3, 2}));
}

TEST_F(TransformRules, RedEyeRemoveWorksInARegionAndFreesIt) {
    const CRect eye(10, 20, 30, 40);
    // When the region cannot be made, the member stops there: the correction would otherwise run
    // without its region, and there is none to free.
    EXPECT_EQ(run([&] { image.RedEyeRemove(eye); }, TK_SUCCESS, TK_ERR_INVALID_PARAM),
              std::vector<std::string>{"regionFromRect"});

    // The region is freed after a failed correction too, so it does not stay on the bitmap and
    // confine later operations.
    for (int result : {TK_SUCCESS, TK_FAILURE}) {
        EXPECT_EQ(run([&] { image.RedEyeRemove(eye); }, result),
                  (std::vector<std::string>{"regionFromRect", "redEye", "freeRegion"}));
        EXPECT_EQ(state.only("regionFromRect").values, (std::vector<int64_t>{10, 20, 30, 40, 1}));
        // A COLORREF holds red in its lowest byte, so 0x000A1405 is red 5, green 20, blue 10. The
        // threshold 125 and lightness 100 follow.
        EXPECT_EQ(state.only("redEye").values, (std::vector<int64_t>{0x000A1405, 125, 100}));
        for (const Call &call : state.calls) EXPECT_EQ(call.bitmap, &image.bitmap);
    }
}

}  // namespace
