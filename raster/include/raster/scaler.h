// The one scaler behind every stretched or scaled paint: StretchDIBits, the
// imaging toolkit's paints and its resize. It maps source rows onto
// destination rows along two axis mappings (gdi/stretch_axis.h).
//
// Pixels travel as bytes B, G, R and, when the source has one, a fourth
// byte (alpha, or a coverage that says how much of the pixel is painted).
// The four channels are filtered alike and independently. Filtering is done
// in fixed point: 14-bit weights, and values kept with 6 extra bits between
// the two passes, so that a cubic filter's overshoot survives until the
// final rounding and clamping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/axis_mapping.h"

namespace raster {

// A source row handed out stays valid while fewer than this many other
// rows are asked for.
constexpr int kSourceRowsHeld = 32;

class ScaleSource {
public:
    virtual ~ScaleSource() = default;
    // 3: pixels of B, G, R; 4: B, G, R and a fourth byte.
    virtual int channels() const = 0;
    // The pixels `first` .. `first + count - 1` of source row `row` (0 is
    // the top row), starting with pixel `first`; valid while fewer than
    // kSourceRowsHeld other rows are asked for. Null when the row cannot be
    // had (memory ran out).
    virtual const uint8_t *row(int row, int first, int count) = 0;
};

class ScaleTarget {
public:
    virtual ~ScaleTarget() = default;
    // 3 or 4 bytes per finished pixel, in the channel order of the source.
    virtual int channels() const = 0;
    // True: a four-channel source's fourth byte is filtered into the fourth
    // byte; false, or a three-channel source: the fourth byte is
    // fourthFill().
    virtual bool keepsFourth() const = 0;
    virtual uint8_t fourthFill() const = 0;
    // Row y of the target, where four-byte pixels may be produced in place
    // (pixel x at byte 4 x); null to have them handed to put() instead.
    virtual uint8_t *directRow(int y) {
        (void)y;
        return nullptr;
    }
    // Finished pixels x .. x + count - 1 of row y.
    virtual void put(int y, int x, int count, const uint8_t *pixels) = 0;
};

// Fills every destination pixel the two mappings cover. False only when
// memory runs out or the source cannot give a row; the target may then be
// partly painted.
bool scaleRows(ScaleSource &source, const AxisMapping &columns, const AxisMapping &rows,
               ScaleTarget &target);

// Rows decoded by a source into memory of its own: kSourceRowsHeld buffers
// used in turn, so that a row handed out stays valid as long as promised.
class DecodedRows {
public:
    // A buffer of at least `bytes` bytes; null when memory runs out.
    uint8_t *next(size_t bytes);

private:
    std::vector<uint8_t> buffers_[kSourceRowsHeld];
    int next_ = 0;
};

}  // namespace raster
