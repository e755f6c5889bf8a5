// The media library's CGraph: movies and sound files written by another
// program, damaged and foreign files, positions, the plug-in module's
// absence, and copies that share the frame's bitmap.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "CGraph.h"
#include "media_plugin.h"
#include "media_test_util.h"
#include "memory_budget.h"
#include "test_support.h"
#include "win_kernel.h"

namespace {

using mediatest::moviePath;

// Drives CGraph through its public fields: a test sets a path and a position, asks for the media
// information, and reads the result code and the fields filled in. The first tests cover good,
// foreign and damaged files, frame positions, the memory budget and a plug-in module that cannot
// be used. The copy tests then follow ownership: the session and the frame holder are counted
// references that each copy shares, while the bitmap is a bare handle that lives as long as its
// last holder.
std::string utf8(const CStringT &text) {
    std::string out;
    Utf16ToUtf8(text.GetString(), out);
    return out;
}

// Sets both inputs on each call, so a graph that is read again keeps no position from the time
// before.
long readMedia(CGraph &graph, const std::string &path, double position = 0.0) {
    graph.mediaPath = CStringT(path.c_str());
    graph.framePosition = position;
    return graph.GetMediaInfo();
}

TEST(Graph, MoviesWrittenByAnotherProgramGiveTheirFirstFrame) {
    struct Case {
        const char *file;
        // Only the start of the reported name is compared, so a longer name that begins with this
        // one passes as well.
        const char *format;  // the first name of the container format
    };
    const Case cases[] = {
        {"quadrants_h264.mp4", "mov"},
        {"quadrants_mpeg4.3gp", "mov"},
        {"quadrants.mkv", "matroska"},
        {"media_cut.mp4", "mov"},  // the media data breaks off after the first frames
    };
    for (const Case &c : cases) {
        CGraph graph;
        ASSERT_EQ(readMedia(graph, moviePath(c.file)), MG_OK) << c.file;
        EXPECT_EQ(graph.mediaCode, MG_MEDIA_VIDEO) << c.file;
        EXPECT_EQ(graph.videoWidth, 64) << c.file;
        EXPECT_EQ(graph.videoHeight, 48) << c.file;
        EXPECT_EQ(graph.videoStreamCount, 1) << c.file;
        EXPECT_EQ(graph.audioStreamCount, 0) << c.file;
        EXPECT_EQ(graph.frameTimeMs, 0) << c.file;
        // The quotient is compared, so 10/1 and 20/2 would both do; the factor 1.0 keeps the
        // division from being done in integers.
        EXPECT_EQ(graph.frameRateNumerator * 1.0 / graph.frameRateDenominator, 10.0) << c.file;
        EXPECT_EQ(utf8(graph.formatName).rfind(c.format, 0), 0u) << c.file;
        // The cut movie is held to its first frame and stream data only, not to a length.
        if (std::string(c.file) != "media_cut.mp4") {
            EXPECT_NEAR(graph.durationMs, 2000, 100) << c.file;
        }
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels =
            mediatest::bitmapPixels(graph.frameBitmap, &width, &height);
        // Stops the test on a wrong size, before the quadrants are looked up in the pixels.
        ASSERT_EQ(pixels.size(), 64u * 48u) << c.file;
        ASSERT_EQ(width, 64);
        // Lossy coding shifts colours a little, so the middle of each quadrant is compared with a
        // tolerance.
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(mediatest::near(mediatest::quadrantMiddle(pixels, width, height, q),
                                        mediatest::kQuadrantColors[q], mediatest::kColorTolerance))
                << c.file << " quadrant " << q << std::hex << " "
                << mediatest::quadrantMiddle(pixels, width, height, q);
    }
}

// A sound file succeeds with MG_OK and still has no bitmap, so a caller must look at the media
// code or the handle and not at the result alone.
TEST(Graph, SoundWithoutVideoGivesNoPicture) {
    CGraph graph;
    ASSERT_EQ(readMedia(graph, moviePath("tone.wav")), MG_OK);
    EXPECT_EQ(graph.mediaCode, MG_MEDIA_AUDIO);
    EXPECT_EQ(graph.frameBitmap, nullptr);
    EXPECT_EQ(graph.frameHolder, nullptr);
    EXPECT_EQ(graph.audioSampleRate, 8000);
    EXPECT_EQ(graph.audioChannels, 1);
    EXPECT_EQ(graph.videoWidth, 0);
    EXPECT_NEAR(graph.durationMs, 1000, 10);
}

TEST(Graph, FilesThatAreNoMediaAreRefused) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("notes.mp4"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
    testsupport::writeFile(dir.file("empty.mp4"), {});
    // A 24-byte box comes first, filled up with zeros, then the header of a box that claims
    // 0xFFFFFFF0 bytes although the file ends after 36.
    testsupport::Bytes boxes = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    boxes.resize(24, 0);
    boxes.insert(boxes.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'm', 'o', 'o', 'v', 0, 0, 0, 1});
    testsupport::writeFile(dir.file("boxes.mp4"), boxes);
    struct Case {
        std::string path;
        long want;
    };
    // Three kinds of refusal: the path cannot be opened as a file, the contents are not accepted
    // as media, or the media is accepted but yields no frame.
    const Case cases[] = {
        {dir.file("missing.mp4"), MG_E_OPEN},
        {dir.path(), MG_E_OPEN},  // a folder
        {dir.file("notes.mp4"), MG_E_NOT_MEDIA},
        {dir.file("empty.mp4"), MG_E_NOT_MEDIA},
        {dir.file("boxes.mp4"), MG_E_NOT_MEDIA},       // a box larger than the file
        {moviePath("no_index.mp4"), MG_E_NOT_MEDIA},   // cut before its index
        {moviePath("playlist.m3u8"), MG_E_NOT_MEDIA},  // names another file
        {testsupport::dataPath("jpeg/valid/baseline_420.jpg"), MG_E_NOT_MEDIA},
        {moviePath("media_garbled.mp4"), MG_E_NO_FRAME},
    };
    // A new graph for each case, so the empty code and handle are those left by the failed read
    // itself.
    for (const Case &c : cases) {
        CGraph graph;
        EXPECT_EQ(readMedia(graph, c.path), c.want) << c.path;
        EXPECT_EQ(graph.mediaCode, MG_MEDIA_NONE) << c.path;
        EXPECT_EQ(graph.frameBitmap, nullptr) << c.path;
    }

