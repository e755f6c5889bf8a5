// A page of the sheet written to its picture file by rows, as the bands are
// finished: JPEG and PNG are encoded while later rows are still decoding,
// other formats are held by the writer until the page is whole.
#pragma once

#include <memory>
#include <string>

#include "row_sink.h"
#include "toolkit_row_writer.h"

class PageFileSink : public RowSink {
public:
    // `format` a toolkit format code, `qualityFactor` as the toolkit's save
    // takes it. status() tells whether the file can be written at all.
    PageFileSink(const std::string &path, int format, int width, int height, int32_t qualityFactor);
    int status() const { return status_; }

    bool write(const uint8_t *rows, ptrdiff_t stride, int count) override;
    bool finish() override;
    std::string error() const override;

private:
    std::unique_ptr<TkRowWriter> writer_;
    int status_;
};
