// The image object's record: initial state, emptying, copying and assignment.
#include <gtest/gtest.h>

#include <cstring>

#include "extImage.h"
#include "toolkit.h"

namespace {

// The marker of an object that holds a picture. IsValid answers 0 with the marker and 1 without
// it, so the expectations below read the opposite way to the method's name.
constexpr int kMarker = 0x12348765;

// Puts a real toolkit picture of the given size into an object, as a load
// would, with the file information a load would leave.
void givePicture(extImage &image, int width, int height, int bitsPerPixel) {
    ASSERT_EQ(toolkit().createBitmap(&image.bitmap, sizeof(image.bitmap), 1, width, height,
                                     bitsPerPixel, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    // Delete acts on an object that carries the marker; without this line it would leave the
    // picture where it is.
    image.magicNumber = kMarker;
    image.fileInfo.uStructSize = sizeof(image.fileInfo);
    image.fileInfo.Format = TK_FMT_PNG;
    image.fileInfo.Width = width;
    image.fileInfo.Height = height;
    // Stays at 32 whatever depth the bitmap gets, so a test with a 24-bit picture can tell whether
    // GetBpp answers from fileInfo or from the bitmap.
    image.fileInfo.BitsPerPixel = 32;
    image.fileInfo.TotalPages = 3;
    image.animate = true;
}

// A 32-bit picture with its alpha mask and the paint region made from it,
// as a load of a PNG with alpha leaves them.
void giveMaskedPicture(extImage &image, int width, int height) {
    givePicture(image, width, height, 32);
    ASSERT_EQ(toolkit().extractAlpha(&image.bitmap, &image.alphaBitmap, sizeof(image.alphaBitmap)),
              TK_SUCCESS);
    // Needs the mask made in the step before. The region belongs to the picture's handle, which is
    // where tk_has_region looks for it.
    ASSERT_EQ(toolkit().regionFromMask(&image.bitmap, nullptr, &image.alphaBitmap, 1), TK_SUCCESS);
}

TEST(ImageObject, NewObjectIsEmpty) {
    extImage image;
    EXPECT_EQ(image.IsValid(), 1);
    EXPECT_EQ(image.GetMagicNumber(), 0);
    EXPECT_FALSE(image.IsAnimate());
    EXPECT_EQ(image.GetNumFrames(), 0);
    EXPECT_EQ(image.GetBpp(), 0);
    EXPECT_EQ(image.GetImageSize(), 0);
    // The handle initialisation's 1, 1, 1: a 1 x 1 handle without pixel memory.
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.GetHeight(), 1);
    EXPECT_FALSE(tk_has_bitmap(&image.bitmap));
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.bitmapList, 0u);
    EXPECT_EQ(image.Delete(), 0);
    EXPECT_EQ(image.IsValid(), 1);
    extImage ignoredValues(7, 8, 9, 10);
    EXPECT_EQ(ignoredValues.IsValid(), 1);
}

TEST(ImageObject, DeleteEmptiesOnceAndKeepsFileFacts) {
    // Taken outside the inner scope, so the last check also covers what the destructor does after
    // Delete.
    const uint32_t before = tk_live_bitmap_count();
    {
        extImage image;
        givePicture(image, 640, 480, 24);
        EXPECT_EQ(image.IsValid(), 0);
        EXPECT_EQ(image.GetMagicNumber(), kMarker);
        EXPECT_EQ(image.GetWidth(), 640);
        EXPECT_GT(image.GetImageSize(), 0);

        EXPECT_EQ(image.Delete(), 0);
        EXPECT_EQ(image.IsValid(), 1);
        // An emptied object reports 0 x 0, unlike the 1 x 1 of a new one.
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
        EXPECT_EQ(image.GetImageSize(), 0);
        // Delete leaves fileInfo and the animate flag alone, so these three still give the values
        // of the load.
        EXPECT_EQ(image.GetNumFrames(), 3);
        EXPECT_EQ(image.GetBpp(), 32);
        EXPECT_TRUE(image.IsAnimate());
        EXPECT_EQ(tk_live_bitmap_count(), before);

        // A second Delete finds no marker and does nothing.
        EXPECT_EQ(image.Delete(), 0);
        EXPECT_EQ(image.GetNumFrames(), 3);
    }
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

TEST(ImageObject, GetBppIsTheLow16BitsOfTheFileDepth) {
    extImage image;
    // 0x10020 is 65536 + 32: the bit above the low 16 is dropped and 32 is left. The object has no
    // picture, so the depth is read without asking for the marker.
    image.fileInfo.BitsPerPixel = 0x10020;
    EXPECT_EQ(image.GetBpp(), 0x20);
}

TEST(ImageObject, CopyConstructionCopiesThePictureOnly) {
    extImage source;
    givePicture(source, 640, 480, 24);
    ASSERT_EQ(toolkit().fillBitmap(&source.bitmap, RGB(10, 20, 30)), TK_SUCCESS);
    // A byte copy of the handle, compared at the end to show that copying left the source's handle
    // unchanged.
    const struct_TK_Bitmap sourceHandle = source.bitmap;

    extImage copy(source);
    EXPECT_EQ(copy.GetMagicNumber(), kMarker);
    EXPECT_EQ(copy.GetWidth(), 640);
    EXPECT_EQ(copy.GetHeight(), 480);
    // The bitmap's own depth, where the source's fileInfo says 32. The copy takes over neither
    // fileInfo nor the animate flag, hence also the 0 frames below.
    EXPECT_EQ(copy.GetBpp(), 24);
    int width = 0, height = 0;
    EXPECT_EQ(copy.GetImageInfo(&width, &height), 0);
    EXPECT_EQ(copy.GetNumFrames(), 0);
    EXPECT_FALSE(copy.IsAnimate());
    EXPECT_NE(copy.bitmap.MemoryId, source.bitmap.MemoryId);
    uint32_t argb = 0;
    // The bottom right pixel of 640 x 480. RGB(10, 20, 30) is 0x0A, 0x14, 0x1E; the pixel value
    // has red in its high byte, while a COLORREF has red in the low one.
    ASSERT_TRUE(tk_get_pixel(&copy.bitmap, 639, 479, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(std::memcmp(&sourceHandle, &source.bitmap, sizeof(sourceHandle)), 0);
    EXPECT_EQ(source.GetBpp(), 32);
}

int refuseCopyRect(struct_TK_Bitmap *, struct_TK_Bitmap *, uint32_t, int32_t, int32_t, int32_t,
                   int32_t) {
    return TK_ERR_NO_MEMORY;
}

TEST(ImageObject, CopyOfAPictureTheToolkitCannotCopyIsEmpty) {
    extImage source;
    givePicture(source, 32, 16, 24);
    ScopedToolkitBinding binding;
    binding.table().copyRect = &refuseCopyRect;
    extImage copy(source);
    // A refused copy must not leave the marker behind, or the object would claim a picture it does
    // not have.
    EXPECT_EQ(copy.IsValid(), 1);
    EXPECT_EQ(copy.GetNumFrames(), 0);
}

TEST(ImageObject, AssignmentGivesAnIndependentCopyReleasedOnce) {
    const uint32_t before = tk_live_bitmap_count();
    {
        extImage source;
        ASSERT_NO_FATAL_FAILURE(giveMaskedPicture(source, 64, 48));
        extImage target;
        givePicture(target, 8, 8, 24);  // what the target held is released first
        target = source;
        EXPECT_EQ(target.GetMagicNumber(), kMarker);
        EXPECT_EQ(target.GetWidth(), 64);
        EXPECT_EQ(target.GetHeight(), 48);
        // Unlike copy construction, assignment carries over fileInfo and the animate flag: 3
        // frames here, 0 there.
        EXPECT_EQ(target.GetNumFrames(), 3);
        EXPECT_TRUE(target.IsAnimate());
        EXPECT_TRUE(tk_has_bitmap(&target.alphaBitmap));
        EXPECT_EQ(tk_has_region(&target.bitmap), tk_has_region(&source.bitmap));

        // Emptying one leaves the other whole.
        source.Delete();
        EXPECT_TRUE(tk_has_bitmap(&target.bitmap));
        // The operator sees the same object on both sides. If it released the target before
        // copying, the 64-pixel-wide picture would be lost.
        extImage &self = target;
        target = self;
        EXPECT_EQ(target.GetWidth(), 64);
    }
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

bool answerNo(const struct_TK_Bitmap *) { return false; }

TEST(ImageObject, AssignmentCopiesTheMaskAndRegionTheBindingReports) {
    extImage source;
    ASSERT_NO_FATAL_FAILURE(giveMaskedPicture(source, 16, 8));
    // Assignment asks the binding whether there is a mask and a region, and copies what it is told
    // of. In the last case hasBitmap answers no, yet the picture itself must still arrive.
    const struct {
        bool maskSeen, regionSeen;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maskSeen << c.regionSeen);
        ScopedToolkitBinding binding;
        if (!c.maskSeen) binding.table().hasBitmap = &answerNo;
        if (!c.regionSeen) binding.table().hasRegion = &answerNo;
        extImage target;
        target = source;
        // These checks call the toolkit functions directly, not through the replaced table, so
        // they see the real state of the target.
        EXPECT_TRUE(tk_has_bitmap(&target.bitmap));
        EXPECT_EQ(tk_has_bitmap(&target.alphaBitmap), c.maskSeen);
        EXPECT_EQ(tk_has_region(&target.bitmap), c.regionSeen);
    }
}

TEST(ImageObject, AssignmentFromAnEmptyObjectEmptiesTheTarget) {
    const uint32_t before = tk_live_bitmap_count();
    extImage target;
    givePicture(target, 8, 8, 24);
    extImage empty;
    target = empty;
    EXPECT_EQ(target.IsValid(), 1);
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

TEST(ImageObject, InitDataGroupDropsThePictureAndMarker) {
    const uint32_t before = tk_live_bitmap_count();
    {
        extImage image;
        givePicture(image, 4, 4, 32);
        ASSERT_EQ(
            toolkit().extractAlpha(&image.bitmap, &image.alphaBitmap, sizeof(image.alphaBitmap)),
            TK_SUCCESS);
        // The picture is released here but the mask is not: of the two live bitmaps one remains,
        // in an object without a marker.
        image.InitDataGroup();
        EXPECT_EQ(image.IsValid(), 1);
        EXPECT_EQ(image.GetNumFrames(), 3);  // fileInfo is not touched
        EXPECT_FALSE(tk_has_bitmap(&image.bitmap));
        EXPECT_EQ(tk_live_bitmap_count(), before + 1);  // the mask, freed when emptied

        // Assignment and the end of the object free what is left.
        extImage other;
        givePicture(other, 2, 2, 24);
        other.InitDataGroup();
        // The source has no marker, so its mask is not duplicated and the count stays at one.
        other = image;
        EXPECT_EQ(tk_live_bitmap_count(), before + 1);
    }
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

TEST(ImageObject, ImageSizeOfATwoGigabytePictureIsNotNegative) {
    // 16384 x 16384 at 64 bits per pixel: 2^31 bytes, never touched.
    extImage image;
    givePicture(image, 16384, 16384, 64);
    EXPECT_EQ(image.bitmap.Size, uint32_t(1) << 31);
    // 2^31 is one more than an int can hold. The result stops at 2^31 - 1 instead of wrapping to a
    // negative size.
    EXPECT_EQ(image.GetImageSize(), INT32_MAX);
}

}  // namespace
