// The playback object on a real canvas: its states, the canvas after each
// frame for every disposal and for transparency, the update rectangles, the
// delays it sleeps out, cancel-wait, the end-state call and destroying.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gif_builder.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using tktest::GifFrameLayout;
using tktest::GifLayout;
using Clock = std::chrono::steady_clock;

// Written as 0xRRGGBB, the form at() returns, and used both as the GIF's colour table and as
// expected values.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// One colour in two forms: the COLORREF goes into the canvas header, and the 0xRRGGBB value below
// is what at() gives for it (10, 20, 30 is 0A, 14, 1E).
constexpr COLORREF kBackground = RGB(10, 20, 30);
constexpr uint32_t kBackgroundRgb = 0x0A141E;

// Makes a frame with every pixel at one index of the table in screen(): 0 red, 1 green, 2 blue, 3
// white. Tests then change the disposal, delay, input flag or single pixels of the result.
GifFrameLayout solid(int left, int top, int width, int height, int index) {
    GifFrameLayout f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.controlBlock = true;
    f.delay = 2;  // 20 ms, the shortest delay a playback keeps
    f.indices.assign(size_t(width * height), uint8_t(index));
    return f;
}

// Puts the frames on a 4 x 4 screen with a shared table of four colours. Frames may be smaller
// than the screen, which is how the tests leave parts uncovered.
GifLayout screen(std::vector<GifFrameLayout> frames) {
    GifLayout gif;
    gif.width = 4, gif.height = 4;
    gif.globalColours = {kRed, kGreen, kBlue, kWhite};
    gif.frames = std::move(frames);
    return gif;
}

// Taken from the steady clock, so setting the system time cannot disturb it. The cast drops the
// fraction: 29.9 ms counts as 29.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Holds one frame list, one canvas and one playback that draws the list onto the canvas. start()
// makes them in that order, step() and stepTo() advance the playback, and at() and update() look
// at the result. TearDown() releases them, and tests that loop over cases also call it by hand.
class Playback : public ::testing::Test {
protected:
    void TearDown() override {
        // The playback goes first because it uses the other two. With a null list pointer it
        // leaves the list to the next call. A handle of zero is skipped, so a test that destroys
        // something itself has to zero the field.
        if (playback) toolkit().destroyPlayback(playback, nullptr);
        if (list) toolkit().destroyFrameList(list);
        toolkit().freeBitmap(&canvas);
    }

