// The HEIF reader over HEIC and AVIF files written by libheif's encoders
// (scripts/make_heif_fixtures.sh): orientation, alpha, deep samples, stored
// thumbnails, the Exif block, and malformed and truncated files.
#include "file/codecs/heif_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_decode.h"
#include "file/codecs/signatures.h"
#include "test_support.h"

namespace {

using tktest::Bitmap;
using tktest::Bytes;
using tktest::fixtureFile;
using tktest::inMemory;
using tktest::span;

// Loads HEIF fixture files through tk::kHeifCodec and checks what the reader reports and draws.
// Most pictures show four flat quadrants, so expectQuadrants can tell turning, mirroring and alpha
// from four sampled pixels. Separate tests cover channel order, the choice of a stored thumbnail,
// the Exif block and recognition by brand, the last with boxes built in memory. The rest deal with
// failure: damaged files, files cut at many lengths, and saving, which the toolkit refuses for
// this format.
const tktest::Loader loadHeif{tk::kHeifCodec};

// Alpha is part of these values, 0xAARRGGBB, so that one comparison can cover all four channels.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
// Alpha 128; with the tolerance, 116 to 140 is accepted.
constexpr uint32_t kHalfGreen = 0x8000FF00;
constexpr uint32_t kClear = 0x00000000;  // colour not compared

// The colours at the centres of the picture's four quadrants as shown:
// top left, top right, bottom left, bottom right (0xAARRGGBB).
struct Quadrants {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
// The order the untransformed fixtures show. The turned and mirrored cases list the same four
// colours rearranged.
constexpr Quadrants kUpright{kRed, kGreen, kBlue, kWhite};

// Lossy coding keeps flat colours this close, alpha included.
constexpr int kTolerance = 12;

// Samples the centre of each quadrant, away from the borders where lossy coding mixes neighbouring
// colours. In a 64 x 48 picture these are (16, 12), (48, 12), (16, 36) and (48, 36). Positions
// come from the bitmap's own size, so callers check width and height separately.
void expectQuadrants(const struct_TK_Bitmap &bitmap, const Quadrants &want, bool alpha) {
    const int32_t w = bitmap.Width, h = bitmap.Height;
    const struct {
        int32_t x, y;
        uint32_t argb;
    } points[] = {{w / 4, h / 4, want.topLeft},
                  {w * 3 / 4, h / 4, want.topRight},
                  {w / 4, h * 3 / 4, want.bottomLeft},
                  {w * 3 / 4, h * 3 / 4, want.bottomRight}};
    for (const auto &p : points) {
        uint32_t got = 0;
        ASSERT_TRUE(tk_get_pixel(&bitmap, p.x, p.y, &got));
        // A fully transparent pixel has no colour that shows, so its colour channels may hold
        // anything. This applies only when the picture is meant to have alpha.
        const bool clear = alpha && (p.argb >> 24) == 0;
        for (int shift : {0, 8, 16, 24}) {
            // Shift 24 is the alpha byte, compared only when alpha is expected; the other shifts
            // are skipped for a clear pixel. For kClear with alpha, that leaves one check: the
            // alpha found may be 12 at most.
            if (shift == 24 ? !alpha : clear) continue;
            const int g = int((got >> shift) & 0xFF), e = int((p.argb >> shift) & 0xFF);
            EXPECT_LE(std::abs(g - e), kTolerance)
                << "at " << p.x << "," << p.y << ": got " << std::hex << got << " want " << p.argb;
        }
    }
}

// Facts and quadrants describe the picture as shown, after rotation or mirroring, not as stored.
struct PhotoCase {
    const char *file;
    tktest::Facts facts;  // width, height, depth, frames, alpha
    const char *compression;
    Quadrants quadrants;
};

TEST(HeifCodec, PhotosLoadAsShownWithTheirTransformations) {
    const PhotoCase cases[] = {
        {"heif/valid/quad.heic", {64, 48, 24, 1, false}, "HEVC", kUpright},
        {"heif/valid/quad.avif", {64, 48, 24, 1, false}, "AV1", kUpright},
        // Ten bits per sample, brought to eight.
        {"heif/valid/deep.heic", {64, 48, 24, 1, false}, "HEVC", kUpright},
        // Stored upright, shown turned a quarter clockwise.
        {"heif/valid/rotated.heic", {48, 64, 24, 1, false}, "HEVC", {kBlue, kRed, kWhite, kGreen}},
        // Shown mirrored left to right.
        {"heif/valid/mirrored.avif", {64, 48, 24, 1, false}, "AV1", {kGreen, kRed, kWhite, kBlue}},
        {"heif/valid/alpha.heic", {64, 48, 32, 1, true}, "HEVC", {kRed, kHalfGreen, kBlue, kClear}},
        {"heif/valid/alpha.avif", {64, 48, 32, 1, true}, "AV1", {kRed, kHalfGreen, kBlue, kClear}},
    };
    for (const PhotoCase &c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = fixtureFile(c.file);
        EXPECT_TRUE(tk::formatForCode(TK_FMT_HEIF)->sniff(span(file)));
        tk::ImageInfo info;
        ASSERT_EQ(tk::kHeifCodec.readInfo(inMemory(file), tktest::countingFrames(), &info),
                  TK_SUCCESS);
        EXPECT_EQ(info.format, TK_FMT_HEIF);
        EXPECT_STREQ(info.compression, c.compression);
        tktest::expectFacts(info, c.facts);

        Bitmap bitmap;
        tk::ImageInfo loaded;
        ASSERT_EQ(loadHeif(file, bitmap, &loaded), TK_SUCCESS);
        tktest::expectFacts(loaded, c.facts);
        EXPECT_EQ(bitmap->Width, c.facts.width);
        EXPECT_EQ(bitmap->Height, c.facts.height);
        EXPECT_EQ(bitmap->BitsPerPixel, c.facts.bitsPerPixel);
        expectQuadrants(bitmap.handle, c.quadrants, c.facts.alpha);
    }
}

TEST(HeifCodec, ColourOrderFollowsTheRequest) {
    // One file without alpha and one with it, so both 24-bit and 32-bit pixels are covered; the
    // top left quadrant is opaque red in both.
    for (const char *name : {"heif/valid/quad.avif", "heif/valid/alpha.heic"})
        for (int32_t order : {TK_ORDER_RGB, TK_ORDER_BGR}) {
            SCOPED_TRACE(name);
            Bitmap bitmap;
            ASSERT_NO_FATAL_FAILURE(
                tktest::loadInOrder(tk::kHeifCodec, fixtureFile(name), order, bitmap));
            // Red in the top left corner, stored in the order asked for.
            const uint8_t *pixel = bitmap.row(2) + 2 * (bitmap->BitsPerPixel / 8);
            // Red is byte 0 in RGB order and byte 2 in BGR order. Checking that the opposite byte
            // is low as well catches channels left unswapped; the limits leave room for lossy
            // coding.
            EXPECT_GT(pixel[order == TK_ORDER_RGB ? 0 : 2], 240);
            EXPECT_LT(pixel[order == TK_ORDER_RGB ? 2 : 0], 16);
        }
}

// A sized load decodes the smallest stored thumbnail at least the size asked
// and no larger than the picture, else the picture; an image of 8-bit
// samples without alpha is then reduced to the smallest size in its
// proportions not below the size asked, others are decoded whole.
TEST(HeifCodec, SizedLoadTakesAFittingThumbnailAndReducesWhileDecoding) {
    struct Case {
        const char *file;
        int32_t reduceToWidth, reduceToHeight;
        int32_t width, height;  // of the picture loaded
        Quadrants quadrants;
        bool alpha = false;
    };
    const Case cases[] = {
        // 256 x 192 with a thumbnail of 64 x 48.
        {"heif/valid/quad_thumbnail.heic", 0, 0, 256, 192, kUpright},
        {"heif/valid/quad_thumbnail.heic", 64, 48, 64, 48, kUpright},
        {"heif/valid/quad_thumbnail.heic", 20, 0, 20, 15, kUpright},
        {"heif/valid/quad_thumbnail.heic", 0, 20, 27, 20, kUpright},
        // The thumbnail is smaller than asked: the picture, reduced.
        {"heif/valid/quad_thumbnail.heic", 65, 48, 65, 49, kUpright},
        {"heif/valid/quad_thumbnail.heic", 0, 49, 66, 49, kUpright},
        // Shown 48 x 64, its thumbnail 24 x 32: both turned alike.
        {"heif/valid/rotated.heic", 24, 32, 24, 32, {kBlue, kRed, kWhite, kGreen}},
        {"heif/valid/rotated.heic", 32, 24, 32, 43, {kBlue, kRed, kWhite, kGreen}},
        // No thumbnail at all.
        {"heif/valid/quad.heic", 8, 6, 8, 6, kUpright},
        {"heif/valid/quad.avif", 16, 12, 16, 12, kUpright},
        {"heif/valid/mirrored.avif", 16, 12, 16, 12, {kGreen, kRed, kWhite, kBlue}},
        // Not reduced: alpha, ten bits per sample, a size not below the
        // picture's.
        {"heif/valid/alpha.avif", 16, 12, 64, 48, {kRed, kHalfGreen, kBlue, kClear}, true},
        {"heif/valid/deep.heic", 16, 12, 64, 48, kUpright},
        {"heif/valid/quad.heic", 64, 10, 64, 48, kUpright},
        // 64 x 48 with a "thumbnail" of 128 x 96 that shows the picture
        // mirrored: never decoded, however large the size asked.
        {"heif/valid/oversized_thumbnail.heic", 100, 75, 64, 48, kUpright},
        {"heif/valid/oversized_thumbnail.heic", 32, 24, 32, 24, kUpright},
        {"heif/valid/oversized_thumbnail.heic", 128, 96, 64, 48, kUpright},
        // The thumbnail's coded data is damaged: the picture itself loads,
        // as a full-size load reads it.
        {"heif/malformed/damaged_thumbnail.heic", 64, 48, 64, 48, kUpright},
        {"heif/malformed/damaged_thumbnail.heic", 0, 0, 256, 192, kUpright},
    };
    for (const Case &c : cases)
        for (int32_t order : {TK_ORDER_BGR, TK_ORDER_RGB}) {
            SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.reduceToWidth) + " x " +
                         std::to_string(c.reduceToHeight) +
                         (order == TK_ORDER_RGB ? " in RGB" : " in BGR"));
            const Bytes file = fixtureFile(c.file);
            tk::ImageInfo whole;
            ASSERT_EQ(tk::kHeifCodec.readInfo(inMemory(file), {}, &whole), TK_SUCCESS);
            tk::DecodeRequest request;
            request.order = order;
            request.reduceToWidth = c.reduceToWidth;
            request.reduceToHeight = c.reduceToHeight;
            Bitmap bitmap;
            tk::ImageInfo info;
            ASSERT_EQ(loadHeif(file, bitmap, &info, request), TK_SUCCESS);
            EXPECT_EQ(bitmap->Width, c.width);
            EXPECT_EQ(bitmap->Height, c.height);
            EXPECT_EQ(bitmap->Order, order);
            // The information is the file's, whichever image was decoded.
            EXPECT_EQ(info.width, whole.width);
            EXPECT_EQ(info.height, whole.height);
            expectQuadrants(bitmap.handle, c.quadrants, c.alpha);
        }
}

