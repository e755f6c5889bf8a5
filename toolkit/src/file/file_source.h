// Reading picture files as far as a reader needs, once.
//
// A regular file is read from its start on demand: an information read
// takes the first bytes its header needs, a load the bytes its picture
// needs, and nothing of a large file beyond them is read.
//
// A file that is not regular (a pipe, a FIFO, a device) can be read only
// once, so while a reading scope (TkReadingScope, toolkit.h) is open on the
// thread its bytes are kept: the information read, the load after it, the
// repeated read of an incomplete picture and the WBMP reader all open the
// same path one after another and must all see the same bytes. The next open
// of the same path (the same file, by device and inode) gets them and reads
// on from where the previous reader stopped; an open of another path, and
// the end of the outermost scope, let them go. Outside a scope every open
// reads the stream afresh, so a FIFO that one writer after another fills
// gives each reader the next writer's picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/codecs/codec.h"

namespace tk {

// Largest part of a regular file the toolkit holds in memory.
constexpr uint64_t kMaxFileBytes = uint64_t(4) << 30;
// Largest part of a stream (pipe, FIFO, device) held: what one load may use
// in all.
constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 30;

struct StreamBytes;

class FileSource {
public:
    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Opens the file at a UTF-16 path. TK_ERR_FILE_OPEN when it cannot be
    // opened, is a folder, or the path is not well-formed UTF-16.
    int open(const unsigned short *path);

    // Holds at least the first `count` bytes of the file, or all of it when
    // it is shorter. TK_ERR_FILE_READ on a read error; TK_ERR_NO_MEMORY when
    // more is asked once the held bytes have reached the bound.
    int require(uint64_t count);

    // The bytes held, from the file's start. Valid until the next require
    // (on any source of the same stream).
    ByteSpan bytes() const;
    // True when every byte of the file is held.
    bool whole() const;
    // The size of a regular file; for a stream, the bytes read so far.
    uint64_t fileSize() const;

    // Copies up to `count` bytes from `offset` into `dest` and returns how
    // many there were. Bytes of a regular file past those held go straight
    // into `dest` without being held.
    size_t readAt(uint64_t offset, uint8_t *dest, size_t count);

private:
    int requireRegular(uint64_t count);

    // A regular file: its descriptor and the bytes read from its start.
    int fd_ = -1;
    uint64_t size_ = 0;
    uint8_t *block_ = nullptr;
    size_t capacity_ = 0;
    size_t held_ = 0;
    // A stream, shared with the thread's record of the last stream opened.
    std::shared_ptr<StreamBytes> stream_;
};

}  // namespace tk