    CGraph graph;
    EXPECT_EQ(graph.GetMediaInfo(), MG_E_OPEN);  // no path
    // 0xDC00 is the second half of a surrogate pair without its first, so the path has no valid
    // UTF-8 form. It is refused as an argument, not as a file that is missing.
    const unsigned short loneSurrogate[] = {u'a', 0xDC00, u'.', u'm', u'p', u'4', 0};
    graph.mediaPath = loneSurrogate;
    EXPECT_EQ(graph.GetMediaInfo(), MG_E_INVALID_ARG);
    // The movie is a good one, so the position alone causes the refusal. A position past the end
    // is no error, as the test of frame positions shows.
    for (double position : {-1.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4"), position), MG_E_INVALID_ARG);
}

// Cut and overwritten copies of every test movie: each gives a result, and
// a picture only when it says so.
TEST(Graph, DamagedMoviesGiveAResultAndNeverCrash) {
    testsupport::ScratchDir dir;
    // The sound file is among them, so a damaged copy may also succeed without a picture.
    const char *movies[] = {"quadrants_h264.mp4", "quadrants_mpeg4.3gp", "quadrants.mkv",
                            "tone.wav"};
    for (const char *movie : movies) {
        const testsupport::Bytes whole = testsupport::readFile(moviePath(movie));
        ASSERT_FALSE(whole.empty());
        // Variants 0 to 15 shorten the file and 16 to 47 overwrite a part of it.
        for (int variant = 0; variant < 48; ++variant) {
            testsupport::Bytes damaged = whole;
            if (variant < 16) {
                // Keeps variant sixteenths of the file: none of it for variant 0, half for 8,
                // fifteen sixteenths for 15.
                damaged.resize(whole.size() * size_t(variant) / 16);  // cut
            } else {
                // Sixteen bytes overwritten at a spot that moves through the file.
                const size_t at = whole.size() * size_t(variant - 16) / 32;
                // Variant 16 starts at the first byte and variant 32 at the middle. The values
                // depend on place and variant alone (variant 16 writes 16, then 53), so a failure
                // can be repeated; the second bound stops at the end of a short file.
                for (size_t i = at; i < at + 16 && i < damaged.size(); ++i)
                    damaged[i] = uint8_t(i * 37 + size_t(variant));
            }
            const std::string path = dir.file("damaged");
            testsupport::writeFile(path, damaged);
            // The file name is the same for each variant, and a graph keeps its open file for the
            // same path, so each variant needs a graph of its own.
            CGraph graph;
            const long result = readMedia(graph, path);
            // MG_OK is the highest result there is; failures are negative.
            EXPECT_LE(result, MG_OK) << movie << " variant " << variant;
            if (result == MG_OK && graph.mediaCode == MG_MEDIA_VIDEO) {
                // Asks the system whether the handle names a live bitmap, which a check against
                // null would not show.
                EXPECT_EQ(GetObjectType(graph.frameBitmap), DWORD(OBJ_BITMAP));
            } else {
                EXPECT_EQ(graph.frameBitmap, nullptr) << movie << " variant " << variant;
            }
            if (result < 0) {
                EXPECT_EQ(graph.mediaCode, MG_MEDIA_NONE);
            }
        }
    }
}

TEST(Graph, FramePositionPicksTheFrameShownThen) {
    // One graph serves all the cases, and their positions go back as well as forward, so the open
    // file must be able to return to earlier frames.
    CGraph graph;
    struct Case {
        double seconds;
        int wantMs;
    };
    // Ten frames a second over two seconds: the frame shown at a moment is
    // the last one to start at or before it; past the end, the last one.
    const Case cases[] = {{1.0, 1000}, {1.25, 1200}, {0.0, 0},     {100.0, 1900},
                          {0.55, 500}, {0.05, 0},    {1.999, 1900}};
    // With 100 ms a frame, 1.25 s falls in frame 12, which starts at 1200 ms, and 0.05 s is still
    // in frame 0. Of twenty frames the last starts at 1900 ms, which is the answer for 100 s.
    for (const Case &c : cases) {
        ASSERT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4"), c.seconds), MG_OK) << c.seconds;
        EXPECT_EQ(graph.frameTimeMs, c.wantMs) << c.seconds;
        EXPECT_NE(graph.frameBitmap, nullptr);
    }
    // The open file is reused for the same path and replaced for another.
    IUnknown *session = graph.mediaSession;
    ASSERT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4"), 0.5), MG_OK);
    // The pointer was copied without taking a reference and serves only for comparison.
    EXPECT_EQ(graph.mediaSession, session);
    ASSERT_EQ(readMedia(graph, moviePath("tone.wav")), MG_OK);
    EXPECT_EQ(graph.mediaCode, MG_MEDIA_AUDIO);
    // The frame of the movie read before must not stay behind when the same graph turns to a sound
    // file.
    EXPECT_EQ(graph.frameBitmap, nullptr);
}

TEST(Graph, AFrameOverTheMemoryBudgetIsRefusedBeforeItIsDecoded) {
    CGraph graph;
    // The picture has 64 by 48 pixels; at four bytes each that is 12288 bytes, three times this
    // limit.
    setMemoryBudgetLimitForTests(4096);
    resetMemoryBudgetPeakForTests();
    EXPECT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4")), MG_E_TOO_LARGE);
    // The peak was reset just before, so 0 shows that nothing was charged to the budget before the
    // refusal.
    EXPECT_EQ(memoryBudgetPeak(), 0u);
    const std::string text = movigraph_result_text(MG_E_TOO_LARGE);
    // The message names the limit in force, 4096 bytes, as 4 KiB.
    EXPECT_NE(text.find(", over the 4 KiB memory budget"), std::string::npos) << text;
    // Zero lifts the limit, as the next read shows. The limit is not part of the graph, so it has
    // to be put back for later tests too.
    setMemoryBudgetLimitForTests(0);
    EXPECT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4")), MG_OK);
    EXPECT_GT(memoryBudgetPeak(), 0u);
    EXPECT_EQ(memoryBudgetInUse(), 0u);  // the frame is the graph's now
}

TEST(Graph, AMissingPluginModuleIsAClearFailure) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("garbage.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    // Finds the file of the library that holds GetDC: a real shared library that loads but is no
    // media plug-in. dladdr returns 0 when it finds nothing.
    Dl_info platform{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&GetDC), &platform), 0);
    const std::string library = platform.dli_fname;
    // The last is a module, of another kind.
    const std::string display =
        library.substr(0, library.rfind('/')) + "/extimage/extimage_display_x11.so";
    for (const std::string &path :
         {dir.file("missing.so"), dir.file("garbage.so"), library, display}) {
        // Redirects the search for this round of the loop only; the read after the loop depends on
        // the path being restored.
        movigraph::ScopedMediaPluginPath elsewhere(path);
        std::string reason;
        EXPECT_EQ(movigraph::mediaPlugin(&reason), nullptr) << path;
        // Each kind of unusable module must come with a text that says why.
        EXPECT_FALSE(reason.empty()) << path;
        CGraph graph;
        EXPECT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4")), MG_E_PLUGIN) << path;
        EXPECT_EQ(graph.mediaCode, MG_MEDIA_NONE);
    }
    CGraph graph;
    // Also shows that the failed attempts are not remembered.
    EXPECT_EQ(readMedia(graph, moviePath("quadrants_h264.mp4")), MG_OK);  // found again
}

