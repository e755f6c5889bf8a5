// The file reading that the library's own readers share with the toolkit.
#include "file/file_source.h"
#include "toolkit.h"

TkFileReader::TkFileReader(const unsigned short *path)
    : source_(std::make_unique<tk::FileSource>()) {
    // A failed open is kept and surfaces later, from require.
    status_ = source_->open(path);
}

TkFileReader::~TkFileReader() = default;

int TkFileReader::require(uint64_t count) {
    return status_ == TK_SUCCESS ? source_->require(count) : status_;
}

const uint8_t *TkFileReader::data() const { return source_->bytes().data; }

size_t TkFileReader::size() const { return source_->bytes().size; }

// After a failed open the source holds 0 of 0 bytes, which alone would count as whole.
bool TkFileReader::whole() const { return status_ == TK_SUCCESS && source_->whole(); }

// On a stream this can extend the held bytes and move them, so pointers from data() go stale.
size_t TkFileReader::readAt(uint64_t offset, uint8_t *dest, size_t count) {
    return status_ == TK_SUCCESS ? source_->readAt(offset, dest, count) : 0;
}
