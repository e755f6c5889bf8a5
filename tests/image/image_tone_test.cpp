// The colour members: the transparent colour and a colour scaled by a
// percentage.
#include <gtest/gtest.h>

#include "extImage.h"

namespace {

// Checks two colour members of extImage without a picture or toolkit doubles: one scales a colour
// in place, the other writes the bitmap's transparent colour and its flag.
TEST(Tone, TransColorFromNumScalesTheThreeChannels) {
    struct Case {
        BYTE red, green, blue;
        int percent;
        BYTE wantRed, wantGreen, wantBlue;
    };
    // Products are cut, not rounded, and held within 0 to 255: 255 at 50 percent is 127.5 and
    // gives 127, 200 at 200 percent stops at 255, and a negative percentage gives 0.
    const Case cases[] = {
        {200, 100, 50, 50, 100, 50, 25},
        {255, 255, 255, 50, 127, 127, 127},
        {200, 100, 50, 200, 255, 200, 100},
        {200, 100, 50, 0, 0, 0, 0},
        {200, 100, 50, -10, 0, 0, 0},
        {10, 20, 30, 100, 10, 20, 30},
        // 29 * 0.01 is just below 0.29 in double precision.
        {100, 200, 0, 29, 28, 57, 0},
    };
    extImage image;
    for (const Case &c : cases) {
        // The structure starts with blue, so the braces run blue, green, red. The reserved byte
        // must come back untouched.
        tagRGBQUAD color{c.blue, c.green, c.red, 0xA5};
        image.get_transcolor_fromnum(color, c.percent);
        EXPECT_EQ(color.rgbRed, c.wantRed) << int(c.red) << " at " << c.percent;
        EXPECT_EQ(color.rgbGreen, c.wantGreen) << int(c.green) << " at " << c.percent;
        EXPECT_EQ(color.rgbBlue, c.wantBlue) << int(c.blue) << " at " << c.percent;
        EXPECT_EQ(color.rgbReserved, 0xA5);
    }
}

TEST(Tone, SetTransColorSetsTheFlagAndKeepsTheOtherBits) {
    extImage image;
    // Bits set beforehand show that 0x80 is added to the flags and does not replace them.
    image.bitmap.Flags = 0x1 | 0x40;
    image.SetTransColor(0x00FFFFFF);
    EXPECT_EQ(image.bitmap.Flags, 0x1u | 0x40u | 0x80u);
    EXPECT_EQ(image.bitmap.TransparentColor, 0x00FFFFFFu);
    image.SetTransColor(0x000000FF);
    EXPECT_EQ(image.bitmap.TransparentColor, 0x000000FFu);
    EXPECT_EQ(image.bitmap.Flags, 0x1u | 0x40u | 0x80u);
}

}  // namespace
