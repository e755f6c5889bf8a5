// Kernel module: creating, initialising, accessing, filling and freeing
// bitmaps, and the size limits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// One pixel layout for the create test: depth, colour order and view. The picture size is not part
// of it, because the test body fixes it at 13 x 5.
struct Shape {
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
};

// Runs the one test body below once per Shape, so a failure names the layout that broke.
class CreateEachShape : public ::testing::TestWithParam<Shape> {};

// Creates a picture from a shape alone, with neither palette nor data, and checks the handle's
// fields first, then the pixels, then the palette. A width of 13 leaves the pixel data of a row
// short of a 4-byte boundary at several depths, so a stride computed without padding would be
// noticed.
TEST_P(CreateEachShape, FillsTheHandleAndZeroesThePixels) {
    const Shape shape = GetParam();
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap.get(), 13, 5, shape.bitsPerPixel, shape.order, shape.view));
    const struct_TK_Bitmap &h = bitmap.handle;
    // Rows are rounded up to whole 32-bit units. At 24 bits, 13 pixels take 312 bits, (312 + 31) /
    // 32 is 10 units, and the stride is 40 bytes for 39 bytes of pixels. At 1 bit it is 4 bytes.
    const int32_t stride = int32_t(((13 * shape.bitsPerPixel + 31) / 32) * 4);
    EXPECT_EQ(h.uStructSize, 164u);
    EXPECT_EQ(h.Width, 13);
    EXPECT_EQ(h.Height, 5);
    EXPECT_EQ(h.BitsPerPixel, shape.bitsPerPixel);
    EXPECT_EQ(h.BytesPerLine, stride);
    EXPECT_EQ(h.Order, shape.order);
    EXPECT_EQ(h.ViewPerspective, shape.view);
    // Only the allocated bit is compared, so other flags may be set without failing the test.
    EXPECT_EQ(h.Flags & TK_BITMAP_ALLOCATED, uint32_t(TK_BITMAP_ALLOCATED));
    EXPECT_EQ(h.Size, uint32_t(stride * 5));
    EXPECT_TRUE(tk_has_bitmap(&h));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(rgbAt(h, x, y), 0u) << x << "," << y;
    if (shape.bitsPerPixel <= 8) {
        // Without a palette: a gray ramp.
        const uint32_t count = 1u << shape.bitsPerPixel;
        // A palette picture reports a full table for its depth: 2, 16 or 256 entries.
        EXPECT_EQ(h.ColorsUsed, count);
        std::vector<RGBQUAD> palette(count);
        ASSERT_EQ(tk_get_palette(&h, palette.data(), count), count);
        EXPECT_EQ(palette.back().rgbRed, 255);
        // The middle entry pins the slope of the ramp, which the last entry alone would not. For
        // 16 entries, entry 8 is 8 * 255 / 15 = 136; for 256 entries, entry 128 is 128.
        EXPECT_EQ(palette[count / 2].rgbGreen, (count / 2) * 255 / (count - 1));
    } else {
        // Above 8 bits there is no palette, and that includes 16-bit gray.
        EXPECT_EQ(h.ColorsUsed, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, CreateEachShape,
    ::testing::Values(Shape{1, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{4, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                      Shape{8, TK_ORDER_GRAY, TK_TOP_LEFT}, Shape{8, TK_ORDER_RGB, TK_BOTTOM_LEFT},
                      Shape{16, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{16, TK_ORDER_GRAY, TK_TOP_LEFT},
                      Shape{24, TK_ORDER_BGR, TK_BOTTOM_LEFT}, Shape{24, TK_ORDER_RGB, TK_TOP_LEFT},
                      Shape{32, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{32, TK_ORDER_RGB, TK_BOTTOM_LEFT},
                      Shape{48, TK_ORDER_BGR, TK_TOP_LEFT},
                      Shape{64, TK_ORDER_RGB, TK_BOTTOM_LEFT}));

// Calls createBitmap on a handle that already holds a picture, so that a refusal can be shown to
// neither free nor replace what was there. Arguments must therefore be checked before the old
// picture is touched.
TEST(Kernel, CreateRefusesBadArgumentsAndLeavesTheHandle) {
    struct Case {
        uint32_t structSize;
        uint32_t memoryKind;
        int32_t width, height, bitsPerPixel, order, view;
        int expected;
    };
    // The parameter rows each spoil one argument of an otherwise valid 4 x 4, 24-bit request. The
    // limit rows separate two rules: 70000 x 1 at 8 bits needs only about 70 KB, so the side
    // length itself is refused, while 20000 x 20000 at 32 bits has shorter sides but needs 1.6 GB.
    const Case cases[] = {
        {163, 1, 4, 4, 24, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_STRUCT_SIZE},
        {164, 7, 4, 4, 24, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 0, 4, 24, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 4, -4, 24, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 4, 4, 2, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 4, 4, 24, TK_ORDER_GRAY, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 4, 4, 24, 5, TK_TOP_LEFT, TK_ERR_INVALID_PARAM},
        {164, 1, 4, 4, 24, TK_ORDER_BGR, 2, TK_ERR_INVALID_PARAM},
        // Limits, checked before anything is allocated.
        {164, 1, 70000, 1, 8, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_NO_MEMORY},
        {164, 1, 1, 70000, 8, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_NO_MEMORY},
        {164, 1, 20000, 20000, 32, TK_ORDER_BGR, TK_TOP_LEFT, TK_ERR_NO_MEMORY},
    };
    Bitmap bitmap;
    tktest::makePattern24(bitmap.get(), 3, 2);
    // A byte copy of the whole record is kept, so a change to any field shows up, not just to
    // those a test would think to name.
    const struct_TK_Bitmap before = bitmap.handle;
    const uint32_t live = tk_live_bitmap_count();
    for (const Case &c : cases) {
        EXPECT_EQ(tk::createBitmap(bitmap.get(), c.structSize, c.memoryKind, c.width, c.height,
                                   c.bitsPerPixel, c.order, nullptr, c.view, nullptr, 0),
                  c.expected)
            << c.width << "x" << c.height << "x" << c.bitsPerPixel;
        // The count would rise if a refused call left new memory behind, and fall if it had
        // released the old picture.
        EXPECT_EQ(tk_live_bitmap_count(), live);
        EXPECT_EQ(std::memcmp(&bitmap.handle, &before, sizeof(before)), 0);
    }
    EXPECT_EQ(
        tk::createBitmap(nullptr, 164, 1, 4, 4, 24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
        TK_ERR_INVALID_PARAM);
    // An unchanged handle is not enough: the pixels behind it must also have survived all the
    // refused calls.
    EXPECT_EQ(rgbAt(bitmap.handle, 2, 1), tktest::patternRgb(2, 1));
}

// Three 8-bit pixels pad to a stride of 4, so the 8 data bytes are two stored rows: 1,1,1 and
// 2,0,2, each with one padding byte. With the bottom row first, the row of ones is read back at y
// = 1 and the other at y = 0.
TEST(Kernel, CreateCopiesPaletteAndDataInStoredRowOrder) {
    // 8-bit, 3 x 2, bottom row first: stored row 0 is the bottom row.
    RGBQUAD palette[256] = {};
    // RGBQUAD lists blue, green, red and a reserved byte, so the third value is the red one.
    palette[1] = RGBQUAD{0, 0, 255, 0};  // red
    palette[2] = RGBQUAD{255, 0, 0, 0};  // blue
    const uint8_t data[8] = {1, 1, 1, 0, 2, 0, 2, 0};
    Bitmap bitmap;
    ASSERT_EQ(tk::createBitmap(bitmap.get(), 164, 1, 3, 2, 8, TK_ORDER_BGR, palette, TK_BOTTOM_LEFT,
                               data, sizeof(data)),
              TK_SUCCESS);
    EXPECT_EQ(rgbAt(bitmap.handle, 0, 1), rgb(255, 0, 0));
    EXPECT_EQ(rgbAt(bitmap.handle, 0, 0), rgb(0, 0, 255));
    // Index 0 points at a palette entry left at zero, which is black.
    EXPECT_EQ(rgbAt(bitmap.handle, 1, 0), 0u);
    // Data shorter than the picture is refused.
    Bitmap other;
    // Two rows of 4 bytes need 8. Seven bytes are refused even though the one left out is only row
    // padding, and the handle stays without a picture.
    EXPECT_EQ(tk::createBitmap(other.get(), 164, 1, 3, 2, 8, TK_ORDER_BGR, palette, TK_BOTTOM_LEFT,
                               data, 7),
              TK_ERR_INVALID_PARAM);
    EXPECT_FALSE(tk_has_bitmap(other.get()));
}

TEST(Kernel, InitialisedHandleDescribesAShapeWithoutMemory) {
    struct_TK_Bitmap handle;
    // The record is filled with a non-zero pattern first, so a field that initBitmapHandle fails
    // to set keeps the pattern and does not pass as zero by luck.
    std::memset(&handle, 0x5A, sizeof(handle));
    ASSERT_EQ(tk::initBitmapHandle(&handle, 164, 1, 1, 1), TK_SUCCESS);
    EXPECT_EQ(handle.uStructSize, 164u);
    EXPECT_EQ(handle.Width, 1);
    EXPECT_EQ(handle.Height, 1);
    EXPECT_EQ(handle.BitsPerPixel, 1);
    EXPECT_EQ(handle.Size, 0u);
    EXPECT_EQ(handle.Flags, 0u);
    EXPECT_FALSE(tk_has_bitmap(&handle));
    EXPECT_EQ(tk::initBitmapHandle(&handle, 160, 1, 1, 1), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(tk::initBitmapHandle(nullptr, 164, 1, 1, 1), TK_ERR_INVALID_PARAM);
}

// Pairs an empty handle with a full one. For copyImageData, bitmapCopy and regionFromMask the
// empty handle is tried in both positions, since a check on one argument alone would let the other
// through.
TEST(Kernel, OperationsNeedPixelMemory) {
    Bitmap empty, full;
    tktest::makePattern24(full.get(), 2, 2);
    struct_TK_Bitmap *e = empty.get();
    EXPECT_EQ(tk::beginAccess(e), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::endAccess(e), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::fillBitmap(e, 0), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::copyImageData(full.get(), e), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::copyImageData(e, full.get()), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::copyRect(full.get(), e, 164, 0, 0, 1, 1), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::extractAlpha(e, full.get(), 164), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::bitmapCopy(e, full.get()), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::bitmapCopy(full.get(), e), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::regionFromMask(e, nullptr, full.get(), 1), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::regionFromMask(full.get(), nullptr, e, 1), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::freeRegion(e), TK_ERR_NO_BITMAP);
    // Wrong record sizes and null pointers.
    EXPECT_EQ(tk::copyRect(e, full.get(), 100, 0, 0, 1, 1), TK_ERR_STRUCT_SIZE);
    // The record size must match exactly: 165 is refused although it is larger than the record.
    EXPECT_EQ(tk::extractAlpha(full.get(), e, 165), TK_ERR_STRUCT_SIZE);
    // The size error is expected although pointers are null too, so the size is checked ahead of
    // them.
    EXPECT_EQ(tk::convertDeviceBitmap(nullptr, e, 0, nullptr, nullptr), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(tk::beginAccess(nullptr), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::freeBitmap(nullptr), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::bitmapCopy(nullptr, full.get()), TK_ERR_INVALID_PARAM);
    // A handle whose record size was overwritten is refused.
    full->uStructSize = 12;
    EXPECT_EQ(tk::fillBitmap(full.get(), 0), TK_ERR_STRUCT_SIZE);
    // The right size is put back so that the handle is valid again when its wrapper goes out of
    // scope.
    full->uStructSize = 164;
}

// Two begins raise the count to 2, then three ends take it to 1, 0 and 0. The surplus end still
// reports success, so callers with unbalanced calls see no error, but the count must not turn
// negative.
TEST(Kernel, AccessCountsNeverGoBelowZero) {
    Bitmap bitmap;
    tktest::makePattern24(bitmap.get(), 2, 2);
    EXPECT_EQ(tk::beginAccess(bitmap.get()), TK_SUCCESS);
    EXPECT_EQ(tk::beginAccess(bitmap.get()), TK_SUCCESS);
    EXPECT_EQ(bitmap->AccessCount, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tk::endAccess(bitmap.get()), TK_SUCCESS);
    EXPECT_EQ(bitmap->AccessCount, 0);
}

// Handles are plain records that get copied, so ownership cannot rest with any one of them. Bare
// structs are used here instead of the Bitmap wrapper, to keep each free explicit.
TEST(Kernel, FreeingThroughCopiesOfAHandleIsHarmless) {
    const uint32_t live = tk_live_bitmap_count();
    struct_TK_Bitmap first;
    std::memset(&first, 0, sizeof(first));
    ASSERT_EQ(
        tk::createBitmap(&first, 164, 1, 4, 4, 24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
        TK_SUCCESS);
    struct_TK_Bitmap copy = first;  // plain assignment, as a record copy does
    // Copying the record adds no memory: both handles name the same single entry.
    EXPECT_EQ(tk_live_bitmap_count(), live + 1);
    EXPECT_EQ(tk::freeBitmap(&first), TK_SUCCESS);
    EXPECT_FALSE(tk_has_bitmap(&first));
    // Freeing through one handle disarms the other too, although nothing wrote to the copy.
    EXPECT_FALSE(tk_has_bitmap(&copy));
    // The slot is used again; the stale copy must not reach the new memory.
    struct_TK_Bitmap second;
    std::memset(&second, 0, sizeof(second));
    ASSERT_EQ(
        tk::createBitmap(&second, 164, 1, 4, 4, 24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
        TK_SUCCESS);
    // The id is the same as before, so the id alone cannot tell the old picture from the new one.
    // The checks that follow rely on the handle carrying more than that, as the generation in a
    // MemoryKey does.
    EXPECT_EQ(second.MemoryId, copy.MemoryId);
    EXPECT_FALSE(tk_has_bitmap(&copy));
    // Freeing a stale handle succeeds and does nothing; the second picture must still be there
    // afterwards.
    EXPECT_EQ(tk::freeBitmap(&copy), TK_SUCCESS);
    EXPECT_EQ(tk::fillBitmap(&copy, 0), TK_ERR_NO_BITMAP);
    EXPECT_TRUE(tk_has_bitmap(&second));
    EXPECT_EQ(tk::freeBitmap(&second), TK_SUCCESS);
    // A repeated free is a success as well, and the count below shows that it is not subtracted
    // twice.
    EXPECT_EQ(tk::freeBitmap(&second), TK_SUCCESS);
    EXPECT_EQ(tk_live_bitmap_count(), live);
    // A handle full of garbage names nothing.
    struct_TK_Bitmap garbage;
    std::memset(&garbage, 0xA5, sizeof(garbage));
    EXPECT_FALSE(tk_has_bitmap(&garbage));
    EXPECT_EQ(tk::freeBitmap(&garbage), TK_SUCCESS);
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST(Kernel, MemoryHeldByAnOperationOutlivesAFree) {
    // As when one thread frees a picture while another still paints it: the
    // painter's reference keeps the memory, and the freed handle names
    // nothing from then on.
    const uint32_t live = tk_live_bitmap_count();
    Bitmap picture;
    tktest::makePattern24(picture.get(), 4, 3);
    struct_TK_Bitmap copy = picture.handle;
    // The reference is taken before the free, as an operation would do at its start; once the
    // handle is freed, resolve gives nothing.
    const tk::MemoryRef held = tk::resolve(&copy);
    ASSERT_TRUE(held);
    ASSERT_EQ(tk::freeBitmap(picture.get()), TK_SUCCESS);
    // The count drops at once, so it counts pictures that handles can still reach, not memory that
    // a reference keeps alive.
    EXPECT_EQ(tk_live_bitmap_count(), live);
    EXPECT_FALSE(tk::resolve(&copy));
    EXPECT_EQ(tk::fillBitmap(&copy, 0), TK_ERR_NO_BITMAP);
    // Writes to the whole block after the free. Without the held reference this would touch
    // released memory.
    std::memset(held->pixels, 0x5A, held->byteCount);
    // The row is found from the copy's shape and the held memory together, because the copy alone
    // no longer leads to any pixels.
    EXPECT_EQ(tk::displayRow(&copy, held, 2)[0], 0x5A);
}

TEST(MemoryTable, ASlotIsRetiredAfterItsLastGenerationAndNeverMatchesAgain) {
    // Two ids of three generations each stand for the full widths.
    tk::MemoryTable table(2, 3);
    std::vector<tk::MemoryKey> stale;
    for (int i = 0; i < 3; ++i) {
        const tk::MemoryKey key = table.add(std::make_shared<tk::BitmapMemory>());
        // Each removal makes id 1 available again, so the same id returns with a new generation
        // until the limit of three is used up.
        ASSERT_EQ(key.id, 1u);
        ASSERT_TRUE(table.remove(key));
        stale.push_back(key);
    }
    // Id 1 has issued its last generation: the next memory takes id 2, and
    // then no id is left.
    auto memory = std::make_shared<tk::BitmapMemory>();
    const tk::MemoryKey live = table.add(memory);
    EXPECT_EQ(live.id, 2u);
    // Id 0 is how add reports that the table is full. It must be checked for, since no exception
    // or status says so.
    EXPECT_EQ(table.add(std::make_shared<tk::BitmapMemory>()).id, 0u);
    EXPECT_EQ(table.liveCount(), 1u);
    const tk::MemoryRef found = table.find(live);
    EXPECT_EQ(found.get(), memory.get());
    // If generations wrapped round instead of retiring the slot, one of these old keys would match
    // a later picture.
    for (const tk::MemoryKey &key : stale) {
        EXPECT_FALSE(table.find(key)) << key.generation;
        EXPECT_FALSE(table.remove(key)) << key.generation;
    }
    EXPECT_EQ(stale.back().generation, 3u);
    // Generation 4 lies past the limit and was never issued; id 0 is the failure result of add.
    // Neither may find anything.
    EXPECT_FALSE(table.find(tk::MemoryKey{1, 4}));
    EXPECT_FALSE(table.find(tk::MemoryKey{0, 0}));
    // The removed memory is handed back to the caller, whose reference decides how long it lives
    // on.
    EXPECT_EQ(table.remove(live), memory);
    EXPECT_EQ(table.liveCount(), 0u);
}

// The memory holds 4 rows of 12 bytes, 48 in all. With Height set to 400, row 399 would begin at
// byte 4788, so the handle is refused as a whole. Restoring the height makes it usable again,
// because the fields are compared at each lookup and nothing is marked as bad.
TEST(Kernel, HandleWhoseShapeWasEnlargedNamesNothing) {
    // A reader must never be led outside the memory by a handle's fields.
    Bitmap bitmap;
    tktest::makePattern24(bitmap.get(), 4, 4);
    bitmap->Height = 400;
    EXPECT_FALSE(tk_has_bitmap(bitmap.get()));
    uint32_t argb;
    EXPECT_FALSE(tk_get_pixel(bitmap.get(), 0, 399, &argb));
    bitmap->Height = 4;
    EXPECT_TRUE(tk_has_bitmap(bitmap.get()));
}

// The colour given to the fill and the value read back, which differ where the depth cannot hold
// the colour exactly.
struct FillCase {
    int32_t bitsPerPixel;
    int32_t order;
    COLORREF color;
    uint32_t expectedRgb;
};

TEST(Kernel, FillPutsTheNearestColourTheDepthHolds) {
    // At 16 bits the channels 10, 200, 30 are held as 1, 25, 3. Repeating the top bits gives 8 +
    // 0, 200 + 6 and 24 + 0, hence 8, 206, 24. In 4-bit gray the steps are 17 apart, so 100
    // becomes 6 * 17 = 102.
    const FillCase cases[] = {
        {24, TK_ORDER_BGR, RGB(10, 200, 30), rgb(10, 200, 30)},
        {24, TK_ORDER_RGB, RGB(10, 200, 30), rgb(10, 200, 30)},
        {32, TK_ORDER_RGB, RGB(10, 200, 30), rgb(10, 200, 30)},
        {48, TK_ORDER_BGR, RGB(10, 200, 30), rgb(10, 200, 30)},
        {64, TK_ORDER_RGB, RGB(10, 200, 30), rgb(10, 200, 30)},
        // 5 bits per channel, widened back by repeating the top bits.
        {16, TK_ORDER_BGR, RGB(10, 200, 30), rgb(8, 206, 24)},
        {16, TK_ORDER_GRAY, RGB(100, 100, 100), rgb(100, 100, 100)},
        {8, TK_ORDER_GRAY, RGB(100, 100, 100), rgb(100, 100, 100)},
        {4, TK_ORDER_GRAY, RGB(100, 100, 100), rgb(102, 102, 102)},
        {1, TK_ORDER_BGR, RGB(200, 190, 180), rgb(255, 255, 255)},
    };
    for (const FillCase &c : cases) {
        Bitmap bitmap;
        // Nine pixels spill into a second byte at 1 bit and end on a half byte at 4 bits, so the
        // end of a row is covered too.
        ASSERT_NO_FATAL_FAILURE(
            tktest::makeBitmap(bitmap.get(), 9, 3, c.bitsPerPixel, c.order, TK_BOTTOM_LEFT));
        ASSERT_EQ(tk::fillBitmap(bitmap.get(), c.color), TK_SUCCESS);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(rgbAt(bitmap.handle, x, y), c.expectedRgb)
                    << c.bitsPerPixel << " bits at " << x << "," << y;
        uint32_t argb = 0;
        tk_get_pixel(bitmap.get(), 8, 2, &argb);
        // A COLORREF has no alpha, so a fill must make pictures with an alpha channel opaque.
        if (c.bitsPerPixel == 32 || c.bitsPerPixel == 64) {
            EXPECT_EQ(argb >> 24, 255u);
        }
    }
}

// From (30, 220, 0) the squared distance to entry 9 is 400 + 400 + 100 = 900, against 49300 for
// the black entries and 96800 for the red one.
TEST(Kernel, FillOfAPalettePictureUsesTheNearestEntry) {
    RGBQUAD palette[16] = {};
    palette[3] = RGBQUAD{0, 0, 250, 0};    // red
    palette[9] = RGBQUAD{10, 240, 10, 0};  // green
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap.get(), 5, 2, 4, TK_ORDER_BGR, TK_TOP_LEFT, palette));
    ASSERT_EQ(tk::fillBitmap(bitmap.get(), RGB(30, 220, 0)), TK_SUCCESS);
    // Two 4-bit pixels share a byte, so index 9 appears in both halves.
    EXPECT_EQ(bitmap.row(1)[0], 0x99);
    EXPECT_EQ(rgbAt(bitmap.handle, 4, 1), rgb(10, 240, 10));
}

TEST(Kernel, FillWithARegionChangesOnlyThePixelsInside) {
    Bitmap picture, mask;
    tktest::makePattern24(picture.get(), 6, 4);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 6, 4, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    // Two pixels of different brightness, 255 and 200, are set; both must end up in the region,
    // and the zero pixels around them outside it.
    mask.row(1)[2] = 255;
    mask.row(2)[3] = 200;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    // The fill takes no region argument. It finds the one that regionFromMask attached to the
    // picture, so the order of these two calls matters.
    ASSERT_EQ(tk::fillBitmap(picture.get(), RGB(255, 255, 255)), TK_SUCCESS);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = (x == 2 && y == 1) || (x == 3 && y == 2);
            EXPECT_EQ(rgbAt(picture.handle, x, y),
                      inside ? rgb(255, 255, 255) : tktest::patternRgb(x, y))
                << x << "," << y;
        }
}

}  // namespace
