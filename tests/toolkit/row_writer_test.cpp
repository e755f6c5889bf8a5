// The row writer: pictures written by bands of rows decode to the same
// pixels as the same picture saved whole (JPEG: the same decoded pixels as
// saveFile's file at the same quality, with restart markers counting on
// over the whole picture; PNG: the picture itself), in libjpeg and libspng
// through the toolkit and in Pillow; formats held whole give saveFile's
// very file; bad arguments, early and late calls, a full disk and a file
// size limit give their codes and leave the old file; writers on several
// threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "toolkit_row_writer.h"
#include "toolkit_test_util.h"
#include "win_kernel.h"

namespace {

using testsupport::Bytes;
using tktest::Bitmap;

// A picture whose colours change everywhere, top-down or bottom-up in memory.
void makePicture(Bitmap &picture, int32_t width, int32_t height, uint32_t shift = 0,
                 int32_t view = TK_TOP_LEFT) {
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(picture.get(), width, height, 24, TK_ORDER_BGR, view));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = picture.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = tktest::patternRgb(x + int32_t(shift), y) ^ uint32_t((x * y) >> 4);
            row[x * 3 + 0] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
    }
}

// The rows of the picture as displayed, top first, and their distance.
struct Rows {
    const uint8_t *top;
    ptrdiff_t stride;
};

Rows rowsOf(Bitmap &picture) {
    const uint8_t *top = picture.row(0);
    const ptrdiff_t stride = picture->Height > 1 ? picture.row(1) - top : picture->BytesPerLine;
    return {top, stride};
}

// Writes the picture `band` rows at a time; the first failing status, or
// finish()'s.
int writeByBands(const std::string &path, int32_t format, Bitmap &picture, int32_t band,
                 int32_t qualityFactor = 0) {
    TkRowWriter writer(WideString(path).get(), format, picture->Width, picture->Height,
                       qualityFactor);
    if (writer.status() != TK_SUCCESS) return writer.status();
    const Rows rows = rowsOf(picture);
    for (int32_t y = 0; y < picture->Height; y += band) {
        const int32_t count = std::min(band, picture->Height - y);
        const int status = writer.write(rows.top + ptrdiff_t(y) * rows.stride, rows.stride, count);
        if (status != TK_SUCCESS) return status;
    }
    return writer.finish();
}

int load(const std::string &path, Bitmap &loaded) {
    return tk::loadFile(WideString(path).get(), loaded.get(), sizeof(struct_TK_Bitmap), 24,
                        TK_ORDER_BGR, nullptr, nullptr);
}

// The largest difference of any sample of two 24-bit pictures of one size.
int largestDifference(Bitmap &a, Bitmap &b) {
    if (a->Width != b->Width || a->Height != b->Height) return 256;
    int largest = 0;
    for (int32_t y = 0; y < a->Height; ++y) {
        const uint8_t *p = a.row(y), *q = b.row(y);
        for (int32_t i = 0; i < a->Width * 3; ++i)
            largest = std::max(largest, std::abs(p[i] - q[i]));
    }
    return largest;
}

// The largest difference between the pixels the file decodes to and those
// of the picture saved whole by saveFile in the same format at the default
// quality: 0 when they are the same (as they are for lossless formats, and
// for JPEG files whose coefficients are the same).
int differenceFromSaved(const std::string &path, int32_t format, Bitmap &picture) {
    const std::string whole = path + ".whole";
    if (tk::saveFile(WideString(whole).get(), picture.get(), format, 24, 0, nullptr) != TK_SUCCESS)
        return 256;
    Bitmap fromPath, fromWhole;
    const int difference =
        load(path, fromPath) == TK_SUCCESS && load(whole, fromWhole) == TK_SUCCESS
            ? largestDifference(fromPath, fromWhole)
            : 256;
    std::remove(whole.c_str());
    return difference;
}

// True when Pillow decodes both files to the same pixels.
bool pillowSame(const std::string &a, const std::string &b) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "x, y = (Image.open(p).convert('RGB') for p in sys.argv[1:3]); "
        "sys.exit(x.size != y.size or x.tobytes() != y.tobytes())\" '" +
        a + "' '" + b + "'";
    return std::system(command.c_str()) == 0;
}

