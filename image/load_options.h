// The toolkit's load options as the loading members prepare them.
#pragma once

#include <cstring>

#include "toolkit.h"

namespace imageloading {

// The toolkit's defaults; `countFrames` asks the information read to count
// every frame.
inline struct_load_options makeLoadOptions(bool countFrames) {
    struct_load_options options;
    std::memset(&options, 0, sizeof(options));
    toolkit().defaultLoadOptions(&options, sizeof(options));
    if (countFrames) options.Flags = TK_LOAD_COUNT_FRAMES;
    return options;
}

}  // namespace imageloading
