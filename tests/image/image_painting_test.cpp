// Painting through the real toolkit: pixels read back from memory DCs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "extImage.h"
#include "kernel/bitmap_store.h"
#include "memory_canvas.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::MemoryCanvas;
using testsupport::rgbOf;

// What a canvas pixel holds while nothing has been painted on it. The tests expect it outside the
// destination rectangle and wherever a paint has to leave a gap.
constexpr uint32_t kFillRgb = 0x010203;

class Painting : public ::testing::Test {
protected:
    // The display mode belongs to the toolkit, not to an image, so it outlives a test. Saving and
    // restoring it keeps one test's scaling choice from changing the pixels of the next.
    void SetUp() override { savedMode = toolkit().getDisplayMode(); }
    void TearDown() override { toolkit().setDisplayMode(0xFFFFFFFFu, savedMode); }

    // A picture whose pixel (x, y) is bmp24ExpectedRgb(x, y).
    static void loadPattern(extImage &image, int width, int height) {
        std::vector<uint8_t> bytes = testsupport::makeBmp24(width, height);
        // The byte buffer is gone when this helper returns, so the later pixel checks rely on the
        // picture not pointing into it. A failed ASSERT leaves the helper alone, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(image.CreateFromMemory(bytes.data(), int(bytes.size())));
    }
    // Sets the pixels of a 24-bit picture to a checkerboard of `cell`-pixel
    // black and white squares.
    static void makeChecker(extImage &image, int cell) {
        tk::MemoryRef memory = tk::resolve(&image.bitmap);
        ASSERT_NE(memory, nullptr);
        // Writes three bytes at x * 3, so the picture must be 24-bit. The parity of the cell
        // numbers picks the colour: with cell 3, pixel (4, 1) gives 1 + 0 and is white, (4, 4)
        // gives 1 + 1 and is black.
        for (int y = 0; y < image.bitmap.Height; ++y)
            for (int x = 0; x < image.bitmap.Width; ++x)
                std::memset(tk::displayRow(&image.bitmap, memory, y) + x * 3,
                            ((x / cell + y / cell) % 2) ? 255 : 0, 3);
    }

    uint32_t savedMode = 0;
};

TEST_F(Painting, APictureOneToOneAndScaled) {
    extImage image;
    ASSERT_NO_FATAL_FAILURE(loadPattern(image, 37, 23));
    MemoryCanvas canvas(80, 50);
    // Right and bottom are exclusive: 39 - 2 = 37 and 26 - 3 = 23, exactly the picture's size, so
    // nothing is scaled.
    RECT same{2, 3, 39, 26};
    EXPECT_EQ(image.Draw(canvas.dc(), &same, nullptr, 0), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inside = x >= 2 && x < 39 && y >= 3 && y < 26;
            ASSERT_EQ(rgbOf(canvas.at(x, y)),
                      inside ? testsupport::bmp24ExpectedRgb(x - 2, y - 3) : kFillRgb)
                << x << "," << y;
        }

    // Twice the size with the fast paint: each pixel four times.
    MemoryCanvas doubled(74, 46);
    RECT twice{0, 0, 74, 46};
    EXPECT_EQ(image.Draw(doubled.dc(), &twice, nullptr, 1), 0);
    // Halving with integer division finds the source pixel: canvas columns 10 and 11 both show
    // picture column 5.
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 74; ++x)
            ASSERT_EQ(rgbOf(doubled.at(x, y)), testsupport::bmp24ExpectedRgb(x / 2, y / 2))
                << x << "," << y;

    // A large picture halved is resampled: each pixel the average of four.
    extImage large;
    ASSERT_NO_FATAL_FAILURE(loadPattern(large, 120, 110));
    // Set explicitly, so the resampled paint does not depend on the mode in force when the test
    // started.
    toolkit().setDisplayMode(0xFFFFFFFFu, 0);
    MemoryCanvas half(60, 55);
    RECT halved{0, 0, 60, 55};
    EXPECT_EQ(large.Draw(half.dc(), &halved, nullptr, 0), 0);
    for (int y = 0; y < 55; y += 9)
        for (int x = 0; x < 60; x += 7) {
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum +=
                            (testsupport::bmp24ExpectedRgb(2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
                const int got = int((rgbOf(half.at(x, y)) >> shift) & 0xFF);
                // The toolkit may round where sum / 4 cuts off: a sum of 10 gives 2 here and 3
                // when rounded, so a difference of one is accepted.
                EXPECT_LE(std::abs(got - sum / 4), 1) << x << "," << y;
            }
        }
    // Painting must leave the toolkit's display mode as it found it.
    EXPECT_EQ(toolkit().getDisplayMode(), 0u);
}