    // Loads the GIF and makes a canvas of its first frame and a playback.
    void start(const GifLayout &gif, int32_t canvasBits = 32) {
        const std::string path = dir.file("anim.gif");
        testsupport::writeFile(path, tktest::buildGif(gif));
        ASSERT_EQ(toolkit().loadFrameList(WideString(path).get(), &list, 0, TK_ORDER_BGR, nullptr,
                                          nullptr),
                  TK_SUCCESS);
        // Only the item's width and height are used, to size the canvas.
        struct_TK_Bitmap first{};
        ASSERT_EQ(toolkit().getFrameListItem(list, 0, &first, sizeof(first)), TK_SUCCESS);
        ASSERT_EQ(
            toolkit().createBitmap(&canvas, sizeof(canvas), 1, first.Width, first.Height,
                                   canvasBits, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
            TK_SUCCESS);
        // The colour that uncovered, cleared and disposed areas are expected to show.
        canvas.BackgroundColor = kBackground;
        ASSERT_EQ(toolkit().createPlayback(&playback, &canvas, list, 0), TK_SUCCESS);
    }

    uint32_t step() {
        // A start value outside the expected states, so a call that writes nothing is not mistaken
        // for one. The check is an EXPECT because a fatal assertion cannot be used in a function
        // that returns a value.
        uint32_t state = 0xFFFF;
        EXPECT_EQ(toolkit().processPlayback(playback, &state), TK_SUCCESS);
        return state;
    }
    // Processes until the state is `wanted` (at most `limit` steps).
    void stepTo(uint32_t wanted, int limit = 40) {
        // Steps before it compares, so asking twice for the same state moves on to its next
        // occurrence. The tests go from frame to frame this way.
        for (int i = 0; i < limit; ++i)
            if (step() == wanted) return;
        // Ends only this helper; the calling test carries on with its next check.
        FAIL() << "state " << wanted << " never came";
    }
    uint32_t at(int x, int y) const {
        uint32_t argb = 0;
        // Alpha is dropped, so canvases of 24 and 32 bits compare alike. The value for a failed
        // read has a non-zero top byte and so cannot equal any 0xRRGGBB colour.
        return tk_get_pixel(&canvas, x, y, &argb) ? argb & 0xFFFFFF : 0xDEADBEEF;
    }
    // Clears the pending rectangle by default, so each check sees only what changed since the one
    // before. The -1 edges show up if the call succeeds without writing.
    RECT update(uint32_t clear = 1) {
        RECT rect{-1, -1, -1, -1};
        EXPECT_EQ(toolkit().getPlaybackUpdateRect(playback, &rect, clear), TK_SUCCESS);
        return rect;
    }

    bool isEmptyUpdate() {
        // This read clears the pending update too.
        const RECT rect = update();
        return rect.right <= rect.left || rect.bottom <= rect.top;
    }

    testsupport::ScratchDir dir;
    HBITMAPLIST list = 0;
    HPLAYBACK playback = 0;
    struct_TK_Bitmap canvas{};
};

// RECT has no comparison operator of its own.
bool sameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Playback, StatesComeInOrderOneAStep) {
    GifFrameLayout waits = solid(0, 0, 4, 4, 1);
    // Nothing cancels this wait, so it has to end by itself when the frame's 20 ms are over.
    waits.userInput = true;
    ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0), waits, solid(0, 0, 4, 4, 2)})));
    std::vector<uint32_t> states;
    for (int i = 0; i < 24; ++i) states.push_back(step());
    // 0 and 1 come once, before the first frame. Each frame then runs through 2, 3, 4, 6, 7; the
    // frame that waits for input has a 5 in between. 8 and 9 lead to the next frame, while the
    // last one goes to 10, which repeats however often the playback is stepped.
    const std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 6, 7, 8, 9, 2, 3,  4,
                                            5, 6, 7, 8, 9, 2, 3, 4, 6, 7, 10, 10};
    EXPECT_EQ(states, expected);
}

TEST_F(Playback, CanvasAfterEachFrameForEveryDisposal) {
    // Frame 0 fills the screen red, frame 1 puts a blue 2 x 2 square at
    // (1, 1) with the disposal of the case, frame 2 a green pixel at (0, 0).
    struct Case {
        int disposal;  // as the file stores it
        uint32_t squareAfter;
    };
    // Disposals 0 and 1 leave the square, 2 puts the background in its place, and 3 brings back
    // the red that was there before it.
    const Case cases[] = {{0, kBlue}, {1, kBlue}, {2, kBackgroundRgb}, {3, kRed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disposal);
        GifFrameLayout square = solid(1, 1, 2, 2, 2);
        square.disposal = c.disposal;
        ASSERT_NO_FATAL_FAILURE(
            start(screen({solid(0, 0, 4, 4, 0), square, solid(0, 0, 1, 1, 1)})));

        // The canvas has been cleared but no frame drawn, so all of it shows the background and
        // all of it is due for an update.
        stepTo(TK_PLAYBACK_POST_CLEAR);
        EXPECT_EQ(at(3, 3), kBackgroundRgb);
        EXPECT_TRUE(sameRect(update(), RECT{0, 0, 4, 4}));
        stepTo(TK_PLAYBACK_POST_RENDER);
        EXPECT_EQ(at(1, 1), kRed);
        EXPECT_TRUE(sameRect(update(), RECT{0, 0, 4, 4}));
        // The second arrival at this state, so frame 1 has been drawn. Its disposal is not visible
        // yet; that comes with the next frame.
        stepTo(TK_PLAYBACK_POST_RENDER);
        EXPECT_EQ(at(2, 2), kBlue);
        EXPECT_EQ(at(0, 0), kRed);
        // Only the 2 x 2 square changed: columns and rows 1..2, with exclusive right and bottom
        // edges.
        EXPECT_TRUE(sameRect(update(), RECT{1, 1, 3, 3}));
        stepTo(TK_PLAYBACK_POST_RENDER);
        EXPECT_EQ(at(0, 0), kGreen);
        EXPECT_EQ(at(1, 1), c.squareAfter);
        EXPECT_EQ(at(2, 2), c.squareAfter);
        // Outside the square, so no disposal may alter it.
        EXPECT_EQ(at(3, 3), kRed);
        // The disposed square is painted together with the new frame.
        const bool disposed = c.disposal >= 2;
        // The square's {1, 1, 3, 3} joined with the new pixel's {0, 0, 1, 1} gives {0, 0, 3, 3}.
        // Without a disposal only the pixel counts.
        EXPECT_TRUE(sameRect(update(), disposed ? RECT{0, 0, 3, 3} : RECT{0, 0, 1, 1}));
        stepTo(TK_PLAYBACK_END);
        // Releases this case's objects before start() overwrites the fields. Zeroing them
        // afterwards keeps the fixture's own TearDown from destroying them again.
        TearDown();
        playback = 0, list = 0, canvas = {};
    }
}

