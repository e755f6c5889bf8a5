/*
 * Passes a page's rows on to a toolkit row writer and keeps its result in one status: after a
 * failure, later writes and the finish skip the writer and return false, so the first reason is
 * the one told.
 */
#include "page_file_sink.h"

#include "toolkit.h"
#include "win_kernel.h"

PageFileSink::PageFileSink(const std::string &path, int format, int width, int height,
                           int32_t qualityFactor)
    : status_(TK_ERR_FILE_OPEN) {
    WideString wide(path);
    if (!wide.ok()) return;
    writer_ = std::make_unique<TkRowWriter>(wide.get(), format, width, height, qualityFactor);
    status_ = writer_->status();
}

bool PageFileSink::write(const uint8_t *rows, ptrdiff_t stride, int count) {
    if (status_ == TK_SUCCESS) status_ = writer_->write(rows, stride, count);
    return status_ == TK_SUCCESS;
}

bool PageFileSink::finish() {
    if (status_ == TK_SUCCESS) status_ = writer_->finish();
    return status_ == TK_SUCCESS;
}

std::string PageFileSink::error() const {
    if (status_ == TK_SUCCESS) return std::string();
    // A failed status without a writer means the constructor stopped at the name.
    if (!writer_) return "the output name is not valid UTF-8";
    return tk_status_text(status_);
}
