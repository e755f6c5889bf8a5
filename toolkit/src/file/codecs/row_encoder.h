// A writer of a picture that takes its rows as they come, top to bottom,
// for the formats whose files can be written that way: each call encodes a
// band of rows and hands back the bytes of the file that follow the bytes
// handed back before, so the file is written while the picture is made and
// the whole picture is never held. The rows are 24-bit (B, G, R bytes).
//
// The caller (the row writer, row_writer.cpp) gathers the rows it is given
// and calls encode() with whole units of rows only, except for the band
// that ends the picture; a band's rows may come from the caller's memory or
// from rows it kept from an earlier call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tk {

class RowEncoder {
public:
    virtual ~RowEncoder() = default;

    // Rows of a band other than the last come in multiples of this.
    virtual int32_t rowsPerUnit() const = 0;
    // Fewer rows than this are kept by the caller until more come (or the
    // picture ends), so that each band is worth the cost of starting one.
    virtual int32_t fewestRows() const = 0;

    // Encodes rows [first, first + count) of the picture (`rows[i]` is row
    // first + i; `above` is row first - 1, null for the top band) and
    // appends the file's next bytes to `out`. A status.
    virtual int encode(const uint8_t *const *rows, const uint8_t *above, int32_t first,
                       int32_t count, std::vector<uint8_t> &out) = 0;
    // After the last row: appends the file's last bytes. A status.
    virtual int finish(std::vector<uint8_t> &out) = 0;
};

// What a format's row encoder is opened for.
struct RowPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t qualityFactor = 0;
    int32_t formatCode = 0;  // one of the format's codes
};

}  // namespace tk
