// A picture written top to bottom, a band of rows at a time, so that a
// program making a large picture (a contact sheet of a whole folder) never
// holds all of it: JPEG and PNG are encoded as the rows come, the bands
// encoded side by side on the toolkit's threads. Other formats are held
// whole until the picture is finished and then saved as saveFile saves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TkRowWriter {
public:
    // A width x height picture to `path` in `format` (TK_FMT_*), at
    // `qualityFactor` as saveFile takes it (0 the format's default). Rows are
    // 24-bit: B, G, R bytes, the top row first. Nothing is written to `path`
    // before finish(): a file there stays as it was until then. (A device or
    // FIFO at `path` takes the bytes as they are encoded, as saveFile's
    // writes into it; a FIFO's open waits for its reader.)
    //
    // Sides under 1, a null path, a JPEG quality factor outside 0..255:
    // TK_ERR_INVALID_PARAM; a code of no format: TK_ERR_FILE_FORMAT; a
    // format the toolkit does not write: TK_ERR_BPP; sides over the format's
    // limits (JPEG 65500, PNG 65535 across; formats held whole, the
    // toolkit's picture limits): TK_ERR_NO_MEMORY; no file can be made:
    // TK_ERR_FILE_OPEN. status() tells, and every call returns it.
    TkRowWriter(const unsigned short *path, int32_t format, int32_t width, int32_t height,
                int32_t qualityFactor);
    // Unfinished, the picture is dropped and `path` left as it was.
    ~TkRowWriter();
    TkRowWriter(const TkRowWriter &) = delete;
    TkRowWriter &operator=(const TkRowWriter &) = delete;

    // TK_SUCCESS, or the first reason the picture cannot be written.
    int status() const;
    // True when the format is encoded as the rows come (JPEG, PNG); false
    // when the writer holds the whole picture until finish().
    bool streams() const;
    // The next `count` rows, `stride` bytes apart. They are encoded or kept
    // before it returns, so the caller may reuse their memory at once. Rows
    // past the picture's height are refused (TK_ERR_INVALID_PARAM, nothing
    // taken), as are a null pointer, a count under 1 and rows closer than a
    // row's 3 x width bytes; the stride may be negative (rows bottom-up in
    // memory). A failure to encode or to write the file (TK_ERR_FILE_WRITE:
    // the disk is full) ends the writer: every later call returns it.
    int write(const uint8_t *rows, ptrdiff_t stride, int32_t count);
    // Every row written: the file is completed and put at `path` in one step.
    // Before the last row, TK_ERR_INCOMPLETE and nothing is written. Either
    // way the writer is done: a second call returns the same status.
    int finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};
