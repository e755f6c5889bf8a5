// Encoding: the bytes written, the refusals, and that an existing file
// survives every failure. Files are read back by a WBMP reader of this test's
// own, written from the format's description.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "CExtWbmp.h"
#include "test_support.h"
#include "wbmp_test_util.h"

using testsupport::dataPath;
using testsupport::FileSizeLimit;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;
using namespace wbmptest;
namespace fs = std::filesystem;

namespace {

// ---- an independent reader ---------------------------------------------
// Type 0: a type byte 0, a fixed-header byte 0, width and height as
// multi-byte integers (7 bits a byte, most significant first, 0x80 on every
// byte but the last), then height rows of ceil(width / 8) bytes, nothing else.
struct ReadBack {
    uint64_t width = 0;
    uint64_t height = 0;
    Bytes rows;
};

// Reads one integer starting at `at` and leaves `at` on the byte after it, so calls in sequence
// walk through the header. Bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200. Nine bytes carry at
// most 63 bits, so the shift never pushes a set bit out of the value.
std::optional<uint64_t> takeInteger(const Bytes &file, size_t &at) {
    uint64_t value = 0;
    for (int count = 0; count < 9 && at < file.size(); ++count) {
        const uint8_t byte = file[at++];
        value = (value << 7) | (byte & 0x7Fu);
        if (!(byte & 0x80)) return value;
    }
    // Reached when the file ends inside the integer or when nine bytes in a row have their top bit
    // set.
    return std::nullopt;
}

std::optional<ReadBack> readWbmp(const Bytes &file) {
    if (file.size() < 2 || file[0] != 0 || file[1] != 0) return std::nullopt;
    size_t at = 2;
    const auto width = takeInteger(file, at);
    // The height starts where the width ended, so it is read only after a width was found; an
    // empty height then covers both failures.
    const auto height = width ? takeInteger(file, at) : std::nullopt;
    if (!height || *width == 0 || *height == 0) return std::nullopt;
    const uint64_t rowBytes = (*width + 7) / 8;
    if (file.size() - at != rowBytes * *height) return std::nullopt;  // exact length
    return ReadBack{*width, *height, Bytes(file.begin() + long(at), file.end())};
}

// ---- helpers -------------------------------------------------------------
Bytes wbmpFile(int width, int height, uint8_t seed) {
    Bytes file = {0, 0};
    for (int v : {width, height}) {
        // Two bytes are enough for values below 16384: 200 becomes 0x81 0x48, while 127 takes the
        // single byte 0x7F. A larger value would need a third byte, which this helper does not
        // write.
        if (v >= 128) file.push_back(uint8_t(0x80 | (v >> 7)));
        file.push_back(uint8_t(v & 0x7F));
    }
    const size_t rowBytes = (size_t(width) + 7) / 8;
    // The sum wraps at 256, and the odd step keeps neighbouring bytes different, so shifted or
    // swapped data shows up in a comparison.
    for (size_t i = 0; i < rowBytes * size_t(height); ++i) file.push_back(uint8_t(seed + i * 13));
    return file;
}

// Decodes `file` (written to dir/in.wbmp) into `codec`.
void decodeBytes(CExtWbmp &codec, const ScratchDir &dir, const Bytes &file) {
    writeFile(dir.file("in.wbmp"), file);
    CStringT path = widePath(dir.file("in.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    // The input is removed so that later folder listings show only what Encode left there. It also
    // means Encode has to work from the picture held in memory.
    fs::remove(dir.file("in.wbmp"));
}

// Copies the rows as packed bytes without padding, 25 a row for a width of 200. The result is
// empty once GetDib returns null, as it does after a successful Encode, so tests that need the
// rows must copy them before encoding.
Bytes pictureRows(CExtWbmp &codec) {
    const size_t rowBytes = (size_t(codec.infoHeader.biWidth) + 7) / 8;
    const auto *begin = static_cast<const uint8_t *>(codec.GetDib());
    return begin ? Bytes(begin, begin + rowBytes * size_t(codec.infoHeader.biHeight)) : Bytes{};
}

// ---- written bytes -----------------------------------------------------------
TEST(EncodeRoundTrip, DecodedFilesAreWrittenBackByteForByte) {
    // Every fixture in valid/ is at most 255 x 255 in the shortest form.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dataPath("wbmp/valid"))) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const Bytes original = readFile(entry.path().string());
        ScratchDir dir;
        CExtWbmp codec;
        CStringT in = widePath(entry.path().string());
        CStringT out = widePath(dir.file("out.wbmp"));
        ASSERT_TRUE(codec.Decode(in));
        ASSERT_TRUE(codec.Encode(out));
        // A successful Encode gives up the picture but leaves infoHeader filled, which the size
        // checks below rely on.
        EXPECT_FALSE(codec.IsValid());
        const Bytes written = readFile(dir.file("out.wbmp"));
        EXPECT_EQ(written, original);
        const auto back = readWbmp(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, uint64_t(codec.infoHeader.biWidth));
        EXPECT_EQ(back->height, uint64_t(codec.infoHeader.biHeight));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wbmp"});
    }
    // Without this, an empty fixture folder would let the loop run zero times and the test pass.
    EXPECT_GE(files, 3) << "fixtures missing from " << dataPath("wbmp/valid");
}

TEST(EncodeBytes, TwoHundredByTenHasTheShortestHeader) {
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(200, 10, 7));
    const Bytes rows = pictureRows(codec);
    CStringT out = widePath(dir.file("out.wbmp"));
    ASSERT_TRUE(codec.Encode(out));
    const Bytes written = readFile(dir.file("out.wbmp"));
    // Two zero bytes, two bytes for the width 200 and one for the height 10 make 5; each of the 10
    // rows takes 25 bytes.
    ASSERT_EQ(written.size(), 5u + 10 * 25);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 5), (Bytes{0, 0, 0x81, 0x48, 0x0A}));
    const auto back = readWbmp(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rows, rows);
}

