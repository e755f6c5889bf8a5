// The painting members' rules, observed at the toolkit seam: the palette,
// the display-mode words, the choice of paint and the arguments of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "extImage.h"
#include "gdi/surface_access.h"
#include "memory_canvas.h"
#include "toolkit.h"

namespace {

// Runs the painting members of extImage against doubles placed in the toolkit's binding table and
// checks what reaches them. The fixture publishes its Record through a file-wide pointer; the
// doubles append to it while a member runs, and the test reads it afterwards. A picture is
// imitated by a size and the marker below, so no pixels are needed. The display-mode word and the
// palette selected into a context outlive a single paint, so they are sampled inside the paint as
// well as checked after it. The alpha step keeps a separate list of strings.
constexpr int kMarker = 0x12348765;

using testsupport::countOf;
using testsupport::inOrder;

// One paint as its double saw it. The four rectangles are kept as the addresses received, not as
// copies, so a test can tell which of its own rectangles was handed on. They may be compared or
// followed only while those rectangles are in scope.
struct PaintCall {
    std::string paint;
    HDC dc = nullptr;
    const RECT *source = nullptr, *sourceClip = nullptr, *dest = nullptr, *destClip = nullptr;
    uint32_t rop = 0;
    uint32_t mode = 0;                     // the display mode the paint is given
    uint32_t wordDuring = 0;               // the process-wide word while painting
    HPALETTE selected = nullptr;           // the palette selected into the context then
    std::vector<int64_t> effectArguments;  // arguments 7 to 17 of the effect paint
};

// The state shared by the doubles and the test body. The lists grow for the length of a test, so a
// test that loops over cases clears the one it counts.
struct Record {
    std::vector<std::string> calls;
    std::vector<PaintCall> paints;
    HPALETTE palette = nullptr;  // what makePaintPalette gives
    int palettesMade = 0;
    std::vector<int64_t> blend, combine;
    std::vector<int64_t> gradient;
    // A test may set this to an error to see whether the member's answer depends on it.
    int gradientResult = 1;
};
// The table holds plain function pointers, which cannot carry a fixture with them, so the doubles
// find their Record here. It is valid from SetUp to TearDown; a double called outside that span
// would follow a null pointer.
Record *record = nullptr;

// The palette is null unless a test sets one, so most tests here run the path on which no palette
// could be made. The count is raised either way and therefore counts attempts.
HPALETTE fakeMakePalette(HDC, struct_TK_Bitmap *) {
    record->calls.push_back("makePaintPalette");
    ++record->palettesMade;
    return record->palette;
}
int fakeBegin(struct_TK_Bitmap *) {
    record->calls.push_back("beginAccess");
    return TK_SUCCESS;
}
int fakeEnd(struct_TK_Bitmap *) {
    record->calls.push_back("endAccess");
    return TK_SUCCESS;
}
// Called from inside a paint double, so the word and the selected palette are read while the
// member is still painting. Read after the member returns, they would show the restored state and
// miss a change made just for the paint.
PaintCall paintCall(const char *name, HDC dc, const RECT *source, const RECT *sourceClip,
                    const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t mode) {
    record->calls.push_back(name);
    PaintCall call;
    call.paint = name;
    call.dc = dc;
    call.source = source;
    call.sourceClip = sourceClip;
    call.dest = dest;
    call.destClip = destClip;
    call.rop = rop;
    call.mode = mode;
    call.wordDuring = toolkit().getDisplayMode();
    call.selected = platform_internal::selectedPalette(dc);
    return call;
}
int fakePlain(HDC dc, struct_TK_Bitmap *, const RECT *source, const RECT *sourceClip,
              const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t mode) {
    record->paints.push_back(
        paintCall("paintBitmap", dc, source, sourceClip, dest, destClip, rop, mode));
    return TK_SUCCESS;
}
int fakeRegionPaint(HDC dc, struct_TK_Bitmap *, const RECT *source, const RECT *sourceClip,
                    const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t mode) {
    record->paints.push_back(
        paintCall("paintRegion", dc, source, sourceClip, dest, destClip, rop, mode));
    return TK_FAILURE;  // results are not examined
}
int fakeEffect(HDC dc, struct_TK_Bitmap *, const RECT *source, const RECT *sourceClip,
               const RECT *dest, const RECT *destClip, uint32_t effect, int32_t grain,
               int32_t delay, int32_t passes, int32_t wandSize, int32_t steps, int32_t cycles,
               int32_t transparent, COLORREF color, COLORREF wandColor, uint32_t reserved,
               uint32_t rop, uint32_t mode) {
    // Logs and samples through the same helper as the other two paints, then adds the values that
    // only this paint takes.
    PaintCall call = paintCall("effectPaint", dc, source, sourceClip, dest, destClip, rop, mode);
    // Index 0 holds argument 7, so argument n is at index n - 7: the colour, argument 15, is at
    // index 8. The mixed signed and unsigned types all fit in int64_t without loss.
    call.effectArguments = {effect, grain,       delay, passes,    wandSize, steps,
                            cycles, transparent, color, wandColor, reserved};
    record->paints.push_back(call);
    // An error is answered on purpose, so the members that reach this paint are run with a failing
    // one.
    return TK_ERR_INVALID_PARAM;
}
int fakeBlend(struct_TK_Bitmap *dst, int32_t dl, int32_t dt, int32_t w, int32_t h,
              struct_TK_Bitmap *src, int32_t sl, int32_t st, uint32_t opacity) {
    record->calls.push_back("blendBitmaps");
    // The two widths stand in for the bitmaps themselves: a test gives each bitmap its own width
    // and can then see which was the destination and which the source.
    record->blend = {dst->Width, dl, dt, w, h, src->Width, sl, st, opacity};
    return TK_SUCCESS;
}
int fakeCombine(struct_TK_Bitmap *dst, int32_t dl, int32_t dt, int32_t w, int32_t h,
                struct_TK_Bitmap *src, int32_t sl, int32_t st, uint32_t flags) {
    record->calls.push_back("combineBitmaps");
    record->combine = {dst->Width, dl, dt, w, h, src->Width, sl, st, flags};
    return TK_SUCCESS;
}
int fakeGradient(HDC, const RECT *rect, uint32_t style, COLORREF first, COLORREF second,
                 uint32_t steps) {
    record->calls.push_back("gradientFill");
    // The edges are copied out as numbers, unlike the addresses in PaintCall, so the test compares
    // values and does not depend on where the rectangle lived.
    record->gradient = {rect->left, rect->top, rect->right, rect->bottom,
                        style,      first,     second,      steps};
    return record->gradientResult;
}

// Gives a test a fresh Record, a small canvas to paint on and a table filled with the doubles. The
// members are destroyed after TearDown in reverse order, the binding first.
class RenderingRules : public ::testing::Test {
protected:
    void SetUp() override {
        record = &state;
        // Must be read before the test body runs, since most tests overwrite the word.
        savedMode = toolkit().getDisplayMode();
        ToolkitBinding &t = binding.table();
        t.makePaintPalette = &fakeMakePalette;
        t.beginAccess = &fakeBegin;
        t.endAccess = &fakeEnd;
        // The members paint through the entries that take their mode; the
        // entries that read the word stay the real ones and record nothing.
        t.paintBitmapInMode = &fakePlain;
        t.paintRegionInMode = &fakeRegionPaint;
        t.effectPaintInMode = &fakeEffect;
        t.blendBitmaps = &fakeBlend;
        t.combineBitmaps = &fakeCombine;
        t.gradientFill = &fakeGradient;
    }
    void TearDown() override {
        // The word belongs to the process, not to the fixture. Left as the test set it, it would
        // change the mode in which later tests paint.
        toolkit().setDisplayMode(0xFFFFFFFFu, savedMode);
        record = nullptr;
    }

