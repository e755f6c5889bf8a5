// A file held in memory, for targets whose road starts at a path: the input
// is written into an anonymous memory file on each run and read back through
// its /proc/self/fd path, which opens like any regular file without a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzharness {

class MemoryFile {
public:
    MemoryFile();  // aborts when the system gives no memory file
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Replaces the file's bytes with `data`.
    void write(const uint8_t *data, size_t size);
    // The file's path, in UTF-8 and in UTF-16 (the toolkit's path type).
    const std::string &path() const { return path_; }
    const unsigned short *widePath() const { return widePath_.c_str(); }

private:
    int fd_ = -1;
    std::string path_;
    std::basic_string<unsigned short> widePath_;
};

}  // namespace fuzzharness
