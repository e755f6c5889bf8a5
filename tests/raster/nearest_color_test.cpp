// The one search for the nearest entry of a colour table.
#include "raster/nearest_color.h"

#include <gtest/gtest.h>

#include <vector>

#include "win_types.h"

namespace {

TEST(NearestColor, LeastSquaredDistanceFirstOfEquals) {
    const std::vector<RgbColor> table = {
        {0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {10, 10, 200}, {200, 10, 10}, {0, 0, 0},
    };
    struct Case {
        RgbColor wanted;
        uint32_t index;
    } cases[] = {
        {{0, 0, 0}, 0},                             // exact, and the first of two equal entries
        {{200, 10, 10}, 2},                         // exact in the middle; the later copy loses
        {{250, 240, 255}, 1},                       // near white
        {{150, 0, 40}, 2},                          // red is nearer than blue
        {{40, 0, 150}, 3},    {{105, 10, 105}, 2},  // as near red as blue: the first wins
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.wanted.red) << "," << int(c.wanted.green) << ","
                                        << int(c.wanted.blue));
        EXPECT_EQ(NearestColorIndex(table.data(), uint32_t(table.size()), c.wanted), c.index);
    }
    EXPECT_EQ(NearestColorIndex(table.data(), 0, {9, 9, 9}), 0u);  // an empty table
    // The same search over a palette: channels are taken by name, not position.
    const RGBQUAD palette[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};  // blue, red
    EXPECT_EQ(NearestColorIndex(palette, 2, {250, 0, 0}), 1u);
}

}  // namespace