TEST_F(Painting, DrawPartPaintsARectangleOfThePicture) {
    extImage image;
    ASSERT_NO_FATAL_FAILURE(loadPattern(image, 30, 20));
    MemoryCanvas canvas(10, 10);
    // Both rectangles are 5 x 5, so there is no scaling. Canvas pixel (1, 1) shows picture pixel
    // (5, 4), hence the offsets 4 and 3 in the check.
    RECT source{5, 4, 10, 9}, dest{1, 1, 6, 6};
    EXPECT_EQ(image.DrawPart(canvas.dc(), &source, &dest, 1), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
            ASSERT_EQ(rgbOf(canvas.at(x, y)),
                      inside ? testsupport::bmp24ExpectedRgb(x + 4, y + 3) : kFillRgb)
                << x << "," << y;
        }
}

TEST_F(Painting, TheTransparentColourIsLeftUnpainted) {
    extImage image;
    ASSERT_NO_FATAL_FAILURE(loadPattern(image, 12, 8));
    const uint32_t key = testsupport::bmp24ExpectedRgb(3, 2);
    // The pattern value has red in the high byte and a COLORREF has it in the low one, so the
    // channels are taken apart and packed again: 0x123456 becomes 0x563412.
    const COLORREF keyColor = RGB(key >> 16, (key >> 8) & 0xFF, key & 0xFF);
    RECT rect{0, 0, 12, 8};
    // The order of the passes matters. Pass 0 sets the colour on the image, and pass 1 relies on
    // it still being set when DrawPart paints. Pass 2 uses a fresh object that gets the colour as
    // an argument.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        MemoryCanvas canvas(12, 8);
        if (way == 0) {
            image.SetTransColor(keyColor);
            image.Draw(canvas.dc(), &rect, nullptr, 0);
        } else if (way == 1) {
            image.DrawPart(canvas.dc(), &rect, &rect, 0);
        } else {
            extImage other;
            ASSERT_NO_FATAL_FAILURE(loadPattern(other, 12, 8));
            CDC dc;
            dc.Attach(canvas.dc());
            other.DrawTrasparent(&dc, CRect(rect), keyColor);
            // The destructor of CDC deletes the context it still holds. This one belongs to the
            // canvas, so it has to be detached first.
            dc.Detach();
            // The colour applies to that one paint and must not stay behind as a setting of the
            // picture.
            EXPECT_EQ(other.bitmap.Flags & TK_BITMAP_TRANSPARENT, 0u);
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t want = testsupport::bmp24ExpectedRgb(x, y);
                // Every pixel of the key colour is left out, not just the one at (3, 2) from which
                // the key was read.
                ASSERT_EQ(rgbOf(canvas.at(x, y)), want == key ? kFillRgb : want) << x << "," << y;
            }
    }
}

