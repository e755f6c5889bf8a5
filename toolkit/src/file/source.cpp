#include "file/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/large_block.h"
#include "toolkit_records.h"
#include "win_kernel.h"

namespace tk {

namespace {

// Largest first part of a regular file held for prefix: what one job may
// look at in one piece.
constexpr uint64_t kMaxPrefixBytes = uint64_t(4) << 30;
constexpr size_t kFirstStreamBlock = size_t(64) << 10;

// Makes room for at least `wanted` bytes (at most `limit`) in a block
// holding `held` bytes. Doubles at least, so that small steps stay cheap.
bool makeRoom(uint8_t *&block, size_t &capacity, size_t held, uint64_t wanted, uint64_t limit) {
    if (wanted <= capacity) return true;
    const uint64_t next =
        std::min<uint64_t>(std::max<uint64_t>(wanted, uint64_t(capacity) * 2), limit);
    uint8_t *bigger = allocateBlock(size_t(next));
    if (!bigger) return false;
    if (held) std::memcpy(bigger, block, held);
    freeBlock(block, capacity);
    block = bigger;
    capacity = size_t(next);
    return true;
}

// Reads into `dest` from `offset` until `count` bytes or the end; the bytes
// read, with *failed set on a read error.
size_t readFully(int fd, uint64_t offset, uint8_t *dest, size_t count, bool *failed) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, dest + done, count - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            *failed = true;
            break;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    return done;
}

}  // namespace

// The bytes read so far of one stream, and its descriptor.
struct StreamBytes {
    StreamBytes() = default;
    ~StreamBytes() {
        if (fd >= 0) ::close(fd);
        freeBlock(block, capacity);
    }
    StreamBytes(const StreamBytes &) = delete;
    StreamBytes &operator=(const StreamBytes &) = delete;

    // Reads on until at least `count` bytes are held, the stream ends, or
    // the bound is reached.
    void readTo(uint64_t count);

    int fd = -1;
    uint8_t *block = nullptr;
    size_t capacity = 0;
    size_t held = 0;
    bool ended = false;      // the stream's end was read
    int error = TK_SUCCESS;  // a read error, or the bound passed
};

void StreamBytes::readTo(uint64_t count) {
    if (error != TK_SUCCESS || count <= held || ended) return;
    const uint64_t target = std::min(count, kMaxStreamBytes);
    while (held < target && !ended) {
        if (!makeRoom(block, capacity, held, std::max<uint64_t>(target, kFirstStreamBlock),
                      kMaxStreamBytes)) {
            error = TK_ERR_NO_MEMORY;
            return;
        }
        const ssize_t got = ::read(fd, block + held, capacity - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = TK_ERR_FILE_READ;
            return;
        }
        if (got == 0) {
            ended = true;
            break;
        }
        held += size_t(got);
    }
    if (count > held && held == kMaxStreamBytes && !ended) {
        // Whether the stream ends right at the bound or goes on.
        uint8_t probe;
        ssize_t got;
        do {
            got = ::read(fd, &probe, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 0)
            ended = true;
        else
            error = TK_ERR_NO_MEMORY;
    }
}

ByteSpan MemorySource::prefix(size_t count) {
    return ByteSpan{bytes_.data, std::min(count, bytes_.size)};
}

size_t MemorySource::readAt(uint64_t offset, void *dest, size_t count) {
    if (count == 0 || offset >= bytes_.size) return 0;
    const size_t copied = size_t(std::min<uint64_t>(count, bytes_.size - offset));
    std::memcpy(dest, bytes_.data + offset, copied);
    return copied;
}

FileSource::FileSource() = default;

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
    freeBlock(block_, capacity_);
}

int FileSource::open(const unsigned short *path) {
    std::string utf8;
    if (!path || !Utf16ToUtf8(path, utf8) || utf8.empty()) return TK_ERR_FILE_OPEN;
    struct stat named;
    if (::stat(utf8.c_str(), &named) != 0 || S_ISDIR(named.st_mode)) return TK_ERR_FILE_OPEN;
    const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TK_ERR_FILE_OPEN;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        return TK_ERR_FILE_OPEN;
    }
    error_ = TK_SUCCESS;
    if (S_ISREG(opened.st_mode)) {
        fd_ = fd;
        return TK_SUCCESS;
    }
    stream_ = std::make_unique<StreamBytes>();
    stream_->fd = fd;
    return TK_SUCCESS;
}

ByteSpan FileSource::prefix(size_t count) {
    if (stream_) {
        stream_->readTo(count);
        return ByteSpan{stream_->block, std::min<size_t>(count, stream_->held)};
    }
    if (fd_ < 0) return {};
    // Read again past what is held: the file may have grown since.
    const uint64_t target = std::min<uint64_t>(count, kMaxPrefixBytes);
    if (target > held_) {
        uint64_t fileSize = 0;
        const uint64_t wanted = size(&fileSize) ? std::min(target, fileSize) : target;
        if (wanted > held_ && makeRoom(block_, capacity_, held_, wanted, kMaxPrefixBytes)) {
            bool failed = false;
            held_ += readFully(fd_, held_, block_ + held_, size_t(wanted) - held_, &failed);
            if (failed) error_ = TK_ERR_FILE_READ;
        } else if (wanted > held_) {
            error_ = TK_ERR_NO_MEMORY;
        }
    }
    return ByteSpan{block_, std::min<size_t>(count, held_)};
}

size_t FileSource::readAt(uint64_t offset, void *dest, size_t count) {
    if (count == 0) return 0;
    if (stream_) {
        if (offset > UINT64_MAX - count) return 0;
        stream_->readTo(offset + count);
        if (offset >= stream_->held) return 0;
        const size_t copied = std::min<size_t>(count, size_t(stream_->held - offset));
        std::memcpy(dest, stream_->block + offset, copied);
        return copied;
    }
    if (fd_ < 0 || offset > uint64_t(INT64_MAX)) return 0;
    bool failed = false;
    const size_t got = readFully(fd_, offset, static_cast<uint8_t *>(dest), count, &failed);
    if (failed) error_ = TK_ERR_FILE_READ;
    return got;
}

bool FileSource::size(uint64_t *bytes) {
    if (stream_) {
        stream_->readTo(UINT64_MAX);
        *bytes = stream_->held;
        return stream_->error == TK_SUCCESS;
    }
    struct stat status;
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return false;
    *bytes = uint64_t(status.st_size);
    return true;
}

uint64_t FileSource::sizeSeen() {
    if (stream_) return stream_->held;
    uint64_t bytes = 0;
    return size(&bytes) ? bytes : 0;
}

int FileSource::error() const {
    if (stream_) return stream_->error;
    return error_;
}

}  // namespace tk
