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
    // before finish(): a file there stays as it was until then.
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
    // past the picture's height are refused.
    int write(const uint8_t *rows, ptrdiff_t stride, int32_t count);
    // Every row written: the file is completed and put at `path` in one step.
    int finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};