TEST_F(Painting, APngWithAlphaIsPaintedThroughItsRegion) {
    extImage image;
    const std::string path = testsupport::dataPath("png/valid/rgba8.png");
    ASSERT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    const int width = image.GetWidth(), height = image.GetHeight();
    RECT rect{0, 0, width, height};
    MemoryCanvas throughRegion(width, height), plain(width, height);
    image.DrawPart(throughRegion.dc(), &rect, &rect, 1);
    // Draw ignores the region and paints the colour of transparent pixels too; DrawPart above
    // keeps to the region.
    image.Draw(plain.dc(), &rect, nullptr, 1);
    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(&image.bitmap, x, y, &argb));
            // The region has hard edges: a pixel with alpha 128 is painted in its full colour, one
            // with 127 is not painted at all. Nothing is blended.
            const bool opaque = (argb >> 24) >= 128;
            (opaque ? inside : outside)++;
            EXPECT_EQ(rgbOf(throughRegion.at(x, y)), opaque ? (argb & 0xFFFFFF) : kFillRgb)
                << x << "," << y;
            EXPECT_EQ(rgbOf(plain.at(x, y)), argb & 0xFFFFFF) << x << "," << y;
        }
    // With a picture that is wholly opaque or wholly transparent, one branch of the check would go
    // untested.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

TEST_F(Painting, TheThreeDisplayModesGiveDifferentPictures) {
    extImage image;
    ASSERT_NO_FATAL_FAILURE(loadPattern(image, 150, 150));
    ASSERT_NO_FATAL_FAILURE(makeChecker(image, 3));
    // 150 pixels go into 64, about 2.3 to one. With squares of 3 pixels many canvas pixels then
    // straddle an edge, which is where the modes differ.
    RECT dest{0, 0, 64, 64};
    struct Mode {
        // The mode word and Draw's last argument choose the method together: the first two rows
        // share the word 0 and differ in the argument.
        uint32_t word;
        int flag;
    };
    const Mode modes[] = {{0x0, 1}, {0x0, 0}, {0x400, 0}};  // fast, resampled, bicubic
    std::vector<std::vector<uint32_t>> pictures;
    for (const Mode &m : modes) {
        toolkit().setDisplayMode(0xFFFFFFFFu, m.word);
        MemoryCanvas canvas(64, 64);
        image.Draw(canvas.dc(), &dest, nullptr, m.flag);
        pictures.push_back(canvas.rgbRows());
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
    // Nearest keeps black and white; averaging makes grays.
    std::set<uint32_t> fast(pictures[0].begin(), pictures[0].end());
    EXPECT_EQ(fast, (std::set<uint32_t>{0, 0xFFFFFF}));
    std::set<uint32_t> resampled(pictures[1].begin(), pictures[1].end());
    EXPECT_GT(resampled.size(), 2u);
}

TEST_F(Painting, GradientEndsAndABlendsMixedColour) {
    extImage image;
    MemoryCanvas canvas(20, 4);
    RECT rect{0, 0, 20, 4};
    EXPECT_EQ(image.GradientFill(canvas.dc(), rect, 0, RGB(255, 0, 0), RGB(0, 0, 255), 0), 1);
    // Compared without rgbOf, since the canvas itself holds values in COLORREF order. The first
    // and last columns must have the exact end colours.
    EXPECT_EQ(canvas.at(0, 2), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(19, 2), RGB(0, 0, 255));

    extImage source, target;
    ASSERT_NO_FATAL_FAILURE(loadPattern(source, 8, 8));
    ASSERT_NO_FATAL_FAILURE(loadPattern(target, 8, 8));
    // On a black target the blend leaves just the source's share, which keeps the expected value
    // simple.
    ASSERT_EQ(toolkit().fillBitmap(&target.bitmap, RGB(0, 0, 0)), TK_SUCCESS);
    CRect area(50, 50, 54, 52);  // 4 x 2 at the top-left corner
    image.DrawAlphaBlending(&source, &target, nullptr, &area);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(&target.bitmap, x, y, &argb));
            uint32_t want = 0;
            // The area supplies a size and no position: (50, 50) lies outside the 8 x 8 target,
            // yet the pixels change at its top left corner.
            if (x < 4 && y < 2) {
                const uint32_t s = testsupport::bmp24ExpectedRgb(x, y);
                // Each channel is weighted by 126/255 and rounded to nearest by the 127. For 200
                // that is (25200 + 127) / 255 = 99; without the 127 it would be 98.
                for (int shift : {0, 8, 16})
                    want |= ((((s >> shift) & 0xFF) * 126 + 127) / 255) << shift;
            }
            EXPECT_EQ(argb & 0xFFFFFF, want) << x << "," << y;
        }
}

