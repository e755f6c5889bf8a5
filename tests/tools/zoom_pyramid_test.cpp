// The zoomable sheet's pyramid: pictures of awkward sides given in bands of
// awkward heights, every level's tiles checked for their names, sides and
// pixels against the pyramid made from the whole picture at once; and the
// folder an earlier run left, replaced when it is a pyramid's and refused
// when it is not.
#include "zoom_pyramid.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/bitmap_store.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::namesIn;
using testsupport::ScratchDir;

constexpr int32_t kBestQuality = 2;  // the toolkit's quality factor of 100 percent

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, tightly packed
    uint8_t at(int x, int y, int c) const {
        return pixels[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
    }
};

// Smooth enough for JPEG to keep closely, varied enough that a tile out of
// place or a reduction off by a pixel shows.
Picture synthetic(int width, int height) {
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *px = &p.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            px[0] = uint8_t(128 + 100 * std::sin(x / 23.0));
            px[1] = uint8_t(128 + 100 * std::cos(y / 19.0));
            px[2] =
                uint8_t((x * 255 / std::max(1, width - 1) + y * 255 / std::max(1, height - 1)) / 2);
        }
    return p;
}

// The level below: 2 x 2 box averages, an odd last column or row alone.
Picture halved(const Picture &p) {
    Picture h{(p.width + 1) / 2, (p.height + 1) / 2, {}};
    h.pixels.resize(size_t(h.width) * size_t(h.height) * 3);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            const int x0 = 2 * x, y0 = 2 * y;
            const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
            for (int c = 0; c < 3; ++c)
                h.pixels[(size_t(y) * size_t(h.width) + size_t(x)) * 3 + size_t(c)] = uint8_t(
                    (p.at(x0, y0, c) + p.at(x1, y0, c) + p.at(x0, y1, c) + p.at(x1, y1, c) + 2) >>
                    2);
        }
    return h;
}

// Feeds the picture in bands of `band` rows, the last one shorter.
bool feed(ZoomPyramid &pyramid, const Picture &p, int band) {
    for (int top = 0; top < p.height; top += band)
        if (!pyramid.write(&p.pixels[size_t(top) * size_t(p.width) * 3], ptrdiff_t(p.width) * 3,
                           std::min(band, p.height - top)))
            return false;
    return pyramid.finish();
}

// How far a tile file is from the rectangle of `level` it covers: the mean
// difference of the pixels' brightness, and the largest difference of a
// channel's mean over the tile (JPEG keeps colour at half resolution, so
// colours are compared over the tile, brightness pixel by pixel). -1 when
// the tile cannot be read or has the wrong sides.
struct Difference {
    double brightness = -1, channelMean = -1;
};
Difference tileDifference(const std::string &path, const Picture &level, int left, int top,
                          int width, int height) {
    struct_TK_Bitmap tile;
    toolkit().initBitmapHandle(&tile, sizeof(tile), 1, 1, 24);
    WideString wide(path);
    if (toolkit().loadFile(wide.get(), &tile, sizeof(tile), 24, TK_ORDER_BGR, nullptr, nullptr) !=
        TK_SUCCESS)
        return {};
    const tk::MemoryRef memory = tk::resolve(&tile);
    if (tile.Width != width || tile.Height != height || !memory) {
        toolkit().freeBitmap(&tile);
        return {};
    }
    const auto brightness = [](const uint8_t *bgr) {
        return 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
    };
    double brightnessTotal = 0, channelTotals[3] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = tk::displayRow(&tile, memory.get(), y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *want =
                &level.pixels[(size_t(top + y) * size_t(level.width) + size_t(left + x)) * 3];
            brightnessTotal += std::abs(brightness(&row[x * 3]) - brightness(want));
            for (int c = 0; c < 3; ++c) channelTotals[c] += int(row[x * 3 + c]) - int(want[c]);
        }
    }
    toolkit().freeBitmap(&tile);
    const double count = double(width) * height;
    Difference d{brightnessTotal / count, 0};
    for (double total : channelTotals)
        d.channelMean = std::max(d.channelMean, std::abs(total) / count);
    return d;
}