TEST_F(Playback, TransparentPixelsShowWhatIsUnderThem) {
    // The first frame leaves the screen's bottom row uncovered; the second
    // is white with a transparent blue column. On canvases of 32 and 24 bits.
    GifFrameLayout top = solid(0, 0, 4, 3, 0);
    GifFrameLayout holes = solid(0, 0, 4, 4, 3);
    holes.transparentIndex = 2;
    // Column 1 of each row gets the transparent index, a one-pixel hole from top to bottom.
    for (int y = 0; y < 4; ++y) holes.indices[size_t(y * 4 + 1)] = 2;
    for (int32_t bits : {32, 24}) {
        SCOPED_TRACE(bits);
        ASSERT_NO_FATAL_FAILURE(start(screen({top, holes}), bits));
        stepTo(TK_PLAYBACK_POST_RENDER);
        EXPECT_EQ(at(0, 0), kRed);
        // Row 3 is below the 4 x 3 frame but must exist on the canvas, so the list item has to
        // have the screen's height, not the frame's.
        EXPECT_EQ(at(0, 3), kBackgroundRgb);
        stepTo(TK_PLAYBACK_POST_RENDER);
        EXPECT_EQ(at(0, 0), kWhite);
        EXPECT_EQ(at(1, 0), kRed);            // through the hole: the first frame
        EXPECT_EQ(at(1, 3), kBackgroundRgb);  // through the hole: the background
        EXPECT_EQ(at(2, 3), kWhite);
        TearDown();
        playback = 0, list = 0, canvas = {};
    }
}

TEST_F(Playback, DelaysAreSleptOutInTheProcessCall) {
    // 30 ms, 0 ms (counts as 100 ms) and 10 ms (counts as 100 ms).
    GifFrameLayout first = solid(0, 0, 4, 4, 0), second = solid(0, 0, 4, 4, 1),
                   third = solid(0, 0, 4, 4, 2);
    // Delays are in hundredths of a second. Together with the 20 ms frames of the other tests this
    // fixes the rule: 2 and above are kept, while 0 and 1 become 100 ms.
    first.delay = 3, second.delay = 0, third.delay = 1;
    ASSERT_NO_FATAL_FAILURE(start(screen({first, second, third})));
    const long long expected[] = {30, 100, 100};
    const Clock::time_point playing = Clock::now();
    for (long long delay : expected) {
        // This state is reported before the sleep, so the clock starts here and the next call is
        // the one that sleeps.
        stepTo(TK_PLAYBACK_WAIT_DELAY);
        const Clock::time_point waiting = Clock::now();
        EXPECT_EQ(step(), uint32_t(TK_PLAYBACK_DELAY_OVER));
        const long long slept = millisecondsSince(waiting);
        // Two milliseconds of slack below cover timer steps and the dropped fraction; the wide
        // margin above covers a busy machine.
        EXPECT_GE(slept, delay - 2);
        EXPECT_LE(slept, delay + 250);
    }
    EXPECT_EQ(step(), uint32_t(TK_PLAYBACK_END));
    // 30 + 100 + 100 ms less the same slack of 2, measured over the whole playback.
    EXPECT_GE(millisecondsSince(playing), 228);
}

