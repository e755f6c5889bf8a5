// Pictures as shown: every Exif orientation of JPEG, TIFF, PNG (eXIf) and
// WebP files turned upright by loads that ask for it, at the size shown,
// and kept as stored by loads that do not; the turn itself at every depth;
// the orientation rewritten to upright in an Exif block.
#include "ops/orientation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_decode.h"
#include "file/exif_orientation.h"
#include "kernel/pixel_convert.h"
#include "test_support.h"
#include "toolkit_test_util.h"
#include "win_kernel.h"

namespace tk {
extern const Codec kJpegCodec;
}

namespace {

using testsupport::dataPath;
using tktest::Bitmap;

// The upright original (tests/support/make_oriented.py): 32 x 24, red,
// green, blue and yellow blocks from the top left, row by row.
constexpr int32_t kWidth = 32, kHeight = 24;
constexpr uint32_t kBlocks[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};

bool near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 48) return false;
    return true;
}

// Checks that `bitmap` shows the four blocks where the original has them.
void expectUpright(const struct_TK_Bitmap &bitmap, const std::string &what) {
    ASSERT_EQ(bitmap.Width * kHeight, bitmap.Height * kWidth) << what << ": not landscape";
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            const int32_t x = bitmap.Width * (2 * bx + 1) / 4, y = bitmap.Height * (2 * by + 1) / 4;
            const uint32_t got = tktest::rgbAt(bitmap, x, y);
            EXPECT_TRUE(near(got, kBlocks[by][bx]))
                << what << ": block " << bx << "," << by << " is " << std::hex << got;
        }
}

struct OrientedFile {
    int32_t orientation;
    const char *ending;
};

std::string nameOf(const OrientedFile &file) {
    return "orientation/orientation_" + std::to_string(file.orientation) + "." + file.ending;
}

std::vector<OrientedFile> everyOrientedFile() {
    std::vector<OrientedFile> files;
    for (const char *ending : {"jpg", "tif", "png", "webp"})
        for (int32_t orientation = 1; orientation <= 8; ++orientation)
            files.push_back({orientation, ending});
    return files;
}

struct_load_options asShownOptions() {
    struct_load_options options;
    tk::defaultLoadOptions(&options, sizeof(options));
    options.Flags = TK_LOAD_AS_SHOWN;
    return options;
}

class OrientedPhoto : public ::testing::TestWithParam<OrientedFile> {};