TEST(ZoomPyramid, TilesEveryLevelFromBandsOfAnyHeight) {
    const struct {
        int width, height, topLevel;
    } sizes[] = {
        {1000, 700, 10}, {257, 1, 9}, {1, 1, 0}, {256, 256, 8}, {513, 300, 10},
    };
    for (const auto &size : sizes) {
        const Picture picture = synthetic(size.width, size.height);
        ASSERT_EQ(ZoomPyramid::topLevel(size.width, size.height), size.topLevel);
        for (const int band : {1, 37, 300}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " in bands of " + std::to_string(band));
            ScratchDir dir;
            const std::string out = dir.file("sheet");
            ZoomPyramid pyramid(out, size.width, size.height, kBestQuality, 3);
            ASSERT_TRUE(pyramid.ok()) << pyramid.error();
            ASSERT_TRUE(feed(pyramid, picture, band)) << pyramid.error();

            const std::string descriptor = [&] {
                const auto bytes = testsupport::readFile(out + ".dzi");
                return std::string(bytes.begin(), bytes.end());
            }();
            EXPECT_NE(descriptor.find("TileSize=\"256\" Overlap=\"0\" Format=\"jpg\""),
                      std::string::npos);
            EXPECT_NE(descriptor.find("<Size Width=\"" + std::to_string(size.width) +
                                      "\" Height=\"" + std::to_string(size.height) + "\"/>"),
                      std::string::npos);

            std::vector<std::string> levelNames;
            for (int l = 0; l <= size.topLevel; ++l) levelNames.push_back(std::to_string(l));
            std::sort(levelNames.begin(), levelNames.end());
            EXPECT_EQ(namesIn(out + "_files"), levelNames);

            Picture level = picture;
            for (int l = size.topLevel; l >= 0; --l, level = halved(level)) {
                const int columns = (level.width + 255) / 256, rows = (level.height + 255) / 256;
                std::vector<std::string> want;
                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r)
                        want.push_back(std::to_string(c) + "_" + std::to_string(r) + ".jpg");
                std::sort(want.begin(), want.end());
                const std::string folder = out + "_files/" + std::to_string(l);
                ASSERT_EQ(namesIn(folder), want) << "level " << l;
                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r) {
                        const int left = c * 256, top = r * 256;
                        const Difference difference = tileDifference(
                            folder + "/" + std::to_string(c) + "_" + std::to_string(r) + ".jpg",
                            level, left, top, std::min(256, level.width - left),
                            std::min(256, level.height - top));
                        const std::string where = "level " + std::to_string(l) + " tile " +
                                                  std::to_string(c) + "_" + std::to_string(r);
                        EXPECT_GE(difference.brightness, 0) << where;
                        EXPECT_LT(difference.brightness, 2.5) << where;
                        EXPECT_LT(difference.channelMean, 2.5) << where;
                    }
            }
            ASSERT_EQ(level.width, 1);
        }
    }
}

TEST(ZoomPyramid, StripMemoryFollowsTheWidthOnly) {
    // 256 rows of each level: about twice the sheet's width in rows of 256.
    EXPECT_EQ(ZoomPyramid::stripBytes(1, 1), 3u);
    const uint64_t wide = ZoomPyramid::stripBytes(29000, 21500);
    EXPECT_GT(wide, 44'000'000u);
    EXPECT_LT(wide, 45'000'000u);
    // A far taller sheet adds only narrow levels.
    EXPECT_LT(ZoomPyramid::stripBytes(29000, 1 << 20) - wide, wide / 100);
    EXPECT_LT(ZoomPyramid::stripBytes(29000, 100), wide / 2);  // strips as tall as the sheet
}

std::string descriptorOf(const std::string &out) {
    const auto bytes = testsupport::readFile(out + ".dzi");
    return std::string(bytes.begin(), bytes.end());
}