    // An object that counts as holding a width x height picture; the
    // doubles never look at pixels.
    static void pretendLoaded(extImage &image, int32_t width, int32_t height) {
        // The size is more than decoration: Draw and DrawPart choose the display mode by it. The
        // marker matters as well, because without a loaded picture both members answer 1 and paint
        // nothing.
        image.bitmap.Width = width;
        image.bitmap.Height = height;
        image.magicNumber = kMarker;
    }

    Record state;
    uint32_t savedMode = 0;
    testsupport::MemoryCanvas canvas{4, 4};
    ScopedToolkitBinding binding;
};

// A picture counts as small when either side is at most 100, so 100 x 500 and 500 x 100 are small
// and 101 x 101 is large. A small picture or a non-zero int changes the word for good: 0x202 loses
// 0x2, gains 0x20 and becomes 0x220. Otherwise 0x200 is added to the paint's mode alone, and just
// when neither 0x200 nor 0x400 is set: 0x1002 paints as 0x1202 and the word stays 0x1002.
TEST_F(RenderingRules, TheDisplayModeBeforeDuringAndAfterAPaint) {
    struct Case {
        const char *name;
        int32_t width, height;
        int flag;
        uint32_t before, during, after;
    };
    const Case cases[] = {
        // Small pictures and a non-zero int: bit 32 on, bit 2 off, for good.
        {"100 x 500", 100, 500, 0, 0x2 | 0x8, 0x20 | 0x8, 0x20 | 0x8},
        {"500 x 100", 500, 100, 0, 0x0, 0x20, 0x20},
        {"large, non-zero int", 800, 600, 7, 0x202, 0x220, 0x220},
        // Large pictures: resampled during the paint, the word put back.
        {"101 x 101, word 0", 101, 101, 0, 0x0, 0x200, 0x0},
        {"101 x 101, bit 1024", 101, 101, 0, 0x400 | 0x2, 0x400 | 0x2, 0x400 | 0x2},
        {"101 x 101, bit 512", 101, 101, 0, 0x200 | 0x20, 0x200 | 0x20, 0x200 | 0x20},
        {"101 x 101, other bits", 101, 101, 0, 0x1002, 0x1202, 0x1002},
    };
    for (const Case &c : cases) {
        // Both members go through the same rows, so a change to the mode rule in one has to be
        // made in the other too.
        for (bool part : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (part ? ", DrawPart" : ", Draw"));
            // The Record lasts for the whole test while the image is new in each pass; without
            // this the size check below would fail on the second pass.
            state.paints.clear();
            extImage image;
            pretendLoaded(image, c.width, c.height);
            toolkit().setDisplayMode(0xFFFFFFFFu, c.before);
            RECT first{0, 0, 4, 4}, second{0, 0, 2, 2};
            const long result = part ? image.DrawPart(canvas.dc(), &first, &second, c.flag)
                                     : image.Draw(canvas.dc(), &first, nullptr, c.flag);
            EXPECT_EQ(result, 0);
            ASSERT_EQ(state.paints.size(), 1u);
            // The paint is given its mode; the shared word only ever holds
            // the lasting change, so no other paint sees a passing one.
            EXPECT_EQ(state.paints[0].mode, c.during);
            EXPECT_EQ(state.paints[0].wordDuring, c.after);
            EXPECT_EQ(toolkit().getDisplayMode(), c.after);
        }
    }
}