// What a JPEG file's scan says of its restarts.
struct Restarts {
    uint32_t interval = 0;         // MCUs between restarts (the DRI segment), 0 without
    std::vector<uint8_t> numbers;  // of the restart markers in the scan's data, in order
    bool endsWithEndMarker = false;
};

Restarts restartsOf(const Bytes &file) {
    Restarts found;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t code = file[at + 1];
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (code == 0xDD && length == 4)
            found.interval = uint32_t(file[at + 4]) << 8 | file[at + 5];
        at += 2 + length;
        if (code == 0xDA) break;
    }
    for (; at + 1 < file.size(); ++at) {
        if (file[at] != 0xFF) continue;
        const uint8_t next = file[at + 1];
        if (next >= 0xD0 && next <= 0xD7) found.numbers.push_back(uint8_t(next - 0xD0));
        if (next == 0xD9) found.endsWithEndMarker = at + 2 == file.size();
        ++at;
    }
    return found;
}

struct JpegCase {
    const char *name;
    int32_t width, height, band;
    int32_t format;  // a JPEG code: its chroma subsampling
    int32_t qualityFactor;
};

TEST(RowWriter, JpegByBandsDecodesToTheSamePixelsAsTheWholePictureSaved) {
    const JpegCase cases[] = {
        {"one row high", 37, 1, 1, TK_FMT_JPEG, 0},
        {"one MCU row", 37, 16, 16, TK_FMT_JPEG, 0},
        {"bands of 1 row, height not a multiple of 16", 101, 333, 1, TK_FMT_JPEG, 0},
        {"bands of 17 rows", 101, 333, 17, TK_FMT_JPEG, 0},
        {"bands of 1000 rows: one call", 101, 333, 1000, TK_FMT_JPEG, 0},
        {"height a multiple of 16, bands of 17", 203, 320, 17, TK_FMT_JPEG, 30},
        {"4:4:4, rows of MCUs of 8", 77, 91, 17, 5, 0},
        {"4:2:2", 77, 91, 5, 11, 60},
        {"4:1:1", 77, 91, 9, 24, 0},
        {"many bands encoded side by side in one call", 2001, 1000, 610, TK_FMT_JPEG, 2},
    };
    testsupport::ScratchDir dir;
    for (const JpegCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture;
        ASSERT_NO_FATAL_FAILURE(makePicture(picture, c.width, c.height));
        const std::string rows = dir.file("rows.jpg"), whole = dir.file("whole.jpg");
        ASSERT_EQ(writeByBands(rows, c.format, picture, c.band, c.qualityFactor), TK_SUCCESS);
        ASSERT_EQ(tk::saveFile(WideString(whole).get(), picture.get(), c.format, 24,
                               c.qualityFactor, nullptr),
                  TK_SUCCESS);

        // A restart before every row of MCUs but the first, numbered 0..7
        // and again over the whole picture, and one end marker.
        const Bytes file = testsupport::readFile(rows);
        const Restarts restarts = restartsOf(file);
        const int32_t mcuHeight = c.format == 10 || c.format == TK_FMT_JPEG ? 16 : 8;
        const int32_t mcuWidth = c.format == 5 ? 8 : c.format == 24 ? 32 : 16;
        EXPECT_EQ(restarts.interval, uint32_t((c.width + mcuWidth - 1) / mcuWidth));
        ASSERT_EQ(restarts.numbers.size(), size_t((c.height + mcuHeight - 1) / mcuHeight - 1));
        for (size_t i = 0; i < restarts.numbers.size(); ++i)
            ASSERT_EQ(restarts.numbers[i], i % 8) << "marker " << i;
        EXPECT_TRUE(restarts.endsWithEndMarker);

        Bitmap fromRows, fromWhole;
        ASSERT_EQ(load(rows, fromRows), TK_SUCCESS);
        ASSERT_EQ(load(whole, fromWhole), TK_SUCCESS);
        EXPECT_EQ(largestDifference(fromRows, fromWhole), 0);
        EXPECT_EQ(fromRows->Width, c.width);
        EXPECT_EQ(fromRows->Height, c.height);
        EXPECT_TRUE(pillowSame(rows, whole));
    }
}