// A reference-counted object that only counts.
struct CountingObject final : IUnknown {
    HRESULT QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        // Clears the out pointer and refuses, as COM requires of an interface that is not
        // supported.
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++references); }
    // Does not delete at zero as COM objects usually do: the tests keep these objects on the stack
    // and read the count afterwards.
    ULONG Release() override { return ULONG(--references); }
    // The starting reference is the one a graph takes over when the address is written straight
    // into its field.
    int references = 1;
};

TEST(GraphCopy, NullPointersStayNullAndValuesAreCopied) {
    CGraph source;
    source.mediaPath = CStringT("/movies/holiday.3gp");
    source.formatName = CStringT("mov");
    source.videoWidth = 320;
    source.mediaCode = 1;
    // An invented value that is only compared. With no frame holder beside it, the graphs here
    // have no counted owner for it.
    source.frameBitmap = reinterpret_cast<HBITMAP>(uintptr_t(0x1234));
    source.framePosition = 2.5;
    source.frameTimeMs = 2500;
    // The reserved fields are carried over like the others.
    source.reserved[1] = 7;
    CGraph copy(source);
    EXPECT_TRUE(copy.mediaPath == source.mediaPath);
    EXPECT_TRUE(copy.formatName == source.formatName);
    EXPECT_EQ(copy.videoWidth, 320);
    EXPECT_EQ(copy.mediaCode, 1);
    EXPECT_EQ(copy.frameBitmap, source.frameBitmap);  // the same handle, not a new bitmap
    EXPECT_EQ(copy.framePosition, 2.5);
    EXPECT_EQ(copy.frameTimeMs, 2500);
    EXPECT_EQ(copy.reserved[1], 7);
    EXPECT_EQ(copy.mediaSession, nullptr);
    EXPECT_EQ(copy.frameHolder, nullptr);
    CGraph assigned;
    // Assignment is tested apart from the copy constructor because it meets an object that already
    // has values.
    assigned = source;
    EXPECT_TRUE(assigned.mediaPath == source.mediaPath);
    EXPECT_EQ(assigned.frameBitmap, source.frameBitmap);
    EXPECT_EQ(assigned.mediaSession, nullptr);
}

