#include "picture_quality.h"

int32_t qualityFactorFor(long percent) {
    if (percent <= 0) return 0;
    if (percent > 100) percent = 100;
    // The toolkit's quality falls linearly over its 253 steps from 2 to 255;
    // the nearest step is taken, so the toolkit gives the percent back.
    return int32_t(2 + ((100 - percent) * 253 + 49) / 99);
}

namespace cli {
OptionValue quality(long *percent) { return number(percent, 1, 100, "Q"); }
}  // namespace cli