TEST(EncodeBytes, ShortFileIsWrittenWholeWithBlackRows) {
    ScratchDir dir;
    CExtWbmp codec;
    // Nine pixels need 2 bytes a row, so 3 rows need 6 bytes, but only 3 are given. The missing
    // half of the second row and the whole third row must come out as zeros.
    decodeBytes(codec, dir, {0, 0, 0x09, 0x03, 0xFF, 0x80, 0x12});
    CStringT out = widePath(dir.file("out.wbmp"));
    ASSERT_TRUE(codec.Encode(out));
    EXPECT_EQ(readFile(dir.file("out.wbmp")), (Bytes{0, 0, 9, 3, 0xFF, 0x80, 0x12, 0, 0, 0}));
}

// ---- refusals --------------------------------------------------------------
TEST(EncodeRefused, WithoutPicture) {
    ScratchDir dir;
    CExtWbmp codec;
    CStringT out = widePath(dir.file("out.wbmp"));
    EXPECT_FALSE(codec.Encode(out));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

class EncodeTooLarge : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EncodeTooLarge, TouchesNothingOnDisk) {
    const auto [width, height] = GetParam();
    ScratchDir dir;
    CExtWbmp codec;
    // Decoding must succeed at these sizes, so the refusal below comes from Encode alone.
    decodeBytes(codec, dir, wbmpFile(width, height, 1));
    const Bytes rows = pictureRows(codec);
    const Bytes existing = {'k', 'e', 'e', 'p'};
    writeFile(dir.file("out.wbmp"), existing);
    CStringT out = widePath(dir.file("out.wbmp"));
    EXPECT_FALSE(codec.Encode(out));
    EXPECT_EQ(readFile(dir.file("out.wbmp")), existing);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wbmp"});
    EXPECT_EQ(pictureRows(codec), rows);
}

// 256 is the first side length refused, tried as width and as height; EncodeWriteFails writes 255
// x 255 successfully.
INSTANTIATE_TEST_SUITE_P(Sizes, EncodeTooLarge,
                         ::testing::Values(std::pair{256, 1}, std::pair{1, 256},
                                           std::pair{300, 2}));

