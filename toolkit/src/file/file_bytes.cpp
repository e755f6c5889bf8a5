#include "file/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

bool writeAll(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

int replaceFile(const unsigned short *path, const std::vector<uint8_t> &bytes) {
    std::string target;
    if (!path || !Utf16ToUtf8(path, target) || target.empty()) return TK_ERR_FILE_OPEN;
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor fd(::mkstemp(name.data()));
    if (fd.get() < 0) return TK_ERR_FILE_OPEN;
    // mkstemp creates the file readable by its owner only; a picture file
    // gets the permissions an ordinary new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);

    const bool written = writeAll(fd.get(), bytes.data(), bytes.size());
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || ::rename(name.data(), target.c_str()) != 0) {
        ::unlink(name.data());
        return TK_ERR_FILE_WRITE;
    }
    return TK_SUCCESS;
}

}  // namespace tk
