/*
 * Tells whether a range of this process's addresses, end excluded, can be read or written, without
 * risking a fault. Two probes have the kernel touch each page and report a bad one as an error;
 * when the kernel refuses the call itself they answer Unavailable. The third check reads the
 * process's list of mappings instead.
 */
#include "kernel/memory_probe.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform_internal {
namespace {

uintptr_t pageSize() {
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

bool refusedBySandbox(int error) { return error == ENOSYS || error == EPERM || error == EACCES; }

}  // namespace

Probe probeReadable(uintptr_t start, uintptr_t end) {
    constexpr int kBatch = 64;
    const uintptr_t page = pageSize();
    char sink[kBatch];
    iovec local[kBatch], remote[kBatch];
    uintptr_t next = start;
    while (next < end) {
        int count = 0;
        for (; count < kBatch && next < end; ++count) {
            local[count] = {sink + count, 1};
            remote[count] = {reinterpret_cast<void *>(next), 1};
            // The first byte tested is start itself, the rest are page starts: with 4096-byte
            // pages, 0x1234 is followed by 0x2000.
            next = (next & ~(page - 1)) + page;
        }
        const ssize_t copied =
            process_vm_readv(getpid(), local, unsigned(count), remote, unsigned(count), 0);
        if (copied < 0 && refusedBySandbox(errno)) return Probe::Unavailable;
        // The copy stops at the first unreadable byte, so a short count means No just as an error
        // does.
        if (copied != count) return Probe::No;
    }
    return Probe::Yes;
}

Probe probeWritable(uintptr_t start, uintptr_t end) {
    const uintptr_t page = pageSize();
    // Add 0 to the word, then wake nobody.
    constexpr int kAddZero = (FUTEX_OP_ADD << 28) | (FUTEX_OP_CMP_EQ << 24);
    // A futex word must be aligned, which a page start is; the atomic add needs write access yet
    // leaves the value unchanged.
    for (uintptr_t p = start & ~(page - 1); p < end; p += page) {
        auto *word = reinterpret_cast<uint32_t *>(p);
        const long result = syscall(SYS_futex, word, FUTEX_WAKE_OP | FUTEX_PRIVATE_FLAG, 0, nullptr,
                                    word, kAddZero);
        if (result < 0) return refusedBySandbox(errno) ? Probe::Unavailable : Probe::No;
    }
    return Probe::Yes;
}

bool mapsAllow(uintptr_t start, uintptr_t end, bool write) {
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    char line[512];
    uintptr_t covered = start;
    // The mappings come in address order; the range must be covered without
    // a gap by mappings that allow the access.
    while (covered < end && std::fgets(line, sizeof line, maps)) {
        unsigned long lo, hi;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &lo, &hi, perms) != 3) continue;
        if (hi <= covered) continue;
        if (lo > covered) break;
        if (perms[0] != 'r' || (write && perms[1] != 'w')) break;
        // From 0x1800, a mapping 0x1000-0x2000 moves this to 0x2000; a next one starting at 0x3000
        // would leave a gap and end the loop.
        covered = hi;
    }
    std::fclose(maps);
    return covered >= end;
}

}  // namespace platform_internal
