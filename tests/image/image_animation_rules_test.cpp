// The animation members' rules, observed at the toolkit seam: which
// operation is called with which arguments, what each playback state leads
// to, and what a failure ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "extImage.h"
#include "toolkit.h"

namespace {

// GetMagicNumber must give this value after AniLoadFile has succeeded.
constexpr int kMarker = 0x12348765;
// Made-up handles that the fakes give out and expect back. They mean nothing to the real toolkit,
// so no object may still hold kList when the real functions return.
constexpr HBITMAPLIST kList = 77;
constexpr HPLAYBACK kPlayback = 55;
// Four different numbers, so that swapped edges would be noticed in fakePaint.
constexpr RECT kUpdate{1, 2, 3, 4};

// One run's plan and its record. The results, flags, states and palette are what the fakes answer;
// the rest is what they saw. Assigning Script{} starts a new run without moving the object, so the
// script pointer stays good.
struct Script {
    std::vector<std::string> calls;
    int infoResult = TK_SUCCESS;
    int listResult = TK_SUCCESS;
    int itemResult = TK_SUCCESS;
    uint32_t infoFlags = 0;
    COLORREF infoBackground = RGB(0x11, 0x22, 0x33);
    std::vector<uint32_t> states;  // reported in turn; then the process call fails
    // Returned together with the state, so a step can report a painting state and fail at the same
    // time.
    int processResult = TK_SUCCESS;
    HPALETTE palette = nullptr;
    // What the paints saw.
    std::vector<HGDIOBJ> paintedPalettes;
    RECT destination{};
    bool listGotInfo = false;
    // Index of the next entry of states to report.
    size_t processed = 0;
};
// The fakes are plain functions with no access to the fixture, so they reach its script and the
// real binding through these two pointers. SetUp sets them before any fake can run.
Script *script = nullptr;
const ToolkitBinding *real = nullptr;

void note(const std::string &call) { script->calls.push_back(call); }

// Accepts only a call with flags 0 and options whose size field is already filled in. The
// information is written even when the scripted result is a failure, so a caller that ignored the
// result would go on with believable values.
int fakeReadInfo(const unsigned short *, struct_file_information *info, uint32_t size,
                 uint32_t flags, struct_load_options *options) {
    note("readFileInfo");
    EXPECT_EQ(size, 1176u);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(options && options->uStructSize == 44u);
    info->Flags = script->infoFlags;
    info->BackgroundColor = script->infoBackground;
    return script->infoResult;
}
int fakeLoadFrameList(const unsigned short *, HBITMAPLIST *list, int32_t depth, int32_t order,
                      struct_load_options *options, struct_file_information *info) {
    note("loadFrameList");
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(options, nullptr);
    // Tells the two callers apart: AniLoadFile passes the file information on, while PlayAnimate
    // passes none.
    script->listGotInfo = info != nullptr;
    // On failure the caller's variable is left as it was, so a caller has to rely on the result
    // and not on the handle.
    if (script->listResult == TK_SUCCESS) *list = kList;
    return script->listResult;
}
// Describes a frame of 6 x 4 at 32 bits. fakePalette, fakeCreate and fakeCopy look for these
// values again, which proves that the canvas is made from this frame.
int fakeItem(HBITMAPLIST list, uint32_t index, struct_TK_Bitmap *bitmap, uint32_t size) {
    note("getFrameListItem");
    EXPECT_EQ(list, kList);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(size, 164u);
    bitmap->Width = 6, bitmap->Height = 4, bitmap->BitsPerPixel = 32;
    bitmap->Order = TK_ORDER_RGB, bitmap->ViewPerspective = TK_BOTTOM_LEFT;
    return script->itemResult;
}
// The width of 6 is known only after getFrameListItem, so the palette must be made from the frame
// and not before it is fetched.
HPALETTE fakePalette(HDC dc, struct_TK_Bitmap *frame) {
    note("makePaintPalette");
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(frame->Width, 6);
    return script->palette;
}
int fakeCreate(struct_TK_Bitmap *bitmap, uint32_t size, uint32_t kind, int32_t width,
               int32_t height, int32_t bits, int32_t order, const RGBQUAD *palette, int32_t view,
               const void *data, uint32_t dataSize) {
    note("createBitmap");
    EXPECT_EQ(size, 164u);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(order, TK_ORDER_RGB);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(view, TK_BOTTOM_LEFT);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(dataSize, 0u);
    // A real canvas, so that the object frees a real bitmap.
    return real->createBitmap(bitmap, size, kind, width, height, bits, order, palette, view, data,
                              dataSize);
}
// Copies nothing; it only checks that the source is the frame.
int fakeCopy(struct_TK_Bitmap *, struct_TK_Bitmap *source) {
    note("bitmapCopy");
    EXPECT_EQ(source->Width, 6);
    return TK_SUCCESS;
}
int fakeCreatePlayback(HPLAYBACK *playback, struct_TK_Bitmap *, HBITMAPLIST list, uint32_t flags) {
    note("createPlayback");
    EXPECT_EQ(list, kList);
    EXPECT_EQ(flags, 0u);
    *playback = kPlayback;
    return TK_SUCCESS;
}
int fakeProcess(HPLAYBACK playback, uint32_t *state) {
    note("processPlayback");
    EXPECT_EQ(playback, kPlayback);
    // A script that has run out ends the loop with a failure, so a test without an end state
    // cannot hang. With states {1}, the first call reports 1 and the second fails.
    if (script->processed >= script->states.size()) return TK_FAILURE;
    *state = script->states[script->processed++];
    // The state has been written by now even if the result is a failure, so the caller must check
    // the result first.
    return script->processResult;
}
int fakeUpdate(HPLAYBACK, RECT *rect, uint32_t clear) {
    note("getPlaybackUpdateRect");
    EXPECT_EQ(clear, 1u);
    *rect = kUpdate;
    return TK_SUCCESS;
}
// The update rectangle has to arrive as the clip of the source, with no source rectangle and no
// clip on the destination.
int fakePaint(HDC dc, struct_TK_Bitmap *, const RECT *source, const RECT *sourceClip,
              const RECT *destination, const RECT *destinationClip, DWORD rop) {
    note("paintBitmap");
    EXPECT_EQ(source, nullptr);
    EXPECT_TRUE(sourceClip && sourceClip->left == 1 && sourceClip->top == 2 &&
                sourceClip->right == 3 && sourceClip->bottom == 4);
    EXPECT_EQ(destinationClip, nullptr);
    EXPECT_EQ(rop, SRCCOPY);
    if (destination) script->destination = *destination;
    // The palette is read during the paint, because the caller may select the old one again as
    // soon as it is done.
    script->paintedPalettes.push_back(GetCurrentObject(dc, OBJ_PAL));
    return TK_SUCCESS;
}
int fakeCancel(HPLAYBACK) {
    note("cancelPlaybackWait");
    return TK_SUCCESS;
}
int fakeEnd(HPLAYBACK, uint32_t mode) {
    // The mode becomes part of the name, so a check for endPlayback(0) also checks the argument.
    note("endPlayback(" + std::to_string(mode) + ")");
    return TK_SUCCESS;
}
int fakeDestroyPlayback(HPLAYBACK playback, HBITMAPLIST *list) {
    note("destroyPlayback");
    EXPECT_EQ(playback, kPlayback);
    // The list is not asked back from the playback; the object destroys it separately through
    // destroyFrameList.
    EXPECT_EQ(list, nullptr);
    return TK_SUCCESS;
}
int fakeDestroyList(HBITMAPLIST list) {
    note("destroyFrameList");
    EXPECT_EQ(list, kList);
    return TK_SUCCESS;
}

using testsupport::Calls;
using testsupport::countOf;
using testsupport::inOrder;

// The calls of a play up to the point where the loop begins. There is no readFileInfo among them,
// unlike in AniLoadFile.
const Calls kPlayStart = {"loadFrameList", "getFrameListItem", "makePaintPalette",
                          "createBitmap",  "bitmapCopy",       "createPlayback"};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Puts the fakes into the toolkit table for each test, so a test sets state, calls the image and
// then reads state.calls. Entries that are not replaced, such as freeBitmap and hasBitmap, stay as
// the table has them.
class AnimationRules : public ::testing::Test {
protected:
    void SetUp() override {
        script = &state;
        // Taken from the binding so that fakeCreate can pass its call on to the real createBitmap.
        real = &binding.real();
        ToolkitBinding &t = binding.table();
        t.readFileInfo = &fakeReadInfo;
        t.loadFrameList = &fakeLoadFrameList;
        t.getFrameListItem = &fakeItem;
        t.makePaintPalette = &fakePalette;
        t.createBitmap = &fakeCreate;
        t.bitmapCopy = &fakeCopy;
        t.createPlayback = &fakeCreatePlayback;
        t.processPlayback = &fakeProcess;
        t.getPlaybackUpdateRect = &fakeUpdate;
        t.paintBitmap = &fakePaint;
        t.cancelPlaybackWait = &fakeCancel;
        t.endPlayback = &fakeEnd;
        t.destroyPlayback = &fakeDestroyPlayback;
        t.destroyFrameList = &fakeDestroyList;
        // The client area of 20 x 10 has room for the rectangle that play() uses.
        window = CreateClientWindow(20, 10, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        // state is about to go, so the pointer must not outlive it.
        script = nullptr;
    }

    // The left edge 2 and the bottom edge 9 are looked for again in the recorded destination.
    void play() { image.PlayAnimate(path.get(), window, CRect(2, 3, 14, 9)); }
    int aniLoad() {
        HDC dc = GetDC(nullptr);
        // The result is kept so that the device context can be released before returning.
        const int result = image.AniLoadFile(dc, path.get());
        ReleaseDC(nullptr, dc);
        return result;
    }

    Script state;
    // No such file is needed, since the fakes never open it.
    WideString path{"/any/anim.gif"};
    HWND window = nullptr;
    // The image outlives the doubles: it is emptied by the real toolkit.
    extImage image;
    ScopedToolkitBinding binding;
};

TEST_F(AnimationRules, EachStateLeadsToItsCalls) {
    const Calls paint = {"getPlaybackUpdateRect", "paintBitmap"};
    const Calls none = {};
    const Calls end = {"processPlayback", "endPlayback(0)", "destroyPlayback", "destroyFrameList"};
    // States 0 to 9 and 11. Only 1 and 4 paint and only 5 cancels the wait; the others make no
    // call of their own and let the loop go on. TK_PLAYBACK_END has a test of its own below.
    const struct {
        uint32_t state;
        Calls calls;
    } cases[] = {
        {0, none}, {1, paint}, {2, none}, {3, none}, {4, paint}, {5, {"cancelPlaybackWait"}},
        {6, none}, {7, none},  {8, none}, {9, none}, {11, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        state = Script{};
        // The end state follows each case, so exactly two process calls are expected: one for the
        // case and one that ends the loop.
        state.states = {c.state, TK_PLAYBACK_END};
        play();
        EXPECT_TRUE(inOrder(state.calls, concat({kPlayStart, {"processPlayback"}, c.calls, end})));
        // The state's own calls, once; the loop stops at the end state.
        for (const char *call : {"getPlaybackUpdateRect", "paintBitmap", "cancelPlaybackWait"})
            EXPECT_EQ(countOf(state.calls, call), countOf(c.calls, call)) << call;
        EXPECT_EQ(countOf(state.calls, "processPlayback"), 2u);
    }
}

// The end state is checked before anything is drawn, so a playback that ends at once makes one
// process call and no paint.
TEST_F(AnimationRules, AFirstStateOfTenPaintsNothingAndEnds) {
    state.states = {TK_PLAYBACK_END};
    play();
    EXPECT_TRUE(inOrder(state.calls, concat({kPlayStart,
                                             {"processPlayback", "endPlayback(0)",
                                              "destroyPlayback", "destroyFrameList"}})));
    EXPECT_EQ(countOf(state.calls, "processPlayback"), 1u);
    EXPECT_EQ(countOf(state.calls, "paintBitmap"), 0u);
    EXPECT_FALSE(state.listGotInfo);
}

TEST_F(AnimationRules, EveryStepPaintsTheCanvasOntoTheCallersRectangleWithThePalette) {
    LOGPALETTE entries{0x300, 1, {{1, 2, 3, 0}}};
    state.palette = CreatePalette(&entries);
    ASSERT_NE(state.palette, nullptr);
    // Two states that paint, so the palette must be selected for the second paint as well as for
    // the first.
    state.states = {TK_PLAYBACK_POST_CLEAR, TK_PLAYBACK_POST_RENDER, TK_PLAYBACK_END};
    play();
    ASSERT_EQ(state.paintedPalettes.size(), 2u);
    for (HGDIOBJ selected : state.paintedPalettes) EXPECT_EQ(selected, state.palette);
    EXPECT_EQ(state.destination.left, 2);
    EXPECT_EQ(state.destination.bottom, 9);
    // The object keeps the palette handle after playing has ended.
    EXPECT_EQ(image.palette, state.palette);

    // Without a palette nothing is selected: the window's own stays.
    const HPALETTE ours = state.palette;
    state = Script{};
    state.states = {TK_PLAYBACK_POST_RENDER, TK_PLAYBACK_END};
    play();
    ASSERT_EQ(state.paintedPalettes.size(), 1u);
    EXPECT_NE(state.paintedPalettes[0], ours);
    EXPECT_EQ(image.palette, nullptr);
}

TEST_F(AnimationRules, FailuresEndThePlaybackAndReleaseWhatWasMade) {
    // A process step that fails ends the loop at once.
    state.states = {TK_PLAYBACK_POST_RENDER};
    state.processResult = TK_FAILURE;
    play();
    EXPECT_TRUE(
        inOrder(state.calls,
                concat({kPlayStart, {"processPlayback", "destroyPlayback", "destroyFrameList"}})));
    EXPECT_EQ(countOf(state.calls, "processPlayback"), 1u);
    EXPECT_EQ(countOf(state.calls, "paintBitmap"), 0u);
    EXPECT_EQ(countOf(state.calls, "destroyPlayback"), 1u);
    EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 1u);

    // A file that gives no frame list: nothing else happens.
    state = Script{};
    // No list was made, so there is none to destroy either.
    state.listResult = TK_ERR_FILE_CORRUPT;
    play();
    EXPECT_EQ(countOf(state.calls, "loadFrameList"), 1u);
    for (const char *call :
         {"getFrameListItem", "createBitmap", "createPlayback", "paintBitmap", "destroyFrameList"})
        EXPECT_EQ(countOf(state.calls, call), 0u) << call;

    // No first frame: the list goes, nothing is drawn.
    state = Script{};
    // By now the list exists and has to be destroyed exactly once, although no canvas or playback
    // was made.
    state.itemResult = TK_ERR_NO_BITMAP;
    play();
    EXPECT_TRUE(inOrder(state.calls, {"loadFrameList", "getFrameListItem", "destroyFrameList"}));
    EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 1u);
    for (const char *call : {"createBitmap", "createPlayback", "paintBitmap"})
        EXPECT_EQ(countOf(state.calls, call), 0u) << call;
}

TEST_F(AnimationRules, PlayingAnEmptyObjectLeavesItEmptyWithTheCanvas) {
    state.states = {TK_PLAYBACK_END};
    // The background is on offer, but PlayAnimate never reads the file information, so the canvas
    // keeps 0.
    state.infoFlags = TK_INFO_BACKGROUND;
    play();
    // The marker stays 0 although the object now has a canvas 6 wide: playing does not make an
    // empty object count as loaded.
    EXPECT_EQ(image.GetMagicNumber(), 0);
    EXPECT_EQ(image.bitmap.Width, 6);
    EXPECT_EQ(image.bitmap.BackgroundColor, 0u);  // no file information, no background
    EXPECT_EQ(image.bitmapList, 0u);
    // The canvas is a real bitmap from fakeCreate, and the test frees it itself.
    toolkit().freeBitmap(&image.bitmap);
}

TEST_F(AnimationRules, AniLoadFileStepsAndTheFilesBackgroundColour) {
    // The fake supplies the same colour both times, so only the flag decides whether it reaches
    // the bitmap. The second round reuses the object that AniDelete emptied in the first.
    for (uint32_t flags : {uint32_t(TK_INFO_BACKGROUND), 0u}) {
        SCOPED_TRACE(flags);
        state = Script{};
        state.infoFlags = flags;
        EXPECT_EQ(aniLoad(), 0);
        EXPECT_TRUE(inOrder(state.calls, {"readFileInfo", "loadFrameList", "getFrameListItem",
                                          "makePaintPalette", "createBitmap", "bitmapCopy"}));
        // The list is kept for playing, not played nor destroyed.
        EXPECT_EQ(countOf(state.calls, "createPlayback"), 0u);
        EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 0u);
        EXPECT_TRUE(state.listGotInfo);
        EXPECT_EQ(image.GetMagicNumber(), kMarker);
        EXPECT_EQ(image.bitmapList, kList);
        EXPECT_EQ(image.bitmap.BackgroundColor, flags ? state.infoBackground : 0u);
        // Clears the record of the load, so the count below belongs to AniDelete alone.
        state.calls.clear();
        image.AniDelete();
        EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 1u);
    }
}