// The check for a picture comes before any other step. DrawPart is given a non-zero int, which
// with a picture would turn the word 0x2 into 0x20; here it stays 0x2, and neither a palette nor
// an access is asked for.
TEST_F(RenderingRules, WithoutAPictureNothingIsTouched) {
    extImage image;
    RECT rect{0, 0, 4, 4};
    toolkit().setDisplayMode(0xFFFFFFFFu, 0x2);
    EXPECT_EQ(image.Draw(canvas.dc(), &rect, nullptr, 0), 1);
    EXPECT_EQ(image.DrawPart(canvas.dc(), &rect, &rect, 1), 1);
    EXPECT_TRUE(state.calls.empty());
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(toolkit().getDisplayMode(), 0x2u);
}

// The palette is kept in the object, not per context: the second Draw goes to another canvas and
// still uses the handle made in the first, so the count stays at 1.
TEST_F(RenderingRules, ThePaletteIsMadeOnceSelectedAroundThePaintAndRestored) {
    // A palette of one entry is enough, as just its handle is compared.
    LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
    state.palette = CreatePalette(&one);
    extImage image;
    pretendLoaded(image, 50, 50);
    RECT rect{0, 0, 4, 4};
    testsupport::MemoryCanvas other(4, 4);
    ASSERT_EQ(image.Draw(canvas.dc(), &rect, nullptr, 0), 0);
    ASSERT_EQ(image.Draw(other.dc(), &rect, nullptr, 0), 0);
    EXPECT_EQ(state.palettesMade, 1);
    EXPECT_EQ(image.palette, state.palette);
    ASSERT_EQ(state.paints.size(), 2u);
    EXPECT_EQ(state.paints[0].selected, state.palette);
    EXPECT_EQ(state.paints[1].selected, state.palette);
    EXPECT_EQ(state.paints[1].dc, other.dc());
    // Each context has its earlier palette back.
    EXPECT_EQ(platform_internal::selectedPalette(canvas.dc()), nullptr);
    EXPECT_EQ(platform_internal::selectedPalette(other.dc()), nullptr);
    // The palette is made before the first paint; each paint lies inside
    // its own access.
    EXPECT_TRUE(inOrder(state.calls, {"makePaintPalette", "beginAccess", "paintBitmap", "endAccess",
                                      "beginAccess", "paintBitmap", "endAccess"}));
    // The handle is taken out of the object before the palette is deleted, so the object does not
    // reach its destructor holding a handle that no longer exists.
    image.palette = nullptr;
    DeleteObject(state.palette);
}