struct PngCase {
    const char *name;
    int32_t width, height, band;
    int32_t view;  // bottom-up memory: the rows go with a negative stride
};

TEST(RowWriter, PngByBandsHoldsThePictureExactly) {
    const PngCase cases[] = {
        {"one pixel", 1, 1, 1, TK_TOP_LEFT},
        {"one row high", 37, 1, 1, TK_TOP_LEFT},
        {"bands of 1 row, kept until the end", 101, 333, 1, TK_TOP_LEFT},
        {"bands of 17 rows, bottom-up memory", 101, 333, 17, TK_BOTTOM_LEFT},
        {"kept rows and new ones in one band", 2000, 700, 100, TK_TOP_LEFT},
        {"many bands side by side in one call", 1024, 1300, 610, TK_TOP_LEFT},
    };
    testsupport::ScratchDir dir;
    for (const PngCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture;
        ASSERT_NO_FATAL_FAILURE(makePicture(picture, c.width, c.height, 0, c.view));
        const std::string rows = dir.file("rows.png"), whole = dir.file("whole.png");
        ASSERT_EQ(writeByBands(rows, TK_FMT_PNG, picture, c.band), TK_SUCCESS);
        ASSERT_EQ(tk::saveFile(WideString(whole).get(), picture.get(), TK_FMT_PNG, 24, 0, nullptr),
                  TK_SUCCESS);
        // libspng checks every chunk's CRC and the stream's sum.
        Bitmap loaded;
        ASSERT_EQ(load(rows, loaded), TK_SUCCESS);
        EXPECT_EQ(largestDifference(loaded, picture), 0);
        EXPECT_TRUE(pillowSame(rows, whole));
    }
}

