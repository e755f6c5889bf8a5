// Reading files only as far as a reader needs, once: headers from the first
// bytes of large files, pipes and FIFOs read once per job with their bytes
// kept by the job's source, endless devices refused early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "gif_builder.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "tiff_builder.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;

struct Facts {
    int status = 0;
    int32_t width = 0, height = 0, frames = 0;
};

Facts readInfo(const std::string &path, bool countFrames = true) {
    struct_load_options options;
    toolkit().defaultLoadOptions(&options, sizeof(options));
    if (countFrames) options.Flags = TK_LOAD_COUNT_FRAMES;
    struct_file_information info{};
    info.uStructSize = sizeof(info);
    Facts facts;
    facts.status = toolkit().readFileInfo(WideString(path).get(), &info, sizeof(info), 0, &options);
    facts.width = info.Width;
    facts.height = info.Height;
    facts.frames = info.TotalPages;
    return facts;
}

// Loads the file and frees the picture; the status, and the colour of the
// bottom-right pixel in *corner.
int loadPicture(const std::string &path, uint32_t *corner = nullptr) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    const int status = toolkit().loadFile(WideString(path).get(), &bitmap, sizeof(bitmap), 0,
                                          TK_ORDER_BGR, nullptr, nullptr);
    if (corner && tk_has_bitmap(&bitmap))
        tk_get_pixel(&bitmap, bitmap.Width - 1, bitmap.Height - 1, corner);
    toolkit().freeBitmap(&bitmap);
    return status;
}

long statusKib(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// How far the resident memory of this process rose above what it held while
// `work` ran, in KiB; -1 when the peak cannot be measured or `work` failed.
long peakGrowthKib(const std::function<bool()> &work) {
    const long startKib = statusKib("VmRSS:");
    {
        // Starts the peak afresh from what is resident now.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        if (!clear.flush()) return -1;
    }
    if (!work()) return -1;
    return statusKib("VmHWM:") - startKib;
}

constexpr long kSmallGrowthKib = 64 * 1024;

TEST(FileReading, PipeGivenAsAPathGivesTheSameBytesToEveryReaderOfAJob) {
    const Bytes picture = testsupport::makeBmp24(40, 30);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], picture.data(), picture.size()), ssize_t(picture.size()));
    ::close(ends[1]);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    {
        // The information read, the load, and both once more (the road of
        // an incomplete load): the pipe itself can be read only once.
        const TkSource job(WideString(path).get());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const Facts facts = readInfo(path);
            EXPECT_EQ(facts.status, TK_SUCCESS);
            EXPECT_EQ(facts.width, 40);
            uint32_t corner = 0;
            EXPECT_EQ(loadPicture(path, &corner), TK_SUCCESS);
            EXPECT_EQ(corner & 0xFFFFFF, testsupport::bmp24ExpectedRgb(39, 29));
        }
    }
    // After the job the bytes are gone: the pipe, read to its end, is empty.
    EXPECT_EQ(readInfo(path).status, TK_ERR_FILE_FORMAT);
    ::close(ends[0]);
}

TEST(FileReading, FifoIsOpenedOnceForAllReadersOfAJob) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("picture.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Bytes truncated = testsupport::makeBmp24(40, 30);
    truncated.resize(truncated.size() / 2);
    // One writer after another fills the same FIFO; each job reads the
    // picture of its own writer.
    struct Case {
        std::string what;
        Bytes bytes;
        int32_t width;
        int loadStatus;
    } cases[] = {
        // Larger than the first bytes an information read takes.
        {"complete, 150 KB", testsupport::makeBmp24(250, 200), 250, TK_SUCCESS},
        {"ends early", truncated, 40, TK_ERR_INCOMPLETE},
        {"complete, small", testsupport::makeBmp24(20, 10), 20, TK_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FifoWriter writer(path, c.bytes);
        const TkSource job(WideString(path).get());
        EXPECT_EQ(readInfo(path).width, c.width);
        EXPECT_EQ(loadPicture(path), c.loadStatus);
        EXPECT_EQ(readInfo(path).width, c.width);
        EXPECT_EQ(loadPicture(path), c.loadStatus);
    }
}

TEST(FileReading, EndlessDeviceIsRefusedAfterItsFirstBytes) {
    EXPECT_EQ(readInfo("/dev/zero").status, TK_ERR_FILE_FORMAT);
    EXPECT_EQ(loadPicture("/dev/zero"), TK_ERR_FILE_FORMAT);
    const long growth = peakGrowthKib([] {
        return readInfo("/dev/zero").status == TK_ERR_FILE_FORMAT &&
               loadPicture("/dev/zero") == TK_ERR_FILE_FORMAT;
    });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, kSmallGrowthKib);
}

