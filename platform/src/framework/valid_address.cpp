// AfxIsValidAddress: whether memory may be read (and written); never faults,
// because the memory is only ever touched by the kernel on the caller's
// behalf.
#include "afx_framework.h"
#include "kernel/memory_probe.h"

using namespace platform_internal;

BOOL AfxIsValidAddress(const void *address, size_t bytes, BOOL readWrite) {
    if (!address) return FALSE;
    if (bytes == 0) return TRUE;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = start + bytes;
    if (end < start) return FALSE;  // wraps around the address space
    Probe result = probeReadable(start, end);
    if (result == Probe::Yes && readWrite) result = probeWritable(start, end);
    if (result == Probe::Unavailable) return mapsAllow(start, end, readWrite) ? TRUE : FALSE;
    return result == Probe::Yes ? TRUE : FALSE;
}
