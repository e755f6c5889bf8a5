// The toolkit's real processing module: blending (blend.cpp). The binding
// table (binding.cpp) points at these; library code reaches them only
// through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

int blendBitmaps(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                 int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                 uint32_t opacity);

}  // namespace tk