// A null palette is not remembered as an answer. Draw and DrawPart each find the field empty and
// ask again, which gives two attempts for two paints.
TEST_F(RenderingRules, WithoutAPaletteEveryPaintTriesAgain) {
    extImage image;
    pretendLoaded(image, 50, 50);
    RECT rect{0, 0, 4, 4};
    image.Draw(canvas.dc(), &rect, nullptr, 0);
    image.DrawPart(canvas.dc(), &rect, &rect, 0);
    EXPECT_EQ(state.palettesMade, 2);
    EXPECT_EQ(image.palette, nullptr);
}

// DrawPart tests for the region paint first: format 75 with 0x800 set takes it at 24 and 32 bits,
// even when the picture is transparent, but not at 8 bits. After that transparency decides,
// effectPaint with it and paintBitmap without. Draw has just that last choice, so the second row
// gives paintRegion for one member and effectPaint for the other.
TEST_F(RenderingRules, DrawPartChoosesAmongThreePaintsAndDrawBetweenTwo) {
    struct Case {
        int32_t format, bitsPerPixel;
        uint32_t infoFlags;
        bool transparent;
        const char *drawPart, *draw;
    };
    const Case cases[] = {
        {75, 32, 0x800, false, "paintRegion", "paintBitmap"},
        {75, 24, 0x800, true, "paintRegion", "effectPaint"},
        {75, 8, 0x800, false, "paintBitmap", "paintBitmap"},
        {75, 8, 0x800, true, "effectPaint", "effectPaint"},
        {75, 32, 0x000, false, "paintBitmap", "paintBitmap"},
        {2, 32, 0x800, true, "effectPaint", "effectPaint"},
        {10, 24, 0, false, "paintBitmap", "paintBitmap"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.bitsPerPixel << " " << c.infoFlags
                                          << (c.transparent ? " transparent" : ""));
        extImage image;
        pretendLoaded(image, 20, 20);
        image.fileInfo.Format = c.format;
        image.fileInfo.BitsPerPixel = c.bitsPerPixel;
        image.fileInfo.Flags = c.infoFlags;
        // Transparency is set through the member, which also stores the colour, and not by writing
        // the flag directly.
        if (c.transparent) image.SetTransColor(RGB(9, 8, 7));
        RECT first{1, 2, 3, 4}, second{5, 6, 7, 8};
        state.paints.clear();
        // DrawPart runs first, so paints[0] is its paint and paints[1] is the one from Draw.
        image.DrawPart(canvas.dc(), &first, &second, 0);
        image.Draw(canvas.dc(), &first, &second, 0);
        ASSERT_EQ(state.paints.size(), 2u);
        EXPECT_EQ(state.paints[0].paint, c.drawPart);
        EXPECT_EQ(state.paints[1].paint, c.draw);

        // The rectangles each paint receives.
        const PaintCall &part = state.paints[0];
        EXPECT_EQ(part.dest, &second);
        EXPECT_EQ(part.sourceClip, nullptr);
        // The region paint is given no source rectangle, so the caller's first rectangle is
        // dropped there; the other two paints receive its address.
        EXPECT_EQ(part.source, part.paint == "paintRegion" ? nullptr : &first);
        // Of the three paints, paintBitmap alone is given a clip, and it is the destination
        // rectangle itself.
        EXPECT_EQ(part.destClip, part.paint == "paintBitmap" ? &second : nullptr);
        const PaintCall &whole = state.paints[1];
        EXPECT_EQ(whole.source, nullptr);
        EXPECT_EQ(whole.dest, &first);
        // Draw was handed the second rectangle too, yet its destination, and its clip where there
        // is one, is the first.
        EXPECT_EQ(whole.destClip, whole.paint == "paintBitmap" ? &first : nullptr);
        for (const PaintCall &p : state.paints) EXPECT_EQ(p.rop, uint32_t(SRCCOPY));
    }
}

