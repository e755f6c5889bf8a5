// Zeroed memory blocks for pictures and files. Small blocks come from
// calloc; large ones are fresh pages straight from the system, asked for as
// huge pages, so filling a photo takes a few dozen page faults instead of
// tens of thousands, and nothing is zero-filled twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tk {

uint8_t *allocateBlock(size_t bytes);          // null when out of memory
void freeBlock(uint8_t *block, size_t bytes);  // `bytes` as allocated

}  // namespace tk
