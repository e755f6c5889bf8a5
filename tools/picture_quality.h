// The quality people give a lossy file, in percent (1 the smallest file, 100
// the best), and the toolkit's quality factor for it, the same for every
// command that writes a picture.
#pragma once

#include <cstdint>

#include "cli_args.h"

// The toolkit's quality factor for a quality in percent: 100 is its best
// factor, 2, and 1 its smallest-file factor, 255; 0 (none given) is 0, the
// codec's own default (JPEG 90, WebP 75).
int32_t qualityFactorFor(long percent);

namespace cli {
// A quality in percent, 1 to 100, into *percent.
OptionValue quality(long *percent);
}  // namespace cli
