// Kernel module: copying pictures between handles and taking alpha out.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::patternRgb;
using tktest::rgb;
using tktest::rgbAt;

// A picture at `bits` whose index at (x, y) is (x * 3 + y) modulo 2^bits,
// with a palette of distinct colours.
void makeIndexed(Bitmap &bitmap, int32_t bits, int32_t width, int32_t height, int32_t view) {
    // RGBQUAD lists blue, green, red: entry 3 is blue 3, green 252, red 21. Blue equals the index,
    // so no two entries are alike and a wrong index shows up as a wrong colour.
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    // Stops here if the bitmap could not be made, as the loops below write straight into its rows.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap.get(), width, height, bits, TK_ORDER_BGR, view, palette));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The index steps by 3 along a row and by 1 down a column, so a copy shifted by one
            // pixel either way does not match.
            const uint32_t index = uint32_t(x * 3 + y) % (1u << bits);
            // Sub-byte pixels are packed from the high bits down, and the |= needs rows that start
            // as zero. At 4 bits, pixel (3, 0) has index 9 and goes into the low half of byte 1;
            // at 1 bit, pixel 9 is bit 6 of byte 1.
            uint8_t *row = bitmap.row(y);
            if (bits == 8) row[x] = uint8_t(index);
            if (bits == 4) row[x / 2] |= uint8_t(x % 2 ? index : index << 4);
            if (bits == 1) row[x / 8] |= uint8_t(index << (7 - x % 8));
        }
}

TEST(KernelCopy, CopyRectTakesTheRectangleAtEveryDepth) {
    // From column 3, the 13 pixels at 1 bit are source bits 3 to 15, spread over two bytes, and
    // must land at bits 0 to 12. At 4 bits the copy starts in the middle of a byte; at 8 bits no
    // shift is needed.
    for (int32_t bits : {1, 4, 8}) {
        Bitmap source, part;
        makeIndexed(source, bits, 21, 7, TK_BOTTOM_LEFT);
        // An odd left edge makes sub-byte pictures shift their bits.
        ASSERT_EQ(tk::copyRect(part.get(), source.get(), 164, 3, 2, 13, 4), TK_SUCCESS);
        EXPECT_EQ(part->Width, 13);
        EXPECT_EQ(part->Height, 4);
        EXPECT_EQ(part->BitsPerPixel, bits);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 13; ++x)
                ASSERT_EQ(rgbAt(part.handle, x, y), rgbAt(source.handle, x + 3, y + 2))
                    << bits << " bits " << x << "," << y;
    }
    Bitmap source, part;
    tktest::makePattern24(source.get(), 10, 8, TK_ORDER_RGB);
    // Set on the source so the checks below show that a copy carries the transparent colour and
    // its flag along with the channel order.
    source->Flags |= TK_BITMAP_TRANSPARENT;
    source->TransparentColor = RGB(1, 2, 3);
    ASSERT_EQ(tk::copyRect(part.get(), source.get(), 164, 0, 0, 10, 8), TK_SUCCESS);
    EXPECT_EQ(part->Order, TK_ORDER_RGB);
    EXPECT_EQ(part->Flags & TK_BITMAP_TRANSPARENT, uint32_t(TK_BITMAP_TRANSPARENT));
    EXPECT_EQ(part->TransparentColor, RGB(1, 2, 3));
    EXPECT_EQ(rgbAt(part.handle, 9, 7), patternRgb(9, 7));
}