// An earlier pyramid's tiles are replaced whole once the new pyramid is
// made, however many levels it had, and kept when the new one fails; a
// folder holding anything else, or a link, is refused and left as it was.
TEST(ZoomPyramid, ReplacesOnlyAnEarlierPyramid) {
    const Picture small = synthetic(3, 2);
    {
        ScratchDir dir;
        const std::string out = dir.file("sheet");
        const Picture large = synthetic(600, 20);
        ZoomPyramid first(out, large.width, large.height, 0, 2);
        ASSERT_TRUE(feed(first, large, 20)) << first.error();
        testsupport::writeFile(out + "_files/10/.7_0.jpg.Ab12Cd.tmp", {1});  // a killed save's
        const auto firstLevels = namesIn(out + "_files");
        {
            // A run that fails leaves the earlier pyramid as it was.
            ZoomPyramid failing(out, small.width, small.height, 0, 2);
            ASSERT_TRUE(failing.ok()) << failing.error();
            ASSERT_TRUE(failing.write(small.pixels.data(), small.width * 3, 1));
        }
        EXPECT_EQ(namesIn(out + "_files"), firstLevels);
        EXPECT_FALSE(testsupport::fileExists(out + "_files.new"));
        ZoomPyramid second(out, small.width, small.height, 0, 2);
        ASSERT_TRUE(second.ok()) << second.error();
        // Until the new one is done, the earlier pyramid is whole.
        EXPECT_NE(descriptorOf(out).find("Width=\"600\""), std::string::npos);
        EXPECT_EQ(namesIn(out + "_files"), firstLevels);
        ASSERT_TRUE(feed(second, small, 1)) << second.error();
        EXPECT_EQ(namesIn(out + "_files"), (std::vector<std::string>{"0", "1", "2"}));
        EXPECT_EQ(namesIn(out + "_files/2"), std::vector<std::string>{"0_0.jpg"});
        EXPECT_NE(descriptorOf(out).find("Width=\"3\""), std::string::npos);
        EXPECT_FALSE(testsupport::fileExists(out + "_files.new"));
        EXPECT_FALSE(testsupport::fileExists(out + "_files.old"));
    }
    const struct {
        const char *what;
        const char *file;  // made inside OUT_files; a trailing / makes a folder
        const char *named;
    } foreign[] = {
        {"a file beside the levels", "notes.txt", "notes.txt"},
        {"a folder not a level", "photos/", "photos"},
        {"a file in a level", "3/holiday.png", "3/holiday.png"},
        {"a folder in a level", "3/0_0.jpg/", "3/0_0.jpg"},
    };
    for (const auto &c : foreign) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string out = dir.file("sheet"), files = out + "_files";
        ASSERT_EQ(mkdir(files.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((files + "/3").c_str(), 0777), 0);
        testsupport::writeFile(files + "/3/1_0.jpg", {1, 2});
        std::string made = files + "/" + c.file;
        if (made.back() == '/')
            ASSERT_EQ(mkdir(made.c_str(), 0777), 0);
        else
            testsupport::writeFile(made, {1});
        ZoomPyramid pyramid(out, small.width, small.height, 0, 1);
        EXPECT_FALSE(pyramid.ok());
        EXPECT_NE(pyramid.error().find(c.named), std::string::npos) << pyramid.error();
        EXPECT_FALSE(pyramid.write(small.pixels.data(), 9, 2));
        EXPECT_TRUE(testsupport::fileExists(files + "/3/1_0.jpg"));  // nothing removed
    }
    {
        // A link in place of a level is not followed into what it names.
        ScratchDir dir, elsewhere;
        const std::string out = dir.file("sheet"), files = out + "_files";
        testsupport::writeFile(elsewhere.file("0_0.jpg"), {1});
        ASSERT_EQ(mkdir(files.c_str(), 0777), 0);
        ASSERT_EQ(symlink(elsewhere.path().c_str(), (files + "/0").c_str()), 0);
        ZoomPyramid pyramid(out, small.width, small.height, 0, 1);
        EXPECT_FALSE(pyramid.ok());
        EXPECT_TRUE(testsupport::fileExists(elsewhere.file("0_0.jpg")));
        // OUT_files itself a link: refused too.
        ScratchDir other;
        const std::string linked = other.file("sheet");
        ASSERT_EQ(symlink(elsewhere.path().c_str(), (linked + "_files").c_str()), 0);
        ZoomPyramid throughLink(linked, small.width, small.height, 0, 1);
        EXPECT_FALSE(throughLink.ok());
        EXPECT_TRUE(testsupport::fileExists(elsewhere.file("0_0.jpg")));
    }
}

TEST(ZoomPyramid, RefusesWrongRowsAndUnwritableFolders) {
    const Picture p = synthetic(40, 10);
    ScratchDir dir;
    {
        ZoomPyramid pyramid(dir.file("short"), 40, 10, 0, 1);
        ASSERT_TRUE(pyramid.write(p.pixels.data(), 120, 9));
        EXPECT_FALSE(pyramid.finish());
        EXPECT_NE(pyramid.error().find("9 of its 10 rows"), std::string::npos) << pyramid.error();
        EXPECT_FALSE(testsupport::fileExists(dir.file("short.dzi")));
    }
    {
        ZoomPyramid pyramid(dir.file("long"), 40, 10, 0, 1);
        EXPECT_FALSE(pyramid.write(p.pixels.data(), 120, 11));
        EXPECT_NE(pyramid.error().find("more than its 10 rows"), std::string::npos);
    }
    for (const auto &[w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{1 << 30, 1}}) {
        ZoomPyramid pyramid(dir.file("bad"), w, h, 0, 1);
        EXPECT_FALSE(pyramid.ok()) << w << "x" << h;
        EXPECT_FALSE(pyramid.error().empty());
    }
    ZoomPyramid missing(dir.file("no/such/folder/sheet"), 40, 10, 0, 1);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("cannot be made"), std::string::npos) << missing.error();
}

// A disk that fills while tiles are written: the error comes back from a
// write or from finish, in words, and no descriptor is written.
TEST(ZoomPyramid, ReportsTilesThatCannotBeWritten) {
    ScratchDir dir;
    const Picture p = synthetic(1000, 700);
    const std::string out = dir.file("full");
    const int status = testsupport::runInChild(
        [] {},
        [&] {
            testsupport::FileSizeLimit limit(2000);
            ZoomPyramid pyramid(out, p.width, p.height, kBestQuality, 2);
            if (!pyramid.ok()) return 10;
            if (feed(pyramid, p, 100)) return 11;
            if (pyramid.error().find("cannot be written") == std::string::npos) return 12;
            return testsupport::fileExists(out + ".dzi") ? 13 : 0;
        });
    EXPECT_EQ(status, 0);
    // The tiles of the pyramid that could not be made are gone.
    EXPECT_FALSE(testsupport::fileExists(out + "_files.new"));
    EXPECT_FALSE(testsupport::fileExists(out + "_files"));
}

}  // namespace