TEST_F(Playback, CancelWaitEndsTheWaitAtOnce) {
    GifFrameLayout slow = solid(0, 0, 4, 4, 0);
    slow.delay = 1000;  // ten seconds
    GifFrameLayout waits = slow;
    waits.userInput = true;
    ASSERT_NO_FATAL_FAILURE(start(screen({slow, waits})));

    // From another thread, during the sleep.
    stepTo(TK_PLAYBACK_WAIT_DELAY);
    const Clock::time_point sleeping = Clock::now();
    // The 50 ms give the main thread time to enter the sleeping call, so the cancel arrives while
    // it waits.
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        toolkit().cancelPlaybackWait(playback);
    });
    EXPECT_EQ(step(), uint32_t(TK_PLAYBACK_DELAY_OVER));
    // A thread has to be joined before its object goes out of scope, or the program terminates;
    // hence no fatal assertion between its start and this point.
    canceller.join();
    // Half the ten-second delay: far below a wait slept out in full, yet generous to a slow
    // machine.
    EXPECT_LT(millisecondsSince(sleeping), 5000);

    // A frame that waits for input ends on the input: the cancel-wait call
    // made when the wait is reported.
    stepTo(TK_PLAYBACK_WAIT_INPUT);
    // Here the cancel comes between two process calls, not during one, and still has to end the
    // ten-second wait that follows.
    EXPECT_EQ(toolkit().cancelPlaybackWait(playback), TK_SUCCESS);
    const Clock::time_point waiting = Clock::now();
    stepTo(TK_PLAYBACK_END);
    EXPECT_LT(millisecondsSince(waiting), 5000);
}

TEST_F(Playback, DestroyWakesAProcessCallSleepingOnAnotherThread) {
    GifFrameLayout slow = solid(0, 0, 4, 4, 0);
    slow.delay = 1000;
    ASSERT_NO_FATAL_FAILURE(start(screen({slow, slow})));
    stepTo(TK_PLAYBACK_WAIT_DELAY);
    const Clock::time_point sleeping = Clock::now();
    // The thread does not check its result, since the test only requires the call to return soon
    // once the playback is gone.
    std::thread sleeper([this] {
        uint32_t state = 0;
        toolkit().processPlayback(playback, &state);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Given the address of the list handle, the call destroys the list as well and sets the handle
    // to 0, so TearDown has no list left to destroy.
    EXPECT_EQ(toolkit().destroyPlayback(playback, &list), TK_SUCCESS);
    sleeper.join();
    EXPECT_LT(millisecondsSince(sleeping), 5000);
    EXPECT_EQ(list, 0u);  // destroyed with the playback
    uint32_t state = 0;
    // The old handle value is kept up to here on purpose: later calls with it have to be refused
    // with an error code.
    EXPECT_EQ(toolkit().processPlayback(playback, &state), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().destroyPlayback(playback, nullptr), TK_ERR_INVALID_PARAM);
    playback = 0;
}

TEST_F(Playback, EndStateCallKeepsOrDisposesTheLastFrame) {
    for (uint32_t mode : {uint32_t(TK_PLAYBACK_END_KEEP), uint32_t(TK_PLAYBACK_END_DISPOSE)}) {
        SCOPED_TRACE(mode);
        GifFrameLayout last = solid(1, 1, 2, 2, 2);
        last.disposal = 2;
        ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0), last})));
        stepTo(TK_PLAYBACK_END);
        // At the end the last frame is still on the canvas; its disposal waits for the end-state
        // call.
        EXPECT_EQ(at(1, 1), kBlue);
        // Empties the pending update, so the check below sees only what the end-state call
        // changes.
        update();
        EXPECT_EQ(toolkit().endPlayback(playback, mode), TK_SUCCESS);
        EXPECT_EQ(at(1, 1), mode == TK_PLAYBACK_END_KEEP ? kBlue : kBackgroundRgb);
        // Keeping the frame changes nothing; disposing of it reports the area put back to the
        // background.
        EXPECT_EQ(isEmptyUpdate(), mode == TK_PLAYBACK_END_KEEP);
        EXPECT_EQ(step(), uint32_t(TK_PLAYBACK_END));
        TearDown();
        playback = 0, list = 0, canvas = {};
    }
}

TEST_F(Playback, EndStateCallStopsAPlaybackEarly) {
    ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0), solid(0, 0, 4, 4, 1)})));
    stepTo(TK_PLAYBACK_POST_RENDER);
    // Called after the first frame, so the second is never drawn and the canvas stays red.
    EXPECT_EQ(toolkit().endPlayback(playback, TK_PLAYBACK_END_KEEP), TK_SUCCESS);
    EXPECT_EQ(step(), uint32_t(TK_PLAYBACK_END));
    EXPECT_EQ(at(0, 0), kRed);
}