// Both members must give the effect paint the same fixed values; just the colour at index 8 comes
// from the picture.
TEST_F(RenderingRules, TheEffectPaintsEighteenArguments) {
    extImage image;
    pretendLoaded(image, 20, 20);
    image.SetTransColor(0x00FFFFFF);
    image.SetTransColor(0x00123456);  // the second colour holds
    RECT first{0, 0, 4, 4}, second{1, 1, 3, 3};
    image.Draw(canvas.dc(), &first, nullptr, 0);
    image.DrawPart(canvas.dc(), &first, &second, 0);
    const std::vector<int64_t> expected = {1000, 5, 10, 0, 0, 1, 1, 1, 0x123456, 0, 0};
    ASSERT_EQ(state.paints.size(), 2u);
    for (const PaintCall &p : state.paints) {
        EXPECT_EQ(p.dc, canvas.dc());
        EXPECT_EQ(p.effectArguments, expected);
        EXPECT_EQ(p.rop, 0xCC0020u);
    }
}

// The object has no marker and still paints, unlike Draw. Its own flag and colour RGB(1, 1, 1) are
// set so that using them instead of the caller's 0xABCDEF would show.
TEST_F(RenderingRules, DrawTrasparentUsesTheCallersColourAndNothingElse) {
    extImage image;  // no picture: not looked at
    image.bitmap.Flags = 0x1;
    image.bitmap.TransparentColor = RGB(1, 1, 1);
    CDC dc;
    dc.Attach(canvas.dc());
    // Draw would turn 0x402 into 0x420 for a small picture, so an unchanged word shows that the
    // mode rule is not applied here.
    toolkit().setDisplayMode(0xFFFFFFFFu, 0x402);
    image.DrawTrasparent(&dc, CRect(1, 2, 3, 4), 0x00ABCDEF);
    // The canvas owns the context. A CDC still attached at the end of the test would delete it in
    // its destructor.
    dc.Detach();
    // A null CDC is accepted: the paint is still called, with a null context.
    image.DrawTrasparent(nullptr, CRect(0, 0, 1, 1), 7);
    ASSERT_EQ(state.paints.size(), 2u);
    EXPECT_EQ(state.paints[0].dc, canvas.dc());
    EXPECT_EQ(state.paints[1].dc, nullptr);
    EXPECT_EQ(state.paints[0].effectArguments,
              (std::vector<int64_t>{1000, 5, 10, 0, 0, 1, 1, 1, 0xABCDEF, 0, 0}));
    EXPECT_EQ(state.paints[1].effectArguments[8], 7);
    EXPECT_EQ(state.paints[0].source, nullptr);
    EXPECT_EQ(state.paints[0].destClip, nullptr);
    // It paints in the word as it stands and leaves it so.
    EXPECT_EQ(state.paints[0].mode, 0x402u);
    EXPECT_EQ(toolkit().getDisplayMode(), 0x402u);
    // The object's picture is painted as it is: no palette, no other paint.
    EXPECT_EQ(countOf(state.calls, "makePaintPalette"), 0u);
    EXPECT_EQ(countOf(state.calls, "effectPaint"), 2u);
    EXPECT_EQ(image.bitmap.Flags, 0x1u);
    EXPECT_EQ(image.bitmap.TransparentColor, RGB(1, 1, 1));
}