TEST(EncodeRefused, SecondEncodeLeavesTheFirstFile) {
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(9, 2, 3));
    CStringT out = widePath(dir.file("out.wbmp"));
    CStringT other = widePath(dir.file("other.wbmp"));
    ASSERT_TRUE(codec.Encode(out));
    const Bytes first = readFile(dir.file("out.wbmp"));
    EXPECT_FALSE(codec.IsValid());
    EXPECT_EQ(codec.GetDib(), nullptr);
    EXPECT_EQ(codec.GetBits(0), nullptr);
    EXPECT_EQ(codec.GetPalette(), nullptr);
    EXPECT_EQ(codec.infoHeader.biWidth, 9) << "the description stays";

    // The first Encode used up the picture, so both an existing target and a new one are refused,
    // and neither may be truncated or created.
    EXPECT_FALSE(codec.Encode(out));
    EXPECT_FALSE(codec.Encode(other));
    EXPECT_EQ(readFile(dir.file("out.wbmp")), first);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wbmp"});
}

// ---- failures while writing ----------------------------------------------------
class EncodeWriteFails : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EncodeWriteFails, KeepsTheExistingFileAndThePicture) {
    const auto [width, height] = GetParam();
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(width, height, 5));
    const Bytes rows = pictureRows(codec);
    const Bytes existing = {'o', 'l', 'd'};
    writeFile(dir.file("out.wbmp"), existing);
    CStringT out = widePath(dir.file("out.wbmp"));
    {
        // Eight bytes let the header through and stop in the first row: 200 x 10 has a 5-byte
        // header, 255 x 255 a 6-byte one. The block ends the limit before the second Encode, which
        // has to succeed.
        FileSizeLimit limit(8);
        EXPECT_FALSE(codec.Encode(out));
    }
    EXPECT_EQ(readFile(dir.file("out.wbmp")), existing);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wbmp"}) << "temporary removed";
    ASSERT_TRUE(codec.IsValid());
    EXPECT_EQ(pictureRows(codec), rows);

    // With room again, the kept picture is written.
    ASSERT_TRUE(codec.Encode(out));
    const auto back = readWbmp(readFile(dir.file("out.wbmp")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rows, rows);
}

// The limit falls inside the rows, of a small picture and of the largest.
INSTANTIATE_TEST_SUITE_P(Sizes, EncodeWriteFails,
                         ::testing::Values(std::pair{200, 10}, std::pair{255, 255}));

TEST(EncodeWriteFails, TargetThatIsAFolder) {
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(8, 1, 0));
    fs::create_directory(dir.file("out.wbmp"));
    CStringT out = widePath(dir.file("out.wbmp"));
    EXPECT_FALSE(codec.Encode(out));
    EXPECT_TRUE(fs::is_directory(dir.file("out.wbmp")));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wbmp"});
    EXPECT_TRUE(codec.IsValid());
}

TEST(EncodeWriteFails, FolderThatDoesNotExist) {
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(8, 1, 0));
    // Encode is expected to fail here without creating the missing folder.
    CStringT out = widePath(dir.file("missing/out.wbmp"));
    EXPECT_FALSE(codec.Encode(out));
    EXPECT_TRUE(namesIn(dir.path()).empty());
    EXPECT_TRUE(codec.IsValid());
}

TEST(EncodeWriteFails, ReadOnlyFolderKeepsTheExistingFile) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    ScratchDir dir;
    CExtWbmp codec;
    decodeBytes(codec, dir, wbmpFile(8, 1, 0));
    const Bytes existing = {'o', 'l', 'd'};
    writeFile(dir.file("out.wbmp"), existing);
    // Without write permission on the folder no entry can be added or renamed in it, yet the
    // existing file itself stays writable. An Encode that wrote straight into the target would
    // therefore change it and fail the checks below.
    chmod(dir.path().c_str(), 0555);
    CStringT out = widePath(dir.file("out.wbmp"));
    EXPECT_FALSE(codec.Encode(out));
    // Write permission is given back before the checks so that the scratch folder can be emptied
    // again. The check above is an EXPECT, so this line runs even when it fails.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readFile(dir.file("out.wbmp")), existing);
    EXPECT_TRUE(codec.IsValid());
}

}  // namespace
