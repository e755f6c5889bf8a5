// Where the rows of a contact sheet go as they are finished, top to bottom:
// a picture file written by rows, or the tiles of a zoomable pyramid. The
// sheet hands each band over once every cell in it is painted, and reuses
// the band's memory as soon as the call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RowSink {
public:
    virtual ~RowSink() = default;
    // The next `count` rows of 24-bit pixels (B, G, R bytes), `stride` bytes
    // apart. False, with error() saying why, when they cannot be taken.
    virtual bool write(const uint8_t *rows, ptrdiff_t stride, int count) = 0;
    // Every row given: the output is completed. False with error() when not.
    virtual bool finish() = 0;
    // Why the last call failed, in words for the person running the command.
    virtual std::string error() const = 0;
};