TEST(KernelCopy, CopyRectRefusesRectanglesOutsideAndWorksInPlace) {
    Bitmap source, part;
    tktest::makePattern24(source.get(), 10, 8);
    // In order: left of the picture, one column too wide, one column past the right edge (9 + 2 =
    // 11), no width, negative height, and a left edge whose sum with the width overflows 32 bits.
    const int32_t outside[][4] = {{-1, 0, 2, 2}, {0, 0, 11, 1}, {9, 7, 2, 1},
                                  {0, 0, 0, 1},  {5, 5, 1, -1}, {2147483647, 0, 1, 1}};
    for (const auto &r : outside)
        EXPECT_EQ(tk::copyRect(part.get(), source.get(), 164, r[0], r[1], r[2], r[3]),
                  TK_ERR_INVALID_PARAM);
    // A refused copy must leave an empty target empty.
    EXPECT_FALSE(tk_has_bitmap(part.get()));
    const uint32_t live = tk_live_bitmap_count();
    // Source and target are the same handle, so the pixels must be read before the old memory is
    // let go. The unchanged count of live bitmaps shows that the old memory was released and not
    // leaked.
    ASSERT_EQ(tk::copyRect(source.get(), source.get(), 164, 4, 1, 3, 2), TK_SUCCESS);
    EXPECT_EQ(source->Width, 3);
    EXPECT_EQ(rgbAt(source.handle, 0, 0), patternRgb(4, 1));
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST(KernelCopy, CopyImageDataNeedsTheSameShapeAndCrossesViews) {
    Bitmap top, bottom, other;
    makeIndexed(top, 8, 6, 5, TK_TOP_LEFT);
    makeIndexed(bottom, 8, 6, 5, TK_BOTTOM_LEFT);
    const tk::MemoryRef bottomMemory = bottom.memory();
    // Both pictures were filled alike, so the target is wiped first; otherwise the comparison
    // would pass even if nothing were copied.
    std::memset(bottomMemory->pixels, 0, bottom->Size);
    ASSERT_EQ(tk::copyImageData(bottom.get(), top.get()), TK_SUCCESS);
    // Equal coordinates must match although the two views store their rows in opposite order.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(rgbAt(bottom.handle, x, y), rgbAt(top.handle, x, y));
    // The same 6 x 5 size but 24 bits instead of 8: the depth is part of the shape.
    tktest::makePattern24(other.get(), 6, 5);
    EXPECT_EQ(tk::copyImageData(other.get(), top.get()), TK_ERR_INVALID_PARAM);
}

TEST(KernelCopy, ExtractAlphaGivesAGrayMaskOrRefuses) {
    for (int32_t bits : {32, 64}) {
        Bitmap picture, alpha;
        ASSERT_NO_FATAL_FAILURE(
            tktest::makeBitmap(picture.get(), 4, 3, bits, TK_ORDER_BGR, TK_BOTTOM_LEFT));
        // One byte per channel at 32 bits, two at 64. Alpha is the fourth channel, so at 64 bits
        // pixel 1 has it in bytes 14 and 15. Both bytes get the same value, which leaves no
        // rounding when 16 bits are reduced to 8.
        const int32_t channelBytes = bits / 32;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                for (int32_t b = 0; b < channelBytes; ++b)
                    picture.row(y)[(x * 4 + 3) * channelBytes + b] = uint8_t(x * 60 + y);
        ASSERT_EQ(tk::extractAlpha(picture.get(), alpha.get(), 164), TK_SUCCESS);
        EXPECT_EQ(alpha->BitsPerPixel, 8);
        EXPECT_EQ(alpha->Order, TK_ORDER_GRAY);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // At most 3 * 60 + 2 = 182, so the levels fit in a byte and differ for each pixel.
                const uint32_t level = uint32_t(x * 60 + y);
                ASSERT_EQ(rgbAt(alpha.handle, x, y), rgb(level, level, level)) << bits;
            }
    }
    // A 24-bit picture has no alpha channel, so the call is refused and no mask is created.
    Bitmap opaque, alpha;
    tktest::makePattern24(opaque.get(), 2, 2);
    EXPECT_EQ(tk::extractAlpha(opaque.get(), alpha.get(), 164), TK_ERR_INVALID_PARAM);
    EXPECT_FALSE(tk_has_bitmap(alpha.get()));
}

TEST(KernelCopy, BitmapCopyConvertsIntoTheExistingBitmap) {
    Bitmap source, target;
    tktest::makePattern24(source.get(), 6, 4);
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(target.get(), 6, 4, 32, TK_ORDER_RGB, TK_BOTTOM_LEFT));
    // Fields the source does not share, so their survival shows that the copy changes the target's
    // pixels and not its description.
    target->Flags |= TK_BITMAP_TRANSPARENT;
    target->BackgroundColor = RGB(9, 9, 9);
    // An unchanged id proves that the pixels went into the existing memory and no new bitmap took
    // its place.
    const uint32_t id = target->MemoryId;
    ASSERT_EQ(tk::bitmapCopy(target.get(), source.get()), TK_SUCCESS);
    // Same memory, same shape and fields; the pixels are the source's.
    EXPECT_EQ(target->MemoryId, id);
    EXPECT_EQ(target->BitsPerPixel, 32);
    EXPECT_EQ(target->Order, TK_ORDER_RGB);
    EXPECT_EQ(target->BackgroundColor, RGB(9, 9, 9));
    EXPECT_NE(target->Flags & TK_BITMAP_TRANSPARENT, 0u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(rgbAt(target.handle, x, y), patternRgb(x, y));
}