// The area gives a size and no position: 150 - 50 = 100 wide and 100 - 50 = 50 high, while both
// origins stay 0. Widths 22 and 11 show the target as destination and the source as source in both
// calls.
TEST_F(RenderingRules, DrawAlphaBlendingPassesNineArgumentsToBlendThenCombine) {
    extImage self, source, target;
    source.bitmap.Width = 11;
    target.bitmap.Width = 22;
    CRect area(50, 50, 150, 100);
    self.DrawAlphaBlending(&source, &target, nullptr, &area);
    EXPECT_EQ(state.blend, (std::vector<int64_t>{22, 0, 0, 100, 50, 11, 0, 0, 126}));
    EXPECT_EQ(state.combine, (std::vector<int64_t>{22, 0, 0, 100, 50, 11, 0, 0, 288}));
    // The alpha is carried over after the colours are mixed.
    EXPECT_TRUE(inOrder(state.calls, {"blendBitmaps", "combineBitmaps"}));
    EXPECT_EQ(countOf(state.calls, "blendBitmaps"), 1u);
    EXPECT_EQ(countOf(state.calls, "combineBitmaps"), 1u);
}

// The double answers an error and the member still returns 1, so a caller cannot learn of a failed
// fill from the result.
TEST_F(RenderingRules, GradientFillPassesItsValuesAndAlwaysAnswersOne) {
    extImage image;
    RECT rect{1, 2, 30, 40};
    state.gradientResult = TK_ERR_INVALID_PARAM;
    EXPECT_EQ(image.GradientFill(canvas.dc(), rect, 3, 0x112233, 0x445566, 9), 1);
    EXPECT_EQ(state.gradient, (std::vector<int64_t>{1, 2, 30, 40, 3, 0x112233, 0x445566, 9}));
}

// The alpha step's calls, each with the arguments that matter.
std::vector<std::string> alphaSteps;
// Answers a failure so that the test can see whether the next step still runs.
int fakeExtractAlpha(struct_TK_Bitmap *, struct_TK_Bitmap *, uint32_t size) {
    alphaSteps.push_back("extractAlpha " + std::to_string(size));
    return TK_FAILURE;
}
int fakeRegionFromMask(struct_TK_Bitmap *bitmap, void *transform, struct_TK_Bitmap *mask,
                       uint32_t combine) {
    // A null transform leaves a single space, giving "regionFromMask 7 3 1"; any other would put
    // the word transform before the last number and break the comparison.
    alphaSteps.push_back("regionFromMask " + std::to_string(bitmap->Width) + " " +
                         std::to_string(mask->Width) + (transform ? " transform " : " ") +
                         std::to_string(combine));
    return TK_SUCCESS;
}

// Format 75 and flag 0x800 are both needed, and further flags do no harm: 0x808 passes. Depth
// plays no part, so the 8-bit row takes the steps although DrawPart would refuse it the region
// paint.
TEST_F(RenderingRules, SetAlphaValueTakesTheAlphaOutOnlyForPngFilesWithAlpha) {
    // SetUp leaves these two entries alone, so they are replaced here before the member is called.
    binding.table().extractAlpha = &fakeExtractAlpha;
    binding.table().regionFromMask = &fakeRegionFromMask;
    struct Case {
        int32_t format;
        uint32_t flags;
        int32_t bitsPerPixel;
        bool steps;
    };
    const Case cases[] = {{75, 0x800, 32, true},
                          {75, 0x800 | 0x8, 8, true},
                          {75, 0x8, 32, false},
                          {2, 0x800, 32, false},
                          {130, 0x800, 32, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.flags << " " << c.bitsPerPixel);
        // The list is file-wide and not part of the fixture, so it would otherwise carry over from
        // one case to the next.
        alphaSteps.clear();
        extImage image;
        struct_TK_Bitmap picture{}, alpha{};
        // Different widths let the recorded string show which bitmap was passed as the picture and
        // which as the mask.
        picture.Width = 7;
        alpha.Width = 3;
        struct_file_information info{};
        info.Format = c.format;
        info.Flags = c.flags;
        info.BitsPerPixel = c.bitsPerPixel;
        image.SetAlphaValue(picture, alpha, info);
        // The mask is taken out before the region is made from it; the
        // mask's failure does not stop the region.
        const std::vector<std::string> steps = {"extractAlpha 164", "regionFromMask 7 3 1"};
        // Where the steps do not apply the list must be empty, so neither call may be made.
        EXPECT_EQ(alphaSteps, c.steps ? steps : std::vector<std::string>{});
    }
}

}  // namespace