TEST(HeifCodec, ExifBlockIsHandedOverAsJpegFilesHoldIt) {
    ASSERT_NE(tk::kHeifCodec.readExif, nullptr);
    std::vector<uint8_t> exif;
    ASSERT_EQ(tk::kHeifCodec.readExif(inMemory(fixtureFile("heif/valid/exif.heic")), &exif),
              TK_SUCCESS);
    const std::string block(exif.begin(), exif.end());
    EXPECT_EQ(block.substr(0, 10), std::string("Exif\0\0MM\0*", 10));
    EXPECT_NE(block.find("2021:06:15 14:30:05"), std::string::npos);  // taken
    EXPECT_NE(block.find("2023:01:02 03:04:05"), std::string::npos);  // changed

    struct Case {
        const char *file;
        int status;
    };
    const Case cases[] = {
        {"heif/valid/quad.heic", TK_SUCCESS},  // no Exif block: nothing handed over
        {"heif/malformed/cut_in_meta.heic", TK_ERR_INCOMPLETE},
        {"heif/malformed/wrong_brand.heic", TK_ERR_FILE_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        exif.assign(4, 0xAA);
        EXPECT_EQ(tk::kHeifCodec.readExif(inMemory(fixtureFile(c.file)), &exif), c.status);
        EXPECT_TRUE(exif.empty());
    }
    EXPECT_EQ(tk::kHeifCodec.readExif(inMemory(fixtureFile("heif/valid/exif.heic")), nullptr),
              TK_ERR_INVALID_PARAM);
}

TEST(HeifCodec, FilesAreToldByTheirBrands) {
    // An 'ftyp' box: its size, major brand, minor version 0 and compatible
    // brands.
    auto ftyp = [](const char *major, std::vector<const char *> compatible, uint32_t size = 0) {
        Bytes box;
        // Size 0 stands for the true size: 16 bytes for size, type, major brand and minor version,
        // plus 4 for each compatible brand. Any other value is written as given without changing
        // the bytes that follow, which lets a case declare a box that does not match its contents.
        if (size == 0) size = uint32_t(16 + 4 * compatible.size());
        for (int shift : {24, 16, 8, 0}) box.push_back(uint8_t(size >> shift));
        // Four bytes are copied by count, not up to a terminator, so the minor version's zeros are
        // written too. Brands must therefore have four characters, with spaces filling "qt  ".
        for (const char *text : {"ftyp", major, "\0\0\0\0"}) box.insert(box.end(), text, text + 4);
        for (const char *brand : compatible) box.insert(box.end(), brand, brand + 4);
        return box;
    };
    // A declared size of 20 has room for one compatible brand, so "mif1" at bytes 20 to 23 is
    // present but must not count. A size of 12 ends right after the major brand, before the minor
    // version, and is refused although that brand is "heic".
    const struct {
        const char *name;
        Bytes bytes;
        bool heif;
    } cases[] = {
        {"HEIC", ftyp("heic", {"mif1", "heic"}), true},
        {"ten-bit HEIC", ftyp("heix", {}), true},
        {"HEVC sequence", ftyp("hevc", {}), true},
        {"AVIF", ftyp("avif", {"avif", "mif1", "miaf"}), true},
        {"AVIF sequence", ftyp("avis", {}), true},
        {"any-coding image", ftyp("mif1", {}), true},
        {"any-coding image as a compatible brand", ftyp("isom", {"iso8", "mif1"}), true},
        {"any-coding sequence as a compatible brand", ftyp("MiHE", {"msf1"}), true},
        {"movie", ftyp("isom", {"isom", "avc1", "mp41"}), false},
        {"QuickTime", ftyp("qt  ", {"qt  "}), false},
        {"compatible brand beyond the box", ftyp("isom", {"iso8", "mif1"}, 20), false},
        {"box too small for its brands", ftyp("heic", {}, 12), false},
        {"not an ftyp box", Bytes{0, 0, 0, 16, 'm', 'o', 'o', 'v', 'h', 'e', 'i', 'c'}, false},
        {"too short", Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e', 'i'}, false},
        {"empty", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::startsLikeHeif(span(c.bytes)), c.heif);
        // The registry sends such bytes to the HEIF reader and no other.
        const tk::Codec *codec = tk::findCodec(span(c.bytes));
        // findCodec may give no codec at all, or one for another format; either counts as not
        // HEIF.
        EXPECT_EQ(codec && codec->format == TK_FMT_HEIF, c.heif);
    }
}

const tktest::MalformedCase kMalformed[] = {
    {"cut_in_meta.heic", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
    {"cut_in_data.heic", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
    {"cut_in_data.avif", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
    {"wrong_brand.heic", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
    {"huge_sides.avif", TK_ERR_NO_MEMORY, TK_ERR_NO_MEMORY, false},
    {"too_many_pixels.avif", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
    {"over_memory_budget.avif", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
    {"huge_grid_canvas.heic", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
    {"tile_as_overlay.heic", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
    {"empty_data.avif", TK_SUCCESS, TK_ERR_FILE_FORMAT, false},
    // libheif reads the item's first, empty location: its decoder is handed
    // no data, which it refuses without losing memory.
    {"duplicate_location.avif", TK_SUCCESS, TK_ERR_FILE_FORMAT, false},
    {"missing_primary.heic", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
    {"corrupt_config.heic", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
    {"zeroed_data.heic", TK_SUCCESS, TK_ERR_FILE_FORMAT, false},
    {"noise_data.avif", TK_SUCCESS, TK_ERR_FILE_FORMAT, false},
};

// Needs no members: it only gives TEST_P its parameter type, so that every file in kMalformed runs
// and is reported as a test of its own.
class HeifMalformed : public ::testing::TestWithParam<tktest::MalformedCase> {};

TEST_P(HeifMalformed, GivesItsErrorAndLeavesNoMemory) {
    const tktest::MalformedCase &c = GetParam();
    tktest::expectMalformed(tk::kHeifCodec, fixtureFile(std::string("heif/malformed/") + c.file),
                            c);
}

// The file name with its ending, since HEIC and AVIF files share names.
INSTANTIATE_TEST_SUITE_P(Files, HeifMalformed, ::testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<tktest::MalformedCase> &info) {
                             std::string name = info.param.file;
                             // Test names may not contain a dot, so "cut_in_data.heic" becomes
                             // "cut_in_data_heic". An entry in kMalformed must have one dot
                             // exactly: without any, find() would return npos and the write would
                             // fall outside the string.
                             name[name.find('.')] = '_';
                             return name;
                         });

TEST(HeifCodec, FileCutAnywhereIsIncompleteNeverLoaded) {
    for (const char *name : {"heif/valid/quad.heic", "heif/valid/alpha.avif"}) {
        const Bytes whole = fixtureFile(name);
        for (size_t size = 12; size < whole.size(); size += 5) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
            const Bytes part = tktest::prefix(whole, size);
            tk::ImageInfo info;
            EXPECT_EQ(tk::kHeifCodec.readInfo(inMemory(part), {}, &info), TK_ERR_INCOMPLETE);
            Bitmap bitmap;
            EXPECT_EQ(loadHeif(part, bitmap, &info), TK_ERR_INCOMPLETE);
            EXPECT_FALSE(tk_has_bitmap(bitmap.get()));
        }
    }
}

TEST(HeifCodec, SavingInTheFormatIsRefusedAtEveryDepth) {
    // The toolkit reads HEIF files and writes none.
    testsupport::ScratchDir dir;
    const std::string path = dir.file("out.heic");
    const WideString wide(path);
    Bitmap bitmap;
    // A valid source picture is needed, so that the refusal can only come from the format and not
    // from an empty bitmap.
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 8, 6));
    for (int32_t depth : {0, 8, 24, 32}) {
        SCOPED_TRACE("at " + std::to_string(depth));
        EXPECT_EQ(toolkit().saveFile(wide.get(), bitmap.get(), TK_FMT_HEIF, depth, 0, nullptr),
                  TK_ERR_BPP);
        // The refusal has to come before the file is created, or an empty file would remain at the
        // path. Checking inside the loop ties a leftover file to the depth that made it.
        EXPECT_FALSE(testsupport::fileExists(path));
    }
}

}  // namespace