TEST_F(Playback, UpdateIsKeptUntilCleared) {
    ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0)})));
    stepTo(TK_PLAYBACK_POST_CLEAR);
    // A clear value of 0 reads the rectangle and leaves it pending, so the next read returns it
    // again. That read clears it, and the third finds an empty one.
    EXPECT_TRUE(sameRect(update(0), RECT{0, 0, 4, 4}));
    EXPECT_TRUE(sameRect(update(1), RECT{0, 0, 4, 4}));
    EXPECT_TRUE(sameRect(update(1), RECT{0, 0, 0, 0}));
    RECT rect;
    // Clear values other than 0 and 1 are refused.
    EXPECT_EQ(toolkit().getPlaybackUpdateRect(playback, &rect, 2), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().getPlaybackUpdateRect(playback, nullptr, 1), TK_ERR_INVALID_PARAM);
}

TEST_F(Playback, RefusalsAndPixelsThatAreGone) {
    ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0), solid(0, 0, 4, 4, 1)})));
    // Has to stay 0 through every refused creation.
    HPLAYBACK other = 0;
    struct_TK_Bitmap gray{};
    ASSERT_EQ(toolkit().createBitmap(&gray, sizeof(gray), 1, 4, 4, 8, TK_ORDER_GRAY, nullptr,
                                     TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    struct_TK_Bitmap empty{};
    struct Case {
        const char *name;
        struct_TK_Bitmap *canvas;
        HBITMAPLIST list;
        uint32_t flags;
        int status;
    };
    // Each case spoils one argument and keeps the others valid, so the status can be traced to
    // that argument.
    const Case cases[] = {
        {"8-bit canvas", &gray, list, 0, TK_ERR_INVALID_PARAM},
        {"canvas without pixels", &empty, list, 0, TK_ERR_NO_BITMAP},
        {"no canvas", nullptr, list, 0, TK_ERR_INVALID_PARAM},
        {"no such list", &canvas, 987654, 0, TK_ERR_INVALID_PARAM},
        {"flags", &canvas, list, 1, TK_ERR_INVALID_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit().createPlayback(&other, c.canvas, c.list, c.flags), c.status);
        EXPECT_EQ(other, 0u);
    }
    // This bitmap is local to the test, so TearDown does not free it.
    toolkit().freeBitmap(&gray);
    EXPECT_EQ(toolkit().endPlayback(playback, 2), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().cancelPlaybackWait(0), TK_ERR_INVALID_PARAM);

    // A canvas freed while playing: the step that draws fails, reports no
    // state, and fails again when tried again.
    stepTo(TK_PLAYBACK_POST_RENDER);
    stepTo(TK_PLAYBACK_PRE_RENDER);
    // Freeing through a copy releases the pixels while the header in `canvas`, whose address the
    // playback was given, keeps its old field values. The playback has to notice for itself that
    // the pixels are gone.
    struct_TK_Bitmap copy = canvas;
    toolkit().freeBitmap(&copy);
    // A marker that must survive both failing calls.
    uint32_t state = 77;
    EXPECT_EQ(toolkit().processPlayback(playback, &state), TK_ERR_NO_BITMAP);
    EXPECT_EQ(toolkit().processPlayback(playback, &state), TK_ERR_NO_BITMAP);
    EXPECT_EQ(state, 77u);
}

TEST_F(Playback, ADestroyedListFailsTheNextDrawingStep) {
    ASSERT_NO_FATAL_FAILURE(start(screen({solid(0, 0, 4, 4, 0)})));
    stepTo(TK_PLAYBACK_POST_CLEAR);
    ASSERT_EQ(toolkit().destroyFrameList(list), TK_SUCCESS);
    // Keeps TearDown from destroying the list a second time.
    list = 0;
    // This step draws nothing, so it still succeeds without the list; the failure comes with the
    // next one, which needs the frame.
    step();  // to pre-render
    uint32_t state = 0;
    EXPECT_EQ(toolkit().processPlayback(playback, &state), TK_ERR_NO_BITMAP);
}

}  // namespace