TEST_P(OrientedPhoto, LoadsAsShownUprightAndOtherwiseAsStored) {
    const OrientedFile file = GetParam();
    const WideString path(dataPath(nameOf(file)));
    const bool sidesSwap = file.orientation >= 5;
    struct_load_options options = asShownOptions();

    Bitmap shown;
    struct_file_information info;
    info.uStructSize = sizeof(info);
    ASSERT_EQ(toolkit().loadFile(path.get(), shown.get(), sizeof(shown.handle), 24, TK_ORDER_BGR,
                                 &options, &info),
              TK_SUCCESS);
    EXPECT_EQ(shown->Width, kWidth);
    EXPECT_EQ(shown->Height, kHeight);
    expectUpright(shown.handle, nameOf(file) + " as shown");
    EXPECT_EQ(info.Orientation, file.orientation);
    EXPECT_EQ(info.ShownWidth, kWidth);
    EXPECT_EQ(info.Width, sidesSwap ? kHeight : kWidth);

    // From memory, the same.
    const std::vector<uint8_t> bytes = testsupport::readFile(dataPath(nameOf(file)));
    Bitmap fromMemory;
    ASSERT_EQ(toolkit().loadMemory(bytes.data(), fromMemory.get(), sizeof(fromMemory.handle), 24,
                                   TK_ORDER_BGR, int32_t(bytes.size()), &options, nullptr),
              TK_SUCCESS);
    expectUpright(fromMemory.handle, nameOf(file) + " from memory");

    // The sized load goes to the size shown, the other side following it.
    Bitmap sized;
    ASSERT_EQ(toolkit().loadFileSized(path.get(), sized.get(), sizeof(sized.handle), 16, 0, 24, 2,
                                      TK_ORDER_BGR, &options, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(sized->Width, 16);
    EXPECT_EQ(sized->Height, 12);
    expectUpright(sized.handle, nameOf(file) + " sized");

    // Without the option the stored sides stay.
    Bitmap stored;
    ASSERT_EQ(toolkit().loadFile(path.get(), stored.get(), sizeof(stored.handle), 24, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(stored->Width, sidesSwap ? kHeight : kWidth);
    EXPECT_EQ(stored->Height, sidesSwap ? kWidth : kHeight);

    // An information read tells the orientation and the sides shown.
    struct_file_information header;
    ASSERT_EQ(toolkit().readFileInfo(path.get(), &header, sizeof(header), 0, nullptr), TK_SUCCESS);
    EXPECT_EQ(header.Width, stored->Width);
    EXPECT_EQ(header.Orientation, file.orientation);
    EXPECT_EQ(header.ShownWidth, kWidth);
    EXPECT_EQ(header.ShownHeight, kHeight);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, OrientedPhoto, ::testing::ValuesIn(everyOrientedFile()),
                         [](const testing::TestParamInfo<OrientedFile> &info) {
                             return std::string(info.param.ending) + "_" +
                                    std::to_string(info.param.orientation);
                         });

// JPEG, PNG and WebP loads keep the stored pixels: each is the PNG's
// stored picture.
TEST(OrientedPhotoStored, PlainLoadsKeepTheStoredPixels) {
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
        const std::string stem = "orientation/orientation_" + std::to_string(orientation);
        Bitmap reference;
        const WideString png(dataPath(stem + ".png"));
        ASSERT_EQ(toolkit().loadFile(png.get(), reference.get(), sizeof(reference.handle), 24,
                                     TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        for (const char *ending : {".jpg", ".webp"}) {
            const WideString path(dataPath(stem + ending));
            Bitmap stored;
            ASSERT_EQ(toolkit().loadFile(path.get(), stored.get(), sizeof(stored.handle), 24,
                                         TK_ORDER_BGR, nullptr, nullptr),
                      TK_SUCCESS);
            for (int32_t y : {3, stored->Height - 4})
                for (int32_t x : {3, stored->Width - 4})
                    EXPECT_TRUE(near(tktest::rgbAt(stored.handle, x, y),
                                     tktest::rgbAt(reference.handle, x, y)))
                        << stem << ending << " at " << x << "," << y;
        }
    }
}

// A job opened with TK_LOAD_AS_SHOWN gives every load on its path without
// options (as the library's are) the picture upright; other paths, and
// loads after the job, are as stored.
TEST(OrientedPhotoJob, TheJobsFlagsReachLoadsWithoutOptions) {
    const WideString path(dataPath("orientation/orientation_6.jpg"));
    const WideString other(dataPath("orientation/orientation_8.jpg"));
    {
        TkSource job(path.get(), TK_LOAD_AS_SHOWN);
        ASSERT_EQ(job.status(), TK_SUCCESS);
        Bitmap whole, sized, elsewhere;
        ASSERT_EQ(toolkit().loadFile(path.get(), whole.get(), sizeof(whole.handle), 24,
                                     TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        expectUpright(whole.handle, "whole load of the job");
        ASSERT_EQ(toolkit().loadFileSized(path.get(), sized.get(), sizeof(sized.handle), 8, 0, 24,
                                          2, TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(sized->Width, 8);
        EXPECT_EQ(sized->Height, 6);
        // Options naming the job's source take its flags too.
        struct_load_options options;
        tk::defaultLoadOptions(&options, sizeof(options));
        job.useIn(&options);
        Bitmap named;
        ASSERT_EQ(toolkit().loadFile(path.get(), named.get(), sizeof(named.handle), 24,
                                     TK_ORDER_BGR, &options, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(named->Width, kWidth);
        ASSERT_EQ(toolkit().loadFile(other.get(), elsewhere.get(), sizeof(elsewhere.handle), 24,
                                     TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(elsewhere->Width, kHeight);
    }
    Bitmap after;
    ASSERT_EQ(toolkit().loadFile(path.get(), after.get(), sizeof(after.handle), 24, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(after->Width, kHeight);
}

// A still photo's frame list, as playback loads it, is upright when asked
// for as shown: from a codec of one picture (JPEG) and from one of frames
// (WebP, TIFF pages).
TEST(OrientedPhotoFrames, AStillPicturesFrameIsUpright) {
    for (const char *name : {"orientation_6.jpg", "orientation_8.webp", "orientation_7.tif"}) {
        const WideString path(dataPath(std::string("orientation/") + name));
        struct_load_options options = asShownOptions();
        HBITMAPLIST list = 0;
        ASSERT_EQ(toolkit().loadFrameList(path.get(), &list, 0, TK_ORDER_BGR, &options, nullptr),
                  TK_SUCCESS)
            << name;
        struct_TK_Bitmap frame;
        std::memset(&frame, 0, sizeof(frame));
        ASSERT_EQ(toolkit().getFrameListItem(list, 0, &frame, sizeof(frame)), TK_SUCCESS);
        EXPECT_EQ(frame.Width, kWidth) << name;
        expectUpright(frame, name);
        toolkit().destroyFrameList(list);
    }
}

// A JPEG shown on its side reduces while decoding toward the box turned
// into its stored sides: the reduced picture covers the box shown.
TEST(OrientedPhotoSized, ABoxBothWaysGivesTheSizeShown) {
    const WideString path(dataPath("orientation/orientation_6.jpg"));
    struct_load_options options = asShownOptions();
    Bitmap sized;
    ASSERT_EQ(toolkit().loadFileSized(path.get(), sized.get(), sizeof(sized.handle), 16, 12, 24, 2,
                                      TK_ORDER_BGR, &options, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(sized->Width, 16);
    EXPECT_EQ(sized->Height, 12);
    expectUpright(sized.handle, "16 x 12 box");
}

// A HEIF file is shown by its own transformations, which libheif applies:
// an Exif entry beside them is told, but not applied a second time.
TEST(OrientedPhotoHeif, TheExifEntryIsNotApplied) {
    const WideString path(dataPath("orientation/exif_6.heic"));
    struct_load_options options = asShownOptions();
    Bitmap shown;
    struct_file_information info;
    info.uStructSize = sizeof(info);
    ASSERT_EQ(toolkit().loadFile(path.get(), shown.get(), sizeof(shown.handle), 24, TK_ORDER_BGR,
                                 &options, &info),
              TK_SUCCESS);
    EXPECT_EQ(shown->Width, kHeight);
    EXPECT_EQ(shown->Height, kWidth);
    EXPECT_EQ(info.Orientation, 6);
    EXPECT_EQ(info.ShownWidth, kHeight);
    EXPECT_EQ(info.ShownHeight, kWidth);
}

// The turn, at every depth: each pixel of the picture shown comes from
// where the orientation put it.
TEST(TurnUpright, MovesEveryPixelAtEveryDepth) {
    constexpr int32_t w = 7, h = 5;
    // Where the stored picture (w x h) holds the pixel shown at (x, y) of
    // the upright one, for each orientation; `shownW`/`shownH` its sides.
    const auto storedAt = [&](int32_t orientation, int32_t x, int32_t y, int32_t shownW,
                              int32_t shownH, int32_t *sx, int32_t *sy) {
        switch (orientation) {
            case 1:
                *sx = x, *sy = y;
                break;
            case 2:
                *sx = shownW - 1 - x, *sy = y;
                break;
            case 3:
                *sx = shownW - 1 - x, *sy = shownH - 1 - y;
                break;
            case 4:
                *sx = x, *sy = shownH - 1 - y;
                break;
            case 5:
                *sx = y, *sy = x;
                break;
            case 6:
                *sx = y, *sy = shownW - 1 - x;
                break;
            case 7:
                *sx = shownH - 1 - y, *sy = shownW - 1 - x;
                break;
            case 8:
                *sx = shownH - 1 - y, *sy = x;
                break;
        }
    };
    for (int32_t depth : {1, 4, 8, 16, 24, 32, 48, 64}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        Bitmap pattern;
        ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(pattern.get(), w, h));
        const int32_t order = depth == 16 ? TK_ORDER_GRAY : TK_ORDER_BGR;
        ASSERT_EQ(tk::convertBitmap(pattern.get(), pattern.get(), depth, order), TK_SUCCESS);
        for (int32_t orientation = 1; orientation <= 8; ++orientation) {
            Bitmap turned;
            ASSERT_EQ(tk::convertBitmap(turned.get(), pattern.get(), depth, order), TK_SUCCESS);
            ASSERT_EQ(tk::turnUpright(turned.get(), orientation), TK_SUCCESS);
            const bool swap = orientation >= 5;
            ASSERT_EQ(turned->Width, swap ? h : w);
            ASSERT_EQ(turned->Height, swap ? w : h);
            for (int32_t y = 0; y < turned->Height; ++y)
                for (int32_t x = 0; x < turned->Width; ++x) {
                    int32_t sx = 0, sy = 0;
                    storedAt(orientation, x, y, turned->Width, turned->Height, &sx, &sy);
                    ASSERT_EQ(tktest::rgbAt(turned.handle, x, y),
                              tktest::rgbAt(pattern.handle, sx, sy))
                        << "depth " << depth << ", orientation " << orientation << " at " << x
                        << "," << y;
                }
        }
    }
}

// Rewriting an Exif block to upright changes the orientation's value and
// nothing else; a block without the entry, and one already upright, stay.
TEST(ExifOrientationRewrite, OnlyTheValueChanges) {
    std::vector<uint8_t> block;
    ASSERT_EQ(tk::kJpegCodec.readExif(
                  tktest::inMemory(tktest::fixtureFile("orientation/orientation_6.jpg")), &block),
              TK_SUCCESS);
    ASSERT_EQ(tk::exifOrientation(block.data(), block.size()), 6);
    const std::vector<uint8_t> before = block;
    ASSERT_TRUE(tk::exifWithOrientationOne(block));
    EXPECT_EQ(tk::exifOrientation(block.data(), block.size()), 1);
    ASSERT_EQ(block.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < block.size(); ++i) changed += block[i] != before[i];
    EXPECT_EQ(changed, 1u);
    const std::vector<uint8_t> upright = block;
    EXPECT_TRUE(tk::exifWithOrientationOne(block));
    EXPECT_EQ(block, upright);

    std::vector<uint8_t> withoutEntry;
    ASSERT_EQ(tk::kJpegCodec.readExif(tktest::inMemory(tktest::fixtureFile("exif/original.jpg")),
                                      &withoutEntry),
              TK_SUCCESS);
    const std::vector<uint8_t> kept = withoutEntry;
    EXPECT_TRUE(tk::exifWithOrientationOne(withoutEntry));
    EXPECT_EQ(withoutEntry, kept);
    // Big-endian blocks too: one directory of one entry, orientation 8.
    std::vector<uint8_t> motorola = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                     0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 8,  0, 0, 0, 0, 0, 0};
    ASSERT_EQ(tk::exifOrientation(motorola.data(), motorola.size()), 8);
    EXPECT_TRUE(tk::exifWithOrientationOne(motorola));
    EXPECT_EQ(tk::exifOrientation(motorola.data(), motorola.size()), 1);
    EXPECT_EQ(motorola[25], 1);
    // An entry of two values is not rewritten, and the block stays as it was.
    std::vector<uint8_t> twoValues = motorola;
    twoValues[23] = 2;
    twoValues[25] = 8;
    const std::vector<uint8_t> untouched = twoValues;
    ASSERT_EQ(tk::exifOrientation(twoValues.data(), twoValues.size()), 8);
    EXPECT_FALSE(tk::exifWithOrientationOne(twoValues));
    EXPECT_EQ(twoValues, untouched);
    // Bytes that are no Exif block are upright and cannot be rewritten.
    std::vector<uint8_t> noise = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF};
    EXPECT_EQ(tk::exifOrientation(noise.data(), noise.size()), 1);
    EXPECT_TRUE(tk::exifWithOrientationOne(noise));
}

}  // namespace