TEST_F(Painting, ThePaintPaletteIsReleasedExactlyOnce) {
    PALETTEENTRY entry;
    RECT rect{0, 0, 4, 4};
    MemoryCanvas canvas(4, 4);
    // Kept outside the scope so the handles can still be queried once their owners are gone.
    // GetPaletteEntries returning 0 is the sign that a palette has been deleted.
    HPALETTE emptied = nullptr, destroyed = nullptr, reassigned = nullptr;
    {
        extImage image, other;
        ASSERT_NO_FATAL_FAILURE(loadPattern(image, 8, 8));
        image.Draw(canvas.dc(), &rect, nullptr, 0);
        // Painting gives the object its palette; the handle is noted before Delete resets the
        // field.
        emptied = image.palette;
        ASSERT_NE(emptied, nullptr);
        ASSERT_EQ(GetPaletteEntries(emptied, 0, 1, &entry), 1u);
        image.Delete();
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_EQ(GetPaletteEntries(emptied, 0, 1, &entry), 0u);

        // A failed load clears the marker but the palette is still the
        // object's: destruction releases it.
        ASSERT_NO_FATAL_FAILURE(loadPattern(image, 8, 8));
        image.Draw(canvas.dc(), &rect, nullptr, 0);
        destroyed = image.palette;
        const std::string missing = testsupport::dataPath("png/valid/no_such_file.png");
        EXPECT_NE(image.loadFile(WideString(missing).get(), 0), 1);
        EXPECT_EQ(image.IsValid(), 1);

        ASSERT_NO_FATAL_FAILURE(loadPattern(other, 8, 8));
        other.Draw(canvas.dc(), &rect, nullptr, 0);
        reassigned = other.palette;
        other = image;  // the target's own palette goes; it makes a new one when painted
        // The source still owns a palette although it has no marker. If assignment copied that
        // handle, two objects would delete the same palette.
        EXPECT_EQ(other.palette, nullptr);
        EXPECT_EQ(GetPaletteEntries(reassigned, 0, 1, &entry), 0u);
        ASSERT_EQ(GetPaletteEntries(destroyed, 0, 1, &entry), 1u);
    }
    EXPECT_EQ(GetPaletteEntries(destroyed, 0, 1, &entry), 0u);
}

TEST_F(Painting, MissingObjectsOrAreaMixNothing) {
    extImage self, source, target;
    ASSERT_NO_FATAL_FAILURE(loadPattern(source, 4, 4));
    ASSERT_NO_FATAL_FAILURE(loadPattern(target, 4, 4));
    CRect area(0, 0, 4, 4);
    // Each call leaves out one thing: the source, the target, then the area. The pixel read
    // afterwards must still be the pattern's.
    self.DrawAlphaBlending(nullptr, &target, nullptr, &area);
    self.DrawAlphaBlending(&source, nullptr, nullptr, &area);
    self.DrawAlphaBlending(&source, &target, nullptr, nullptr);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(&target.bitmap, 1, 1, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, testsupport::bmp24ExpectedRgb(1, 1));
    // Paints of a picture into no context at all are refused by the toolkit.
    RECT rect{0, 0, 4, 4};
    // Draw answers 0 here as it does for a paint that worked, so its result does not tell whether
    // anything was painted.
    EXPECT_EQ(source.Draw(nullptr, &rect, nullptr, 0), 0);
    EXPECT_EQ(source.DrawPart(nullptr, nullptr, nullptr, 0), 0);
    source.DrawTrasparent(nullptr, CRect(rect), 0);
}

}  // namespace
