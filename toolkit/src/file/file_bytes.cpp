#include "file/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "atomic_file.h"
#include "kernel/large_block.h"
#include "toolkit_records.h"
#include "win_kernel.h"

namespace tk {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

FileBytes::~FileBytes() { freeBlock(block_, capacity_); }

int readWholeFile(const unsigned short *path, FileBytes &out) {
    std::string utf8;
    if (!FileSystemPath(path, utf8)) return TK_ERR_FILE_OPEN;
    FileDescriptor fd(::open(utf8.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return TK_ERR_FILE_OPEN;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return TK_ERR_FILE_READ;
    if (S_ISDIR(status.st_mode)) return TK_ERR_FILE_OPEN;

    // Regular files are read in one piece of their size; anything else
    // (a pipe) grows as it is read, within the same bound. The file is read,
    // not mapped, so that one shrinking meanwhile cannot fault the reader.
    const bool regular = S_ISREG(status.st_mode);
    size_t capacity = regular ? size_t(status.st_size) : size_t(1) << 16;
    if (uint64_t(capacity) > kMaxFileBytes) return TK_ERR_NO_MEMORY;
    freeBlock(out.block_, out.capacity_);
    out.block_ = allocateBlock(capacity);
    out.capacity_ = capacity;
    out.size_ = 0;
    if (!out.block_) {
        out.capacity_ = 0;
        return TK_ERR_NO_MEMORY;
    }
    for (;;) {
        if (out.size_ == out.capacity_) {
            if (regular) break;
            if (uint64_t(out.capacity_) * 2 > kMaxFileBytes) return TK_ERR_NO_MEMORY;
            uint8_t *bigger = allocateBlock(out.capacity_ * 2);
            if (!bigger) return TK_ERR_NO_MEMORY;
            std::copy(out.block_, out.block_ + out.size_, bigger);
            freeBlock(out.block_, out.capacity_);
            out.block_ = bigger;
            out.capacity_ *= 2;
        }
        ssize_t got = ::read(fd.get(), out.block_ + out.size_, out.capacity_ - out.size_);
        if (got < 0) {
            if (errno == EINTR) continue;
            return TK_ERR_FILE_READ;
        }
        if (got == 0) break;  // a file that shrank meanwhile ends here
        out.size_ += size_t(got);
    }
    return TK_SUCCESS;
}

int replaceFile(const unsigned short *path, const std::vector<uint8_t> &bytes) {
    switch (ReplaceFileContents(path, bytes.data(), bytes.size())) {
        case ReplaceFileResult::Replaced:
            return TK_SUCCESS;
        case ReplaceFileResult::NotCreated:
            return TK_ERR_FILE_OPEN;
        case ReplaceFileResult::NotWritten:
            break;
    }
    return TK_ERR_FILE_WRITE;
}

}  // namespace tk
