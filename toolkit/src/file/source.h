// Where a codec reads a picture from: a file, a block of memory, or a
// stream (a pipe, a FIFO, a device). Every codec reads through one of these,
// on demand, through its library's own input hooks, so a load reads as far
// as its picture needs and no further: the first bytes of a large file for
// its header, the strips of its first page for a TIFF, never the rest.
//
// A stream can be read only once, so a stream source keeps every byte it
// has read (up to kMaxStreamBytes): a codec that seeks back, and the reads
// of one job that follow one another (the information read, the load, the
// repeated load of an incomplete picture), all see the same bytes.
//
// A regular file is read where asked, its size taken afresh each time it is
// asked for: a file still being written shows its new bytes to a repeated
// read. A source is used by one job at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/codecs/codec.h"

namespace tk {

// Largest part of a stream (pipe, FIFO, device) kept: what one job may use
// in all.
constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 30;
// Bytes enough for the registry to tell every format by its first bytes.
constexpr size_t kSniffBytes = 4096;

class Source {
public:
    virtual ~Source() = default;

    // The first `count` bytes, or all there are when the source is shorter.
    // They stay valid until the next call of prefix on this source.
    virtual ByteSpan prefix(size_t count) = 0;

    // Copies up to `count` bytes from `offset` into `dest` and returns how
    // many there were: fewer at the end of the data, or after a read error
    // (then error() says so).
    virtual size_t readAt(uint64_t offset, void *dest, size_t count) = 0;

    // The size of the data. A stream is read to its end (within its bound)
    // to tell it; false when that fails.
    virtual bool size(uint64_t *bytes) = 0;

    // The size the file-information record reports: the size of a file or
    // a block of memory, the bytes read so far of a stream.
    virtual uint64_t sizeSeen() = 0;

    // TK_SUCCESS, or what went wrong in a read: TK_ERR_FILE_READ, or
    // TK_ERR_NO_MEMORY for a stream read past its bound. A codec reports an
    // end of the data it met as such, and the caller replaces that with
    // this when it is set.
    virtual int error() const = 0;

    // Reads exactly `count` bytes; false when there were fewer.
    bool readExact(uint64_t offset, void *dest, size_t count) {
        return readAt(offset, dest, count) == count;
    }
};

// A block of memory the caller keeps alive while the source is used.
class MemorySource final : public Source {
public:
    explicit MemorySource(ByteSpan bytes) : bytes_(bytes) {}
    ByteSpan prefix(size_t count) override;
    size_t readAt(uint64_t offset, void *dest, size_t count) override;
    bool size(uint64_t *bytes) override {
        *bytes = bytes_.size;
        return true;
    }
    uint64_t sizeSeen() override { return bytes_.size; }
    int error() const override { return TK_SUCCESS; }

private:
    ByteSpan bytes_;
};

struct StreamBytes;

// A file opened on a path: a regular file, or a stream.
class FileSource final : public Source {
public:
    FileSource();
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Opens the file at a UTF-16 path. TK_ERR_FILE_OPEN when it cannot be
    // opened, is a folder, or the path is not well-formed UTF-16.
    int open(const unsigned short *path);

    ByteSpan prefix(size_t count) override;
    size_t readAt(uint64_t offset, void *dest, size_t count) override;
    bool size(uint64_t *bytes) override;
    uint64_t sizeSeen() override;
    int error() const override;

    // True for a pipe, FIFO or device.
    bool isStream() const { return stream_ != nullptr; }

private:
    // A regular file: its descriptor, and its first bytes as prefix read them.
    int fd_ = -1;
    uint8_t *block_ = nullptr;
    size_t capacity_ = 0;
    size_t held_ = 0;
    int error_ = TK_SUCCESS;
    std::unique_ptr<StreamBytes> stream_;
};

// The source a path operation reads: the job's own (a TkSource, toolkit.h)
// when the load options name one opened on that path, or, without one
// named, when the calling thread's job opened one on it; else the path
// opened afresh. Holds what it opened.
class PathSource {
public:
    // TK_ERR_FILE_OPEN as FileSource::open; TK_ERR_INVALID_PARAM for options
    // naming a source that is no longer open.
    int open(const unsigned short *path, const struct_load_options *options);
    Source &source() { return *source_; }
    // The TK_LOAD_* flags of the job whose source it is (0 for a path
    // opened afresh), which the operation takes beside its options' own.
    uint32_t loadFlags() const { return loadFlags_; }

private:
    std::shared_ptr<Source> source_;
    uint32_t loadFlags_ = 0;
};

// The job source a TkSource id names when it was opened on `path`; for id
// 0, the one the calling thread's job opened on `path`. Null when there is
// none. With `loadFlags`, sets it to the TK_LOAD_* flags the job was opened
// with when there is one.
std::shared_ptr<Source> findJobSource(uint32_t id, const unsigned short *path,
                                      uint32_t *loadFlags = nullptr);

}  // namespace tk
