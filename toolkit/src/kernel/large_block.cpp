/*
 * Serves requests below 4 MiB from calloc and larger ones from mmap. A block carries no record of
 * which it was: freeing works that out again from the byte count, so a different count could pick
 * the wrong release call or unmap the wrong length.
 */
#include "kernel/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tk {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMapThreshold = size_t(4) << 20;

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

uint8_t *allocateBlock(size_t bytes) {
    // Zero bytes are asked for as one, because calloc may answer null for zero and null here means
    // failure.
    if (bytes < kMapThreshold) return static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
    // Map one huge page more than needed and trim the ends, so that the
    // block starts on a huge-page boundary.
    const size_t mapped = roundUp(bytes, kHugePage);
    // For 5 MiB, mapped is 6 MiB and span 8 MiB; the spare 2 MiB covers whatever the alignment
    // skips.
    const size_t span = mapped + kHugePage;
    void *block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) munmap(block, aligned - start);
    const uintptr_t end = aligned + mapped;
    if (start + span > end) munmap(reinterpret_cast<void *>(end), start + span - end);
    madvise(reinterpret_cast<void *>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t *>(aligned);
}

void freeBlock(uint8_t *block, size_t bytes) {
    if (!block) return;
    if (bytes < kMapThreshold)
        std::free(block);
    else
        munmap(block, roundUp(bytes, kHugePage));
}

}  // namespace tk