TEST_F(AnimationRules, NothingIsDestroyedTwice) {
    ASSERT_EQ(aniLoad(), 0);
    state.calls.clear();
    EXPECT_EQ(image.AniDelete(), 0);
    // The second call finds no list and still gives 0.
    EXPECT_EQ(image.AniDelete(), 0);
    EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 1u);

    // A list held goes once, before the new one is stored; the played list
    // goes at the end, and deleting afterwards destroys nothing.
    ASSERT_EQ(aniLoad(), 0);
    state.calls.clear();
    state.states = {TK_PLAYBACK_END};
    // The order expected is: load the new list, destroy the old one, play, destroy the new one.
    // That makes two destroys, and neither AniDelete nor Delete may add a third.
    play();
    image.AniDelete();
    image.Delete();
    EXPECT_TRUE(inOrder(state.calls, concat({{"loadFrameList", "destroyFrameList"},
                                             Calls(kPlayStart.begin() + 1, kPlayStart.end()),
                                             {"processPlayback", "endPlayback(0)",
                                              "destroyPlayback", "destroyFrameList"}})));
    EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 2u);
    EXPECT_EQ(countOf(state.calls, "destroyPlayback"), 1u);
}

// AniLoadFile returns the code of the step that failed and leaves neither a list nor a bitmap in
// the object.
TEST_F(AnimationRules, AnUnreadableFileLeavesTheObjectEmpty) {
    // Each failing step ends the load: what comes after it is not called,
    // and a list that was made is destroyed.
    const struct {
        const char *name;
        int info, list, item;
        Calls made, notMade;
    } cases[] = {
        {"information",
         TK_ERR_FILE_OPEN,
         TK_SUCCESS,
         TK_SUCCESS,
         {"readFileInfo"},
         {"loadFrameList", "destroyFrameList"}},
        {"frame list",
         TK_SUCCESS,
         TK_ERR_FILE_CORRUPT,
         TK_SUCCESS,
         {"readFileInfo", "loadFrameList"},
         {"getFrameListItem", "destroyFrameList"}},
        {"first frame",
         TK_SUCCESS,
         TK_SUCCESS,
         TK_ERR_NO_BITMAP,
         {"readFileInfo", "loadFrameList", "getFrameListItem", "destroyFrameList"},
         {"createBitmap", "bitmapCopy"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state = Script{};
        state.infoResult = c.info, state.listResult = c.list, state.itemResult = c.item;
        // The first step that fails decides the result, because the later ones are not reached.
        // Where only the list fails, the expected code is TK_ERR_FILE_CORRUPT.
        const int failure = c.info != TK_SUCCESS ? c.info : c.list != TK_SUCCESS ? c.list : c.item;
        EXPECT_EQ(aniLoad(), failure);
        EXPECT_TRUE(inOrder(state.calls, c.made));
        for (const std::string &call : c.notMade) EXPECT_EQ(countOf(state.calls, call), 0u) << call;
        EXPECT_LE(countOf(state.calls, "destroyFrameList"), 1u);
        // As in the other checks, 1 means that the object is empty.
        EXPECT_EQ(image.IsValid(), 1);
        EXPECT_EQ(image.bitmapList, 0u);
        EXPECT_FALSE(toolkit().hasBitmap(&image.bitmap));
    }
}

TEST_F(AnimationRules, AniDeleteWithoutTheMarkerDestroysNothing) {
    // The handle is set directly, without a load, so the object has a list but no marker.
    // AniDelete goes by the marker and leaves the list alone.
    image.bitmapList = kList;
    EXPECT_EQ(image.AniDelete(), 0);
    EXPECT_EQ(countOf(state.calls, "destroyFrameList"), 0u);
    // Taken out again because the image is destroyed after the real toolkit is back, which knows
    // no list with this made-up handle.
    image.bitmapList = 0;
}

}  // namespace
