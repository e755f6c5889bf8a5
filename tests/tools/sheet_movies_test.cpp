// Movies on the contact sheet: told by their first bytes, their headers read
// through the media library, their poster frames against the frame the
// ffmpeg program decodes from the same file, and the mark of a movie cell.
// The movies are made here with the ffmpeg program.
#include "sheet_movies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memory_budget.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::ScratchDir;

ScratchDir &scratch() {
    static ScratchDir *dir = new ScratchDir;  // one for the test program's life
    return *dir;
}

bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// How each movie is made: a distinct pattern for each, two seconds long.
const std::map<std::string, std::string> kRecipes = {
    {"clip.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=10:duration=2 -pix_fmt yuv420p -c:v libx264 "
     "-metadata creation_time=2024-05-01T12:34:56Z"},
    {"clip.mov",
     "-f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -pix_fmt yuv420p "
     "-c:v libx264"},
    {"clip.3gp",
     "-f lavfi -i testsrc=size=176x144:rate=10:duration=2 -pix_fmt yuv420p "
     "-c:v libx264 -f 3gp"},
    {"clip.mkv",
     "-f lavfi -i rgbtestsrc=size=160x120:rate=10:duration=2 -pix_fmt yuv420p "
     "-c:v libx264"},
    {"clip.webm", "-f lavfi -i smptebars=size=160x120:rate=10:duration=2 -c:v libvpx -b:v 400k"},
    {"sound.m4a", "-f lavfi -i sine=frequency=440:duration=2 -c:a aac"},
    {"sound.mkv", "-f lavfi -i sine=frequency=440:duration=2 -c:a flac"},
    // Stored 192 x 108 on its side, as a phone stores a portrait clip.
    {"stored.mp4",
     "-f lavfi -i testsrc=size=192x108:rate=10:duration=2 -pix_fmt yuv420p "
     "-c:v libx264"},
};