TEST(FileReading, HugeSparseFilesWithASmallPictureAtTheirStart) {
    testsupport::ScratchDir dir;
    const std::string samples = std::string(EXTIMAGE_SOURCE_DIR) + "/samples/";
    struct Case {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"picture.bmp", testsupport::makeBmp24(160, 120)},
        {"landscape.jpg", testsupport::readFile(samples + "landscape.jpg")},
        {"badge.png", testsupport::readFile(samples + "badge.png")},
        {"traffic.gif", testsupport::readFile(samples + "traffic.gif")},
        {"tiles.tif", testsupport::readFile(samples + "tiles.tif")},
        {"plasma.webp", testsupport::readFile(samples + "plasma.webp")},
    };
    // Each picture alone first, then at the start of files just under and
    // just over 4 GiB: the picture is read, the hole after it is not.
    for (const Case &c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        const Facts small = readInfo(path, false);
        ASSERT_EQ(small.status, TK_SUCCESS) << c.name;
        uint32_t smallCorner = 0;
        ASSERT_EQ(loadPicture(path, &smallCorner), TK_SUCCESS) << c.name;
        for (const uint64_t size :
             {uint64_t(4000) << 20, (uint64_t(4) << 30) + (uint64_t(64) << 20)}) {
            SCOPED_TRACE(c.name + " in " + std::to_string(size) + " bytes");
            ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
            const Facts facts = readInfo(path, false);
            EXPECT_EQ(facts.status, TK_SUCCESS);
            EXPECT_EQ(facts.width, small.width);
            EXPECT_EQ(facts.height, small.height);
            uint32_t corner = 0;
            EXPECT_EQ(loadPicture(path, &corner), TK_SUCCESS);
            EXPECT_EQ(corner, smallCorner);
            const long growth = peakGrowthKib([&path] {
                return readInfo(path, false).status == TK_SUCCESS &&
                       loadPicture(path) == TK_SUCCESS;
            });
            EXPECT_GE(growth, 0);
            EXPECT_LT(growth, kSmallGrowthKib);
        }
    }
}

// A JPEG whose header comes after `padding` bytes of application segments.
Bytes jpegAfterSegments(size_t padding) {
    const Bytes jpeg = testsupport::readFile(testsupport::dataPath("jpeg/valid/baseline_420.jpg"));
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (size_t left = padding; left > 0;) {
        const size_t payload = std::min<size_t>(left, 65533);
        out.insert(out.end(), {0xFF, 0xEF, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)});
        out.insert(out.end(), payload, 0x55);
        left -= payload;
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Three frames, the later ones after a long comment.
Bytes gifWithFramesFarOn() {
    tktest::GifLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.globalColours = {0x000000, 0xFFFFFF};
    tktest::GifFrameLayout frame;
    frame.width = 4;
    frame.height = 2;
    frame.indices = {0, 1, 0, 1, 1, 0, 1, 0};
    layout.frames = {frame, frame, frame};
    Bytes gif = tktest::buildGif(layout);
    Bytes comment = {0x21, 0xFE};
    for (int block = 0; block < 800; ++block) {
        comment.push_back(255);
        comment.insert(comment.end(), 255, 'c');
    }
    comment.push_back(0);
    // After the first frame's image data, which ends the first block of
    // records: header 13 + table 6 + descriptor 10 + data.
    const Bytes first = tktest::buildGif(tktest::GifLayout{4, 2, layout.globalColours, 0, {frame}});
    gif.insert(gif.begin() + long(first.size() - 1), comment.begin(), comment.end());
    return gif;
}

TEST(FileReading, HeadersAndFramesPastTheFirstBytesAreRead) {
    testsupport::ScratchDir dir;
    tktest::TiffLayout tiff;
    tiff.width = 200;
    tiff.height = 200;
    tiff.rowsPerStrip = 200;
    tiff.pages = 3;
    tiff.sample = [](uint32_t x, uint32_t y, uint32_t s) { return (x + y + s) & 0xFF; };
    struct Case {
        std::string name;
        Bytes bytes;
        int32_t width, height, frames;
    } cases[] = {
        {"segments.jpg", jpegAfterSegments(200000), 48, 32, 1},
        // libtiff writes each directory after its page's 120 KB of pixels.
        {"pages.tif", tktest::buildTiff(tiff), 200, 200, 3},
        {"frames.gif", gifWithFramesFarOn(), 4, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), size_t(128) << 10);
        const std::string path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        const Facts facts = readInfo(path);
        EXPECT_EQ(facts.status, TK_SUCCESS);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        EXPECT_EQ(facts.frames, c.frames);
        EXPECT_EQ(loadPicture(path), TK_SUCCESS);
    }
}

TEST(FileReading, ReaderForTheLibrarysOwnCodecs) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("bytes.bin");
    Bytes bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    testsupport::writeFile(path, bytes);

    TkFileReader reader(WideString(path).get());
    ASSERT_EQ(reader.status(), TK_SUCCESS);
    ASSERT_EQ(reader.require(10), TK_SUCCESS);
    ASSERT_GE(reader.size(), 10u);
    EXPECT_EQ(std::memcmp(reader.data(), bytes.data(), 10), 0);
    EXPECT_FALSE(reader.whole());
    // Past what is held, and past the end of the file.
    uint8_t tail[200];
    EXPECT_EQ(reader.readAt(99900, tail, sizeof(tail)), 100u);
    EXPECT_EQ(std::memcmp(tail, bytes.data() + 99900, 100), 0);
    ASSERT_EQ(reader.require(1u << 30), TK_SUCCESS);
    EXPECT_TRUE(reader.whole());
    EXPECT_EQ(reader.size(), bytes.size());

    TkFileReader missing(WideString(dir.file("missing.wbmp")).get());
    EXPECT_EQ(missing.status(), TK_ERR_FILE_OPEN);
    EXPECT_EQ(missing.require(1), TK_ERR_FILE_OPEN);
    EXPECT_EQ(missing.readAt(0, tail, 1), 0u);
    TkFileReader folder(WideString(dir.path()).get());
    EXPECT_EQ(folder.status(), TK_ERR_FILE_OPEN);
}

}  // namespace
