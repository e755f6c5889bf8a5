// The file reading that the library's own readers share with the toolkit.
#include "file/source.h"
#include "toolkit.h"

// After a failed open source_ stays null and status_ holds the error, so the other methods check
// status_ before using source_.
TkFileReader::TkFileReader(const unsigned short *path) {
    source_ = tk::findJobSource(0, path);
    if (source_) {
        status_ = TK_SUCCESS;
        return;
    }
    auto file = std::make_shared<tk::FileSource>();
    status_ = file->open(path);
    if (status_ == TK_SUCCESS) source_ = std::move(file);
}

TkFileReader::TkFileReader(const TkSource &job, const unsigned short *path) {
    source_ = tk::findJobSource(job.id(), path);
    if (source_) {
        status_ = TK_SUCCESS;
        return;
    }
    auto file = std::make_shared<tk::FileSource>();
    status_ = file->open(path);
    if (status_ == TK_SUCCESS) source_ = std::move(file);
}

TkFileReader::~TkFileReader() = default;

// Fetch data() and size() again after each call, since a FileSource that grows moves its bytes and
// frees the old block.
int TkFileReader::require(uint64_t count) {
    if (status_ != TK_SUCCESS) return status_;
    const size_t asked = count > SIZE_MAX ? SIZE_MAX : size_t(count);
    const tk::ByteSpan held = source_->prefix(asked);
    heldData_ = held.data;
    heldSize_ = held.size;
    if (int error = source_->error(); error != TK_SUCCESS) return error;
    // Only a short result proves the end was reached: for a 100-byte file, require(100) leaves
    // this false and require(101) makes it true.
    whole_ = held.size < asked;
    return TK_SUCCESS;
}

const uint8_t *TkFileReader::data() const { return heldData_; }

size_t TkFileReader::size() const { return heldSize_; }

bool TkFileReader::whole() const { return status_ == TK_SUCCESS && whole_; }

// A failed open shows up here as 0 bytes, not as an error code.
size_t TkFileReader::readAt(uint64_t offset, uint8_t *dest, size_t count) {
    return status_ == TK_SUCCESS ? source_->readAt(offset, dest, count) : 0;
}
