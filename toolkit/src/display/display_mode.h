// The display mode: one flag word for the whole process that says how the
// paints scale and dither (getDisplayMode and setDisplayMode, the latter
// changing the bits under its mask only, in display_operations.h).
#pragma once

#include <cstdint>

#include "display/display_operations.h"
#include "kernel/scale.h"

namespace tk {

// The bits are TK_DISPLAY_* (toolkit_records.h).
// The scaling a word selects: bicubic before resample, else nearest.
ScaleMode scaleModeOf(uint32_t displayMode);

}  // namespace tk
