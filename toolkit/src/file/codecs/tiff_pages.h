// Counting the pages of a TIFF file for an information read.
#pragma once

#include <cstdint>

#include "file/source.h"

namespace tk {

// The number of directories in the file's main chain, following only their
// entry counts and next-directory offsets, and stopping at `limit`, at a
// loop back to a directory already counted, and where the chain leaves the
// file. At least 1.
int32_t countTiffPages(Source &source, uint32_t limit);

}  // namespace tk
