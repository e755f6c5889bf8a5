// A contact sheet as a zoomable pyramid of JPEG tiles: OUT.dzi describes it
// and OUT_files/LEVEL/COL_ROW.jpg hold the tiles, 256 pixels a side with no
// overlap. Level 0 is one pixel; each level above doubles the sides of the
// one below, up to the sheet itself at level ceil(log2(max(width, height))).
//
// The sheet's rows come top to bottom and the whole sheet is never held:
// each level keeps one strip of up to 256 rows. A full strip (or the last,
// partial one) is cut into tiles, which are encoded on worker threads, and
// shrunk 2 x 2 into the strip of the level below. Memory is about
// 256 rows x 3 bytes x the sum of the levels' widths (twice the sheet's
// width): some 45 MB for a sheet 29000 pixels wide, whatever its height.
//
// The tiles are made in OUT_files.new and take OUT_files' place only when
// the whole pyramid is made; the descriptor is written then. A pyramid cut
// short leaves nothing, and an earlier pyramid at OUT stays as it was until
// the new one replaces it whole, no tile of it surviving. An OUT_files that
// holds anything but a pyramid's tiles is refused, untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "row_sink.h"

class ZoomPyramid : public RowSink {
public:
    static constexpr int kTileSize = 256;

    // The pyramid of a width x height sheet, at `out` + ".dzi" and
    // `out` + "_files". Tiles are saved at `qualityFactor` (as saveFile takes
    // it; 0 the JPEG default) on `threads` workers (0: one per core). When
    // the pyramid cannot be started (bad sides, an OUT_files that is not a
    // pyramid's, a folder that cannot be made), ok() is false and error()
    // says why; nothing is written then.
    ZoomPyramid(const std::string &out, int width, int height, int32_t qualityFactor,
                unsigned threads);
    // Unfinished, the tiles made so far are removed; an earlier pyramid at
    // OUT stays.
    ~ZoomPyramid() override;
    ZoomPyramid(const ZoomPyramid &) = delete;
    ZoomPyramid &operator=(const ZoomPyramid &) = delete;

    bool ok() const;
    bool write(const uint8_t *rows, ptrdiff_t stride, int count) override;
    bool finish() override;
    std::string error() const override;

    // The largest level's number: ceil(log2(max(width, height))).
    static int topLevel(int width, int height);
    // The bytes the strips of a width x height pyramid hold while it is made.
    static uint64_t stripBytes(int width, int height);

    struct State;

private:
    std::unique_ptr<State> state_;
};