TEST(RowWriter, APngTallerThanAnyPictureTheToolkitHoldsIsWrittenByRows) {
    // 70000 rows: more than a bitmap may have, so only rows written as they
    // come can make it. Each row is made, written and forgotten.
    constexpr int32_t kTallWidth = 7, kTallHeight = 70000;
    testsupport::ScratchDir dir;
    const std::string path = dir.file("tall.png"), expected = dir.file("tall.rgb");
    Bytes rgb;
    TkRowWriter writer(WideString(path).get(), TK_FMT_PNG, kTallWidth, kTallHeight, 0);
    ASSERT_EQ(writer.status(), TK_SUCCESS);
    for (int32_t y = 0; y < kTallHeight; ++y) {
        uint8_t row[kTallWidth * 3];
        for (int32_t x = 0; x < kTallWidth; ++x) {
            const uint32_t c = tktest::patternRgb(x, y) ^ uint32_t(y >> 8);
            row[x * 3] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
        ASSERT_EQ(writer.write(row, sizeof(row), 1), TK_SUCCESS);
    }
    ASSERT_EQ(writer.finish(), TK_SUCCESS);
    testsupport::writeFile(expected, rgb);
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.MAX_IMAGE_PIXELS = None; p = Image.open(sys.argv[1]); "
        "sys.exit(p.size != (7, 70000) or p.convert('RGB').tobytes() != "
        "open(sys.argv[2], 'rb').read())\" '" +
        path + "' '" + expected + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(RowWriter, FormatsHeldWholeAreSavedAsSaveFileSavesThem) {
    struct HeldCase {
        int32_t format;
        int32_t savedDepth;  // the depth saveFile is asked for: GIF holds 8 bits
    };
    const HeldCase cases[] = {
        {TK_FMT_BMP, 24}, {TK_FMT_TIFF, 24}, {TK_FMT_GIF, 8}, {TK_FMT_WEBP, 24}};
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(picture, 45, 29));
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string rows = dir.file("rows"), whole = dir.file("whole");
        {
            TkRowWriter writer(WideString(rows).get(), c.format, 45, 29, 0);
            EXPECT_FALSE(writer.streams());
        }
        ASSERT_EQ(writeByBands(rows, c.format, picture, 7), TK_SUCCESS);
        ASSERT_EQ(tk::saveFile(WideString(whole).get(), picture.get(), c.format, c.savedDepth, 0,
                               nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(testsupport::readFile(rows), testsupport::readFile(whole));
    }
    TkRowWriter jpeg(WideString(dir.file("a.jpg")).get(), TK_FMT_JPEG, 4, 4, 0);
    TkRowWriter png(WideString(dir.file("a.png")).get(), TK_FMT_PNG, 4, 4, 0);
    EXPECT_TRUE(jpeg.streams());
    EXPECT_TRUE(png.streams());
}

TEST(RowWriter, BadArgumentsAreRefusedWhenTheWriterIsMade) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("out");
    const std::string noFolder = dir.file("missing/out");
    struct OpenCase {
        const char *name;
        const std::string *path;
        int32_t format, width, height, qualityFactor;
        int expected;
    };
    const OpenCase cases[] = {
        {"width 0", &path, TK_FMT_JPEG, 0, 10, 0, TK_ERR_INVALID_PARAM},
        {"height -1", &path, TK_FMT_PNG, 10, -1, 0, TK_ERR_INVALID_PARAM},
        {"held format, width 0", &path, TK_FMT_BMP, 0, 10, 0, TK_ERR_INVALID_PARAM},
        {"no path", nullptr, TK_FMT_PNG, 10, 10, 0, TK_ERR_INVALID_PARAM},
        {"unknown format", &path, 9999, 10, 10, 0, TK_ERR_FILE_FORMAT},
        {"format read only", &path, TK_FMT_HEIF, 10, 10, 0, TK_ERR_BPP},
        {"JPEG wider than its files hold", &path, TK_FMT_JPEG, 65501, 16, 0, TK_ERR_NO_MEMORY},
        {"JPEG higher than its files hold", &path, TK_FMT_JPEG, 16, 65501, 0, TK_ERR_NO_MEMORY},
        {"PNG wider than the toolkit's rows", &path, TK_FMT_PNG, 65536, 1, 0, TK_ERR_NO_MEMORY},
        {"held picture over the limits", &path, TK_FMT_BMP, 65535, 65535, 0, TK_ERR_NO_MEMORY},
        {"quality factor out of range", &path, TK_FMT_JPEG, 10, 10, 256, TK_ERR_INVALID_PARAM},
        {"folder missing", &noFolder, TK_FMT_JPEG, 10, 10, 0, TK_ERR_FILE_OPEN},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const WideString wide(c.path ? *c.path : std::string());
        TkRowWriter writer(c.path ? wide.get() : nullptr, c.format, c.width, c.height,
                           c.qualityFactor);
        EXPECT_EQ(writer.status(), c.expected);
        const uint8_t row[30] = {};
        EXPECT_EQ(writer.write(row, sizeof(row), 1), c.expected);
        EXPECT_EQ(writer.finish(), c.expected);
    }
    EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{});
    // The largest sides PNG and JPEG hold are taken.
    EXPECT_EQ(TkRowWriter(WideString(path).get(), TK_FMT_JPEG, 65500, 65500, 0).status(),
              TK_SUCCESS);
    EXPECT_EQ(TkRowWriter(WideString(path).get(), TK_FMT_PNG, 65535, INT32_MAX, 0).status(),
              TK_SUCCESS);
}

// A file already at the path, which nothing but a finished picture replaces.
const Bytes kOldFile = {'o', 'l', 'd'};

