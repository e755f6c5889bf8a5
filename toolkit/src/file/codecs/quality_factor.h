// The toolkit's quality factor as the lossy writers read it: 0 asks for the
// codec's default, 2 is the best quality and 255 the smallest file, the
// quality falling linearly from 100 percent at 2 to 1 percent at 255 (1 counts
// as the best, like 2). Writers of lossless formats ignore the factor.
#pragma once

#include <cstdint>

namespace tk {

constexpr int32_t kBestQualityFactor = 2;
constexpr int32_t kSmallestQualityFactor = 255;

// The quality in percent for a factor; false for a factor outside 0..255.
inline bool qualityPercent(int32_t factor, int32_t defaultPercent, int32_t *percent) {
    if (factor < 0 || factor > kSmallestQualityFactor) return false;
    if (factor == 0) {
        *percent = defaultPercent;
        return true;
    }
    const int32_t steps = factor <= kBestQualityFactor ? 0 : factor - kBestQualityFactor;
    const int32_t range = kSmallestQualityFactor - kBestQualityFactor;  // 253 steps
    // 100 down to 1 over the range, rounded to the nearest percent.
    *percent = 100 - (steps * 99 + range / 2) / range;
    return true;
}

}  // namespace tk