// The movie `name` in the scratch folder, made on first use.
std::string movie(const std::string &name) {
    const std::string path = scratch().file(name);
    if (testsupport::fileExists(path)) return path;
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
    bool made = false;
    // Clips whose display matrix turns them clockwise to be upright: a
    // quarter (a phone's portrait clip), a half, three quarters.
    const std::map<std::string, int> turned = {
        {"portrait.mp4", 90}, {"upside_down.mp4", 180}, {"portrait_left.mp4", 270}};
    if (turned.count(name)) {
        made = run(ffmpeg + "-i " + movie("stored.mp4") + " -c copy -metadata:s:v:0 rotate=" +
                   std::to_string(turned.at(name)) + " " + path);
    } else if (name == "damaged.mp4") {
        // Cut short: the index, which the writer puts last, is lost.
        const Bytes whole = testsupport::readFile(movie("clip.mp4"));
        testsupport::writeFile(path, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
        made = true;
    } else {
        made = run(ffmpeg + kRecipes.at(name) + " " + path);
    }
    if (!made) ADD_FAILURE() << "ffmpeg could not make " << name << ": run scripts/setup";
    return path;
}

std::string dataFile(const std::string &relative) { return testsupport::dataPath(relative); }

// The first frame as the ffmpeg program decodes and shows it (upright), as
// B, G, R rows of `width` x `height`.
Bytes ffmpegFrame(const std::string &path, int width, int height) {
    const std::string raw = path + ".bgr";
    EXPECT_TRUE(run("ffmpeg -nostdin -v error -y -i " + path +
                    " -frames:v 1 -f rawvideo -pix_fmt bgr24 " + raw));
    Bytes frame = testsupport::readFile(raw);
    EXPECT_EQ(frame.size(), size_t(width) * size_t(height) * 3) << path;
    frame.resize(size_t(width) * size_t(height) * 3);
    return frame;
}

// `frame` reduced by a whole `factor` each way, averaging boxes.
Bytes boxReduced(const Bytes &frame, int width, int height, int factor) {
    const int w = width / factor, h = height / factor;
    Bytes out(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += frame[(size_t(y * factor + dy) * size_t(width) +
                                      size_t(x * factor + dx)) *
                                         3 +
                                     size_t(c)];
                out[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t((sum + factor * factor / 2) / (factor * factor));
            }
    return out;
}

double meanDifference(const Bytes &a, const Bytes &b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

TEST(SheetMovies, AreToldByTheirFirstBytes) {
    const std::string text = scratch().file("notes.txt");
    testsupport::writeFile(text, Bytes{'f', 't', 'y', 'p', ' ', 'n', 'o', 't', 'e', 's', '\n'});
    const std::string named = scratch().file("named.mp4");
    testsupport::writeFile(named, Bytes(100, 'x'));
    const std::string empty = scratch().file("empty.mov");
    testsupport::writeFile(empty, Bytes());
    // A pipe is never opened: with no writer, its open would not return.
    const std::string pipe = scratch().file("pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        bool movie;
    } cases[] = {
        {movie("clip.mp4"), true},
        {movie("clip.mov"), true},
        {movie("clip.3gp"), true},
        {movie("clip.mkv"), true},
        {movie("clip.webm"), true},
        {movie("sound.m4a"), true},  // its header then says it holds no video
        {dataFile("jpeg/valid/baseline_420.jpg"), false},
        {dataFile("png/valid/gray1.png"), false},
        {dataFile("heif/valid/alpha.heic"), false},  // the same boxes, but a photo
        {dataFile("heif/valid/alpha.avif"), false},
        {text, false},
        {named, false},  // the name says movie, the bytes do not
        {empty, false},
        {scratch().file("missing.mp4"), false},
        {scratch().path(), false},  // a folder
        {pipe, false},
    };
    for (const auto &c : cases) EXPECT_EQ(looksLikeMovie(c.path), c.movie) << c.path;
}

TEST(SheetMovies, HeadersGiveTheSidesAsShown) {
    const struct {
        std::string name;
        bool hasVideo;
        int width, height;
        std::string captureDate;
    } cases[] = {
        {"clip.mp4", true, 320, 240, "2024-05-01 12:34:56"},
        {"clip.mov", true, 160, 120, ""},
        {"clip.webm", true, 160, 120, ""},
        {"portrait.mp4", true, 108, 192, ""},  // stored 192 x 108 on its side
        {"upside_down.mp4", true, 192, 108, ""},
        {"portrait_left.mp4", true, 108, 192, ""},
        {"sound.m4a", false, 0, 0, ""},
        {"sound.mkv", false, 0, 0, ""},
    };
    for (const auto &c : cases) {
        const MovieHeader header = readMovieHeader(movie(c.name));
        EXPECT_EQ(header.error, "") << c.name;
        EXPECT_EQ(header.hasVideo, c.hasVideo) << c.name;
        EXPECT_EQ(header.width, c.width) << c.name;
        EXPECT_EQ(header.height, c.height) << c.name;
        EXPECT_NEAR(header.seconds, 2.0, 0.1) << c.name;
        EXPECT_EQ(header.captureDate, c.captureDate) << c.name;
    }
}

TEST(SheetMovies, HeadersOfWhatIsNoMovieSayWhy) {
    const std::string text = scratch().file("text.mp4");
    testsupport::writeFile(text, Bytes(4096, 'a'));
    for (const std::string &path :
         {movie("damaged.mp4"), text, scratch().file("missing.mp4"), std::string()}) {
        const MovieHeader header = readMovieHeader(path);
        EXPECT_NE(header.error, "") << path;
        EXPECT_FALSE(header.hasVideo) << path;
    }
}

TEST(SheetMovies, PosterFramesAreTheFirstFrameUpright) {
    const struct {
        std::string name;
        int width, height, factor;
    } cases[] = {
        {"clip.mp4", 320, 240, 1},        {"clip.mp4", 320, 240, 2},
        {"clip.mov", 160, 120, 2},        {"clip.webm", 160, 120, 1},
        {"portrait.mp4", 108, 192, 1},    {"portrait.mp4", 108, 192, 4},
        {"upside_down.mp4", 192, 108, 1}, {"portrait_left.mp4", 108, 192, 1},
    };
    for (const auto &c : cases) {
        const std::string path = movie(c.name);
        const Bytes want =
            boxReduced(ffmpegFrame(path, c.width, c.height), c.width, c.height, c.factor);
        const int width = c.width / c.factor, height = c.height / c.factor;
        Bytes got;
        std::string error;
        ASSERT_TRUE(loadMoviePoster(path, width, height, &got, &error)) << c.name << ": " << error;
        ASSERT_EQ(got.size(), size_t(width) * size_t(height) * 3) << c.name;
        // The two decoders' colour conversions differ by a few levels; a
        // frame turned the wrong way or distorted differs by tens.
        EXPECT_LT(meanDifference(got, want), 8.0) << c.name << " at 1/" << c.factor;
    }
}

TEST(SheetMovies, PosterFramesOfWhatHasNoneFailWithAReason) {
    const struct {
        std::string path;
        int width, height;
    } cases[] = {
        {movie("sound.m4a"), 100, 100}, {movie("damaged.mp4"), 100, 100},
        {movie("clip.mp4"), 0, 100},    {movie("clip.mp4"), 100, -1},
        {movie("clip.mp4"), 70000, 10}, {scratch().file("missing.mp4"), 100, 100},
    };
    for (const auto &c : cases) {
        Bytes got;
        std::string error;
        EXPECT_FALSE(loadMoviePoster(c.path, c.width, c.height, &got, &error)) << c.path;
        EXPECT_NE(error, "") << c.path;
    }
}

TEST(SheetMovies, PosterFramesLoadOnManyThreadsAtOnce) {
    const std::string path = movie("portrait.mp4");
    Bytes alone;
    std::string error;
    ASSERT_TRUE(loadMoviePoster(path, 54, 96, &alone, &error)) << error;
    std::vector<Bytes> results(8);
    std::vector<std::thread> threads;
    for (Bytes &result : results)
        threads.emplace_back([&path, &result] {
            std::string why;
            loadMoviePoster(path, 54, 96, &result, &why);
        });
    for (std::thread &thread : threads) thread.join();
    for (const Bytes &result : results) EXPECT_EQ(result, alone);
}

TEST(SheetMovies, PosterFramesWaitForMemoryOtherLoadsHold) {
    const std::string path = movie("clip.mp4");
    // Room for a 320 x 240 frame's reading (under a megabyte), but not
    // beside `held`.
    setMemoryBudgetLimitForTests(8u << 20);
    bool loaded = false;
    std::string error;
    {
        MemoryReservation held;
        ASSERT_TRUE(held.resize((8u << 20) - (64u << 10)));
        std::thread cell([&] {
            Bytes got;
            loaded = loadMoviePoster(path, 160, 120, &got, &error);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.resize(0);
        cell.join();
    }
    setMemoryBudgetLimitForTests(0);
    EXPECT_TRUE(loaded) << error;
}

TEST(SheetMovies, DurationsReadAsClocksDo) {
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {7, "0:07"},         {83, "1:23"}, {3723, "1:02:03"}, {59.9, "0:59"},
        {36000, "10:00:00"}, {0, "0:00"},  {-5, "0:00"},      {NAN, "0:00"},
    };
    for (const auto &c : cases) EXPECT_EQ(movieDurationText(c.seconds), c.text) << c.seconds;
}

TEST(SheetMovies, TheMarkStaysInItsStrip) {
    const struct {
        int width, height;
    } cells[] = {{200, 150}, {150, 200}, {40, 30}, {8, 5}, {1, 1}};
    std::mt19937 random(7);
    for (const auto &cell : cells) {
        const ptrdiff_t stride = cell.width * 3 + 5;  // rows padded, as a caller's may be
        Bytes pixels(size_t(stride) * size_t(cell.height));
        for (uint8_t &byte : pixels) byte = uint8_t(64 + random() % 192);
        const Bytes before = pixels;
        markMovie(pixels.data(), stride, cell.width, cell.height, 83);
        const int strip = movieMarkHeight(cell.height);
        EXPECT_EQ(strip, std::min(cell.height, std::max(12, cell.height / 8))) << cell.width;
        const int top = cell.height - strip;
        bool changed = false, white = false;
        for (int y = 0; y < cell.height; ++y)
            for (ptrdiff_t x = 0; x < stride; ++x) {
                const size_t at = size_t(y * stride + x);
                if (y < top || x >= cell.width * 3) {
                    ASSERT_EQ(pixels[at], before[at])
                        << cell.width << "x" << cell.height << " at row " << y << " byte " << x;
                } else {
                    changed |= pixels[at] != before[at];
                    white |= pixels[at] == 255 && before[at] != 255;
                }
            }
        EXPECT_TRUE(changed) << cell.width << "x" << cell.height;
        if (strip >= 12) {
            EXPECT_TRUE(white) << "the play triangle in " << cell.width;
        }
    }
}

}  // namespace