TEST(GraphCopy, EachCopyTakesOneReferenceOnEachPointer) {
    // Declared outside the scopes below, so the counts can still be read after the graphs are
    // gone.
    CountingObject session, holder, otherSession, otherHolder;
    {
        CGraph source;
        // Writing the field takes no reference, so the count stays 1 and that one now belongs to
        // the source.
        source.mediaSession = &session;
        source.frameHolder = &holder;
        {
            CGraph copy(source);
            EXPECT_EQ(copy.mediaSession, &session);
            EXPECT_EQ(session.references, 2);
            EXPECT_EQ(holder.references, 2);

            CGraph target;
            target.mediaSession = &otherSession;
            target.frameHolder = &otherHolder;
            // The shared objects go from 2 to 3, and the two that the target held go from 1 to 0.
            CGraph &result = (target = source);
            EXPECT_EQ(&result, &target);
            EXPECT_EQ(session.references, 3);
            EXPECT_EQ(holder.references, 3);
            EXPECT_EQ(otherSession.references, 0);  // the held ones are released
            EXPECT_EQ(otherHolder.references, 0);

            target = target;  // assigning an object to itself changes no count
            EXPECT_EQ(session.references, 3);
            EXPECT_EQ(holder.references, 3);
            CGraph empty;
            target = empty;  // null pointers replace the held ones
            EXPECT_EQ(target.mediaSession, nullptr);
            // Source and copy remain; the target has given its reference back.
            EXPECT_EQ(session.references, 2);
        }
        // Leaving the inner scope destroyed the copy, and the source is the last holder.
        EXPECT_EQ(session.references, 1);
        EXPECT_EQ(holder.references, 1);
    }
    EXPECT_EQ(session.references, 0);  // the source's own reference went with it
    EXPECT_EQ(holder.references, 0);
}

TEST(GraphCopy, TheFrameBitmapGoesWithTheLastCopy) {
    HBITMAP bitmap = nullptr;
    // On the heap, so that the test itself decides when the last holder goes.
    auto *copy = new CGraph;
    {
        CGraph graph;
        ASSERT_EQ(readMedia(graph, moviePath("quadrants_mpeg4.3gp")), MG_OK);
        bitmap = graph.frameBitmap;
        *copy = graph;
        // A third holder that ends with this scope, together with the graph that read the movie.
        CGraph another(graph);
        EXPECT_EQ(another.frameBitmap, bitmap);
    }
    EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));  // the copy still holds it
    // Reading another file into a copy must release that copy's share only, not the bitmap that
    // the remaining copy still shows.
    CGraph reread(*copy);
    ASSERT_EQ(readMedia(reread, moviePath("tone.wav")), MG_OK);  // lets its share go
    EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
    delete copy;
    // GetObjectType answers 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(bitmap), 0u);  // deleted exactly once
}

}  // namespace
