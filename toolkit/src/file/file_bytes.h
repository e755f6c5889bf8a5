// Reading a whole file into memory and replacing a file safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

// The bytes of a file, in one block that the object owns.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    const uint8_t *data() const { return block_; }
    size_t size() const { return size_; }

private:
    friend int readWholeFile(const unsigned short *path, FileBytes &out);
    uint8_t *block_ = nullptr;
    size_t capacity_ = 0;  // bytes allocated
    size_t size_ = 0;      // bytes read
};

// Largest file the toolkit reads into memory.
constexpr uint64_t kMaxFileBytes = uint64_t(4) << 30;

// Reads the file at a UTF-16 path. TK_ERR_FILE_OPEN when it cannot be opened
// (or the path is not well-formed UTF-16), TK_ERR_FILE_READ on a read error,
// TK_ERR_NO_MEMORY when it is larger than kMaxFileBytes.
int readWholeFile(const unsigned short *path, FileBytes &out);

// Replaces the file at a UTF-16 path with `bytes` as a whole (AtomicFile):
// a failed write never destroys an existing file. TK_ERR_FILE_OPEN when no
// file can be made there, TK_ERR_FILE_WRITE when writing it fails.
int replaceFile(const unsigned short *path, const std::vector<uint8_t> &bytes);

}  // namespace tk
