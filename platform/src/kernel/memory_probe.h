// Asking the kernel whether a range of this process's memory may be read or
// written, without touching it from user code.
#pragma once

#include <cstdint>

namespace platform_internal {

enum class Probe { Yes, No, Unavailable };

// Each page of [start, end) is asked once: the kernel copies one byte of it
// (process_vm_readv on this process). Unavailable where a sandbox refuses
// the call.
Probe probeReadable(uintptr_t start, uintptr_t end);
// The kernel adds zero to one word of each page atomically (the futex add
// operation): that needs write access and leaves the memory as it was, even
// while other threads write it.
Probe probeWritable(uintptr_t start, uintptr_t end);
// The slow road: whether the mappings listed in /proc/self/maps cover the
// range with read (and write) permission.
bool mapsAllow(uintptr_t start, uintptr_t end, bool write);

}  // namespace platform_internal