TEST(RowWriter, CallsOutOfTurnAreRefusedAndLeaveTheOldFile) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(picture, 40, 40));
    const Rows rows = rowsOf(picture);
    for (int32_t format : {TK_FMT_JPEG, TK_FMT_PNG, TK_FMT_BMP}) {
        SCOPED_TRACE(format);
        const std::string path = dir.file("out");
        testsupport::writeFile(path, kOldFile);
        {
            // Finished early: refused, and the writer is done with.
            TkRowWriter writer(WideString(path).get(), format, 40, 40, 0);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 39), TK_SUCCESS);
            EXPECT_EQ(testsupport::readFile(path), kOldFile);
            EXPECT_EQ(writer.finish(), TK_ERR_INCOMPLETE);
            EXPECT_EQ(writer.status(), TK_ERR_INCOMPLETE);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 1), TK_ERR_INCOMPLETE);
            EXPECT_EQ(testsupport::readFile(path), kOldFile);
        }
        {
            // Dropped unfinished.
            TkRowWriter writer(WideString(path).get(), format, 40, 40, 0);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 40), TK_SUCCESS);
        }
        EXPECT_EQ(testsupport::readFile(path), kOldFile);
        {
            // Wrong calls take nothing; the picture is still written whole.
            TkRowWriter writer(WideString(path).get(), format, 40, 40, 0);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 0), TK_ERR_INVALID_PARAM);
            EXPECT_EQ(writer.write(nullptr, rows.stride, 1), TK_ERR_INVALID_PARAM);
            EXPECT_EQ(writer.write(rows.top, 119, 2), TK_ERR_INVALID_PARAM);  // rows overlap
            EXPECT_EQ(writer.write(rows.top, rows.stride, 30), TK_SUCCESS);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 11),
                      TK_ERR_INVALID_PARAM);  // past the end
            EXPECT_EQ(writer.status(), TK_SUCCESS);
            EXPECT_EQ(writer.write(rows.top + 30 * rows.stride, rows.stride, 10), TK_SUCCESS);
            EXPECT_EQ(writer.finish(), TK_SUCCESS);
            EXPECT_EQ(writer.finish(), TK_SUCCESS);
            EXPECT_EQ(writer.write(rows.top, rows.stride, 1), TK_ERR_INVALID_PARAM);
        }
        EXPECT_EQ(differenceFromSaved(path, format, picture), 0);
        EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{"out"});
    }
}

TEST(RowWriter, WriteFailuresAreReportedAndLeaveTheOldFile) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(picture, 800, 600));
    for (int32_t format : {TK_FMT_JPEG, TK_FMT_PNG, TK_FMT_BMP}) {
        SCOPED_TRACE(format);
        // A full device: the bytes are refused as they are written.
        EXPECT_EQ(writeByBands("/dev/full", format, picture, 100), TK_ERR_FILE_WRITE);
        // A file that may not grow past 64 KiB, in place of a full disk.
        const std::string path = dir.file("out");
        testsupport::writeFile(path, kOldFile);
        int status = 0;
        {
            testsupport::FileSizeLimit limit(64 << 10);
            status = writeByBands(path, format, picture, 100);
        }
        EXPECT_EQ(status, TK_ERR_FILE_WRITE);
        EXPECT_EQ(testsupport::readFile(path), kOldFile);
        EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{"out"});
    }
}

TEST(RowWriter, AFifoTakesTheBytesAsTheyAreWritten) {
    testsupport::ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(picture, 300, 200));
    Bytes received;
    std::thread reader([&] { received = testsupport::readFile(fifo); });
    const int status = writeByBands(fifo, TK_FMT_PNG, picture, 50);
    reader.join();
    ASSERT_EQ(status, TK_SUCCESS);
    const std::string copy = dir.file("copy.png");
    testsupport::writeFile(copy, received);
    Bitmap loaded;
    ASSERT_EQ(load(copy, loaded), TK_SUCCESS);
    EXPECT_EQ(largestDifference(loaded, picture), 0);
}

TEST(RowWriter, WritersOnEightThreadsAtOnceWriteTheirOwnPictures) {
    // Each writer's bands go to the one pool while the others' do; every
    // file must hold its own picture.
    constexpr int kThreads = 8;
    testsupport::ScratchDir dir;
    std::vector<Bitmap> pictures(kThreads);
    for (int t = 0; t < kThreads; ++t)
        ASSERT_NO_FATAL_FAILURE(makePicture(pictures[size_t(t)], 700, 500, uint32_t(t) * 31));
    std::vector<int> written(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const int32_t format = t % 2 ? TK_FMT_PNG : TK_FMT_JPEG;
            written[size_t(t)] =
                writeByBands(dir.file(std::to_string(t)), format, pictures[size_t(t)], 61 + t);
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(written[size_t(t)], TK_SUCCESS);
        EXPECT_EQ(differenceFromSaved(dir.file(std::to_string(t)), t % 2 ? TK_FMT_PNG : TK_FMT_JPEG,
                                      pictures[size_t(t)]),
                  0);
    }
}

}  // namespace
