/*
 * Keeps one descriptor open for the object's lifetime, so the paths built from its number stay
 * good across rewrites.
 */
#include "memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace fuzzharness {

MemoryFile::MemoryFile() {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    widePath_.assign(path_.begin(), path_.end());  // ASCII
}

MemoryFile::~MemoryFile() { close(fd_); }

void MemoryFile::write(const uint8_t *data, size_t size) {
    // Without this cut, a shorter input would keep the tail of a longer earlier one.
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        // A write may be partial, so the next one resumes at done.
        const ssize_t written = pwrite(fd_, data + done, size - done, off_t(done));
        if (written <= 0) std::abort();
        done += size_t(written);
    }
}

}  // namespace fuzzharness
