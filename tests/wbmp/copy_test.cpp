// Copies of the codec object own their own picture memory and device
// bitmap: destroying, encoding or re-decoding one leaves the other whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CExtWbmp.h"
#include "test_support.h"
#include "wbmp_test_util.h"
#include "win_gdi.h"

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;
using namespace wbmptest;

namespace {

// Checks that copying a CExtWbmp gives a second object with its own picture memory and its own
// device bitmap. The fixture writes two small files, and the tests decode them, copy by
// constructor or assignment, then destroy, encode or overwrite one side and look at the other.
// Encode gives up the picture memory but keeps the header fields and the drawing, so copies are
// checked in that state too.
const Bytes kNineByTwo = {0, 0, 9, 2, 0xA5, 0x80, 0x3C, 0x00};
// The same picture without its four header bytes. Nine pixels need two bytes a row, the last seven
// bits being padding.
const Bytes kNineByTwoRows = {0xA5, 0x80, 0x3C, 0x00};

// Each test gets a fresh fixture, and so its own scratch folder with both files written again.
class CodecCopies : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("a.wbmp"), kNineByTwo);
        writeFile(dir.file("b.wbmp"), {0, 0, 1, 1, 0x80});
    }
    // Returned on the heap so that a test can destroy the source with reset() while the copy lives
    // on.
    std::unique_ptr<CExtWbmp> decoded(const char *name) {
        auto codec = std::make_unique<CExtWbmp>();
        CStringT path = widePath(dir.file(name));
        EXPECT_TRUE(codec->Decode(path));
        return codec;
    }
    // The copy holds the same picture in blocks and bitmaps of its own.
    static void expectSamePictureOwnedApart(CExtWbmp &copy, CExtWbmp &source) {
        ASSERT_TRUE(copy.IsValid());
        EXPECT_NE(copy.GetDib(), source.GetDib());
        // Equal sizes must be settled first, or the memcmp below could read past the shorter
        // block.
        ASSERT_EQ(copy.GetSize(), source.GetSize());
        EXPECT_EQ(0, std::memcmp(copy.GetDib(), source.GetDib(), size_t(copy.GetSize())));
        EXPECT_EQ(std::memcmp(&copy.infoHeader, &source.infoHeader, sizeof(BITMAPINFOHEADER)), 0);
        // Row 1 starts two bytes into the copy's own block. An address still pointing into the
        // source's block would fail here. The 2 ties this helper to pictures 9 to 16 pixels wide.
        EXPECT_EQ(copy.GetBits(1), static_cast<unsigned char *>(copy.GetDib()) + 2);
        EXPECT_NE(copy.conversionBitmap, nullptr);
        EXPECT_NE(copy.conversionBitmap, source.conversionBitmap);
        EXPECT_EQ(devicePixels(copy.conversionBitmap), devicePixels(source.conversionBitmap));
        // At the source's depth: a monochrome drawing is not copied at 32 bits.
        EXPECT_EQ(deviceBitsPerPixel(copy.conversionBitmap),
                  deviceBitsPerPixel(source.conversionBitmap));
    }
    ScratchDir dir;
};

TEST_F(CodecCopies, CopyConstructedOutlivesItsSource) {
    auto source = decoded("a.wbmp");
    auto copy = std::make_unique<CExtWbmp>(*source);
    expectSamePictureOwnedApart(*copy, *source);
    source.reset();

    // Read after the source is gone, so a bitmap shared with it would show up here.
    EXPECT_EQ(devicePixels(copy->conversionBitmap), rowPixels(9, 2, kNineByTwoRows));
    CStringT out = widePath(dir.file("out.wbmp"));
    ASSERT_TRUE(copy->Encode(out));
    // The output must equal the input byte for byte, header included, which shows that the copy
    // carries the sides as well as the rows.
    EXPECT_EQ(readFile(dir.file("out.wbmp")), kNineByTwo);
}

TEST_F(CodecCopies, AssignmentReplacesWhatTheTargetHeld) {
    auto source = decoded("a.wbmp");
    auto target = decoded("b.wbmp");
    // The handle is noted before the assignment overwrites the member, so its release can be
    // checked afterwards.
    HBITMAP targetsOwn = target->conversionBitmap;
    *target = *source;
    expectSamePictureOwnedApart(*target, *source);
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(targetsOwn), 0u) << "the target's earlier bitmap is released";

    // Encoding the source gives up its memory only.
    CStringT out = widePath(dir.file("out.wbmp"));
    ASSERT_TRUE(source->Encode(out));
    EXPECT_FALSE(source->IsValid());
    EXPECT_TRUE(target->IsValid());
    source.reset();
    EXPECT_EQ(0, std::memcmp(target->GetDib(), kNineByTwoRows.data(), kNineByTwoRows.size()));
}

// An assignment that released its own memory before copying would destroy the picture here. The
// block and the bitmap must even stay the same ones, not be replaced by equal copies.
TEST_F(CodecCopies, SelfAssignmentKeepsThePicture) {
    auto codec = decoded("a.wbmp");
    void *block = codec->GetDib();
    HBITMAP bitmap = codec->conversionBitmap;
    CExtWbmp &alias = *codec;
    *codec = alias;
    EXPECT_EQ(codec->GetDib(), block);
    EXPECT_EQ(codec->conversionBitmap, bitmap);
    EXPECT_EQ(devicePixels(bitmap), rowPixels(9, 2, kNineByTwoRows));
}

// The shared helper can't be used here, since it demands a valid copy and neither source has
// picture memory.
TEST_F(CodecCopies, EmptyAndEncodedObjectsCopyTheirState) {
    CExtWbmp empty;
    CExtWbmp emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.IsValid());
    EXPECT_EQ(emptyCopy.conversionBitmap, nullptr);
    EXPECT_EQ(emptyCopy.GetSize(), 0);

    // After an Encode the object keeps its description and its drawing.
    auto encoded = decoded("a.wbmp");
    CStringT out = widePath(dir.file("out.wbmp"));
    ASSERT_TRUE(encoded->Encode(out));
    CExtWbmp copy;
    copy = *encoded;
    // With no picture memory to copy, the copy is invalid like its source, yet the width, height
    // and drawing checked below must still come across.
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.infoHeader.biWidth, 9);
    EXPECT_EQ(copy.fileHeight, 2);
    EXPECT_NE(copy.conversionBitmap, encoded->conversionBitmap);
    EXPECT_EQ(devicePixels(copy.conversionBitmap), rowPixels(9, 2, kNineByTwoRows));
}

}  // namespace
