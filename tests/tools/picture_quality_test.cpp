// The quality people give in percent reaches the writers as that percent:
// every value from 1 to 100 maps to a toolkit factor that the writers read
// back as the same percent, and none given leaves the codec's default.
#include "picture_quality.h"

#include <gtest/gtest.h>

#include "file/codecs/quality_factor.h"

namespace {

TEST(PictureQuality, EveryPercentReachesTheWriterUnchanged) {
    for (long percent = 1; percent <= 100; ++percent) {
        int32_t read = 0;
        ASSERT_TRUE(tk::qualityPercent(qualityFactorFor(percent), 90, &read)) << percent;
        EXPECT_EQ(read, percent);
    }
    EXPECT_EQ(qualityFactorFor(100), tk::kBestQualityFactor);
    EXPECT_EQ(qualityFactorFor(1), tk::kSmallestQualityFactor);
    int32_t read = 0;
    ASSERT_TRUE(tk::qualityPercent(qualityFactorFor(0), 90, &read));
    EXPECT_EQ(read, 90);  // the codec's default
}

}  // namespace