TEST(KernelCopy, BitmapCopyOfOtherSizesCopiesTheCommonArea) {
    Bitmap source, target;
    tktest::makePattern24(source.get(), 4, 2);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(target.get(), 6, 3, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // A known colour everywhere, so that pixels outside the common 4 x 2 area can be seen to stay
    // untouched.
    ASSERT_EQ(tk::fillBitmap(target.get(), RGB(1, 2, 3)), TK_SUCCESS);
    ASSERT_EQ(tk::bitmapCopy(target.get(), source.get()), TK_SUCCESS);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(rgbAt(target.handle, x, y), x < 4 && y < 2 ? patternRgb(x, y) : rgb(1, 2, 3));
}

TEST(KernelCopy, BitmapCopyOfAPalettePicture) {
    // Into a canvas created without a palette: the canvas takes the frame's
    // palette along with its indices.
    Bitmap frame, canvas;
    makeIndexed(frame, 8, 5, 3, TK_TOP_LEFT);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(canvas.get(), 5, 3, 8, TK_ORDER_BGR, TK_TOP_LEFT));
    ASSERT_EQ(tk::bitmapCopy(canvas.get(), frame.get()), TK_SUCCESS);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(rgbAt(canvas.handle, x, y), rgbAt(frame.handle, x, y));
    // A smaller frame keeps the canvas palette: its pixels take the nearest
    // entries, and the canvas pixels outside keep their colours.
    Bitmap small;
    // Red is 22 here and 21 in canvas entry 3 (3 * 7); blue and green are equal, so the match is
    // close but not exact.
    RGBQUAD palette[2] = {{0, 0, 0, 0}, {3, 252, 22, 0}};  // entry 1 nearest canvas entry 3
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(small.get(), 2, 1, 1, TK_ORDER_BGR, TK_TOP_LEFT, palette));
    // 0x40 is binary 01000000: bit 7 is pixel 0 with entry 0, bit 6 is pixel 1 with entry 1.
    small.row(0)[0] = 0x40;  // pixel 1 is entry 1
    const uint32_t outside = rgbAt(canvas.handle, 4, 2);
    ASSERT_EQ(tk::bitmapCopy(canvas.get(), small.get()), TK_SUCCESS);
    // Reads the stored index and not the colour, to show that the pixel was mapped to an entry the
    // canvas already had.
    EXPECT_EQ(canvas.row(0)[1], 3);
    EXPECT_EQ(rgbAt(canvas.handle, 4, 2), outside);
}

TEST(KernelCopy, PaletteCountsOverwrittenByTheCallerStayWithinTheTable) {
    // A handle is the caller's record: its count of colours may say anything.
    Bitmap frame, canvas, part;
    makeIndexed(frame, 8, 3, 2, TK_TOP_LEFT);
    makeIndexed(canvas, 8, 5, 3, TK_TOP_LEFT);
    // As a signed number this count would be -1, while the canvas's count below is the largest
    // positive one, so both a signed and an unsigned comparison are put to the test.
    frame->ColorsUsed = 0xFFFFFFFFu;
    canvas->ColorsUsed = 0x7FFFFFFFu;
    // The frame covers part of the canvas: its indices are matched against
    // the canvas palette, as far as that palette goes.
    ASSERT_EQ(tk::bitmapCopy(canvas.get(), frame.get()), TK_SUCCESS);
    // Both palettes hold the same entries, so the nearest match is exact and the colours must be
    // equal.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            ASSERT_EQ(rgbAt(canvas.handle, x, y), rgbAt(frame.handle, x, y));

    ASSERT_EQ(tk::copyRect(part.get(), frame.get(), sizeof(struct_TK_Bitmap), 0, 0, 2, 2),
              TK_SUCCESS);
    // The copy gets the real size of an 8-bit palette, not the count written into the source
    // handle.
    EXPECT_EQ(part->ColorsUsed, 256u);
    // Room for more than 256 entries, so the limit has to come from the palette and not from the
    // size of this array.
    RGBQUAD entries[300];
    EXPECT_EQ(tk_get_palette(frame.get(), entries, 300), 256u);
}

}  // namespace
