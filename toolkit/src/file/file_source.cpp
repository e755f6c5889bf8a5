#include "file/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/large_block.h"
#include "toolkit.h"
#include "toolkit_records.h"
#include "win_kernel.h"

namespace tk {

// The bytes read so far of one stream, and its descriptor. The descriptor
// stays open as long as the bytes are kept, even after the stream's end:
// while it is open, no other file can take the stream's device and inode, so
// they tell the same stream from a new one at the same path.
struct StreamBytes {
    StreamBytes() = default;
    ~StreamBytes() {
        if (fd >= 0) ::close(fd);
        freeBlock(block, capacity);
    }
    StreamBytes(const StreamBytes &) = delete;
    StreamBytes &operator=(const StreamBytes &) = delete;

    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    uint8_t *block = nullptr;
    size_t capacity = 0;
    size_t held = 0;
    bool ended = false;      // the stream's end was read
    bool overBound = false;  // it goes on past kMaxStreamBytes
    int error = TK_SUCCESS;  // a read error, kept for every later reader
};

namespace {

// The last stream opened on this thread inside a reading scope, and how
// many scopes are open; see file_source.h.
thread_local std::shared_ptr<StreamBytes> t_lastStream;
thread_local int t_readingScopes = 0;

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

int readStream(StreamBytes &stream, uint64_t count) {
    if (stream.error != TK_SUCCESS) return stream.error;
    if (count > stream.held && stream.overBound) return TK_ERR_NO_MEMORY;
    const uint64_t target = std::min(count, kMaxStreamBytes);
    while (stream.held < target && !stream.ended) {
        if (!makeRoom(stream.block, stream.capacity, stream.held,
                      std::max<uint64_t>(target, kFirstStreamBlock), kMaxStreamBytes))
            return TK_ERR_NO_MEMORY;
        const ssize_t got =
            ::read(stream.fd, stream.block + stream.held, stream.capacity - stream.held);
        if (got < 0) {
            if (errno == EINTR) continue;
            stream.error = TK_ERR_FILE_READ;
            return stream.error;
        }
        if (got == 0) {
            stream.ended = true;
            break;
        }
        stream.held += size_t(got);
    }
    if (stream.held == kMaxStreamBytes && !stream.ended && !stream.overBound) {
        // Whether the stream ends right at the bound or goes on.
        uint8_t probe;
        ssize_t got;
        do {
            got = ::read(stream.fd, &probe, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 0)
            stream.ended = true;
        else
            stream.overBound = true;
    }
    return TK_SUCCESS;
}

bool sameStream(const StreamBytes &stream, const std::string &path, const struct stat &status) {
    return stream.path == path && stream.device == status.st_dev && stream.inode == status.st_ino;
}

}  // namespace

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
    freeBlock(block_, capacity_);
}

int FileSource::open(const unsigned short *path) {
    std::string utf8;
    if (!path || !Utf16ToUtf8(path, utf8) || utf8.empty()) return TK_ERR_FILE_OPEN;
    struct stat named;
    const bool exists = ::stat(utf8.c_str(), &named) == 0;
    if (exists && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode) && t_lastStream &&
        sameStream(*t_lastStream, utf8, named)) {
        stream_ = t_lastStream;
        return TK_SUCCESS;
    }
    // Another path: the bytes of the earlier stream are no longer kept.
    t_lastStream.reset();
    if (!exists || S_ISDIR(named.st_mode)) return TK_ERR_FILE_OPEN;

    const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TK_ERR_FILE_OPEN;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        return TK_ERR_FILE_OPEN;
    }
    if (S_ISREG(opened.st_mode)) {
        fd_ = fd;
        size_ = uint64_t(opened.st_size);
        return TK_SUCCESS;
    }
    auto stream = std::make_shared<StreamBytes>();
    stream->path = utf8;
    stream->device = opened.st_dev;
    stream->inode = opened.st_ino;
    stream->fd = fd;
    if (t_readingScopes > 0) t_lastStream = stream;
    stream_ = std::move(stream);
    return TK_SUCCESS;
}

int FileSource::requireRegular(uint64_t count) {
    const uint64_t limit = std::min(size_, kMaxFileBytes);
    if (count > held_ && held_ == limit && !whole()) return TK_ERR_NO_MEMORY;
    const uint64_t target = std::min(count, limit);
    if (target <= held_) return TK_SUCCESS;
    if (!makeRoom(block_, capacity_, held_, target, limit)) return TK_ERR_NO_MEMORY;
    while (held_ < target) {
        const ssize_t got = ::pread(fd_, block_ + held_, size_t(target) - held_, off_t(held_));
        if (got < 0) {
            if (errno == EINTR) continue;
            return TK_ERR_FILE_READ;
        }
        if (got == 0) {
            // The file shrank meanwhile: it ends here.
            size_ = held_;
            break;
        }
        held_ += size_t(got);
    }
    return TK_SUCCESS;
}

int FileSource::require(uint64_t count) {
    if (stream_) return readStream(*stream_, count);
    if (fd_ < 0) return TK_ERR_FILE_OPEN;
    return requireRegular(count);
}

ByteSpan FileSource::bytes() const {
    if (stream_) return ByteSpan{stream_->block, stream_->held};
    return ByteSpan{block_, held_};
}

bool FileSource::whole() const { return stream_ ? stream_->ended : held_ == size_; }

uint64_t FileSource::fileSize() const { return stream_ ? stream_->held : size_; }

size_t FileSource::readAt(uint64_t offset, uint8_t *dest, size_t count) {
    if (stream_) {
        if (offset > UINT64_MAX - count) return 0;
        readStream(*stream_, offset + count);
    }
    const ByteSpan held = bytes();
    size_t copied = 0;
    if (offset < held.size) {
        copied = std::min<size_t>(count, size_t(held.size - offset));
        std::memcpy(dest, held.data + offset, copied);
    }
    if (stream_ || fd_ < 0) return copied;
    // The rest of a regular file, read where it is wanted.
    while (copied < count && offset + copied < size_) {
        const uint64_t at = offset + copied;
        const size_t want = size_t(std::min<uint64_t>(count - copied, size_ - at));
        const ssize_t got = ::pread(fd_, dest + copied, want, off_t(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) break;
        copied += size_t(got);
    }
    return copied;
}

}  // namespace tk

TkReadingScope::TkReadingScope() { ++tk::t_readingScopes; }

TkReadingScope::~TkReadingScope() {
    if (--tk::t_readingScopes == 0) tk::t_lastStream.reset();
}
