// Kernel module: resizing is built with the scaling code that painting and
// the sized load share; until it joins this module the operation refuses
// every picture.
#include "kernel/kernel_operations.h"

namespace tk {

int resize(struct_TK_Bitmap * /*bitmap*/, int32_t /*width*/, int32_t /*height*/,
           uint32_t /*mode*/) {
    return TK_FAILURE;
}

}  // namespace tk
