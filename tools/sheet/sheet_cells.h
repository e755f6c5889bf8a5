// One cell of a contact sheet: the file's header, read before anything is
// decoded so that the layout is fixed first, and the picture loaded at the
// cell's size and laid into its place in a band of the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win_types.h"

// The toolkit's resize mode of a cell's picture: Lanczos, widened by the
// shrink, as thumbnails are made. What is left after the decoder's own
// reduction is a reduction by less than two, where an area average would
// blur the cell and a cubic loses detail a photo has.
inline constexpr uint32_t kCellResize = 8;

// A file's header as the layout needs it: the sides it is shown with, or
// why it cannot be placed; and, for a sheet that tells about its cells,
// the capture date ("YYYY-MM-DD HH:MM:SS", empty when the file has none),
// and the file's bytes.
struct CellHeader {
    int width = 0, height = 0;
    std::string error;
    // A movie takes a cell of its poster frame, marked with its running
    // time; a file of sound alone (or a movie when movies are left out)
    // takes none and is named nowhere.
    bool movie = false;
    double seconds = 0;
    bool leftOut = false;
    std::string date;
    uint64_t bytes = 0;
};

CellHeader readCellHeader(const std::string &path, bool movies, bool withDetails);

struct SheetLayout;
// Where the picture of cell `cell` of `grid` is painted: its shown sides
// fitted into the cell (never enlarged), centred.
RECT placeInCell(const SheetLayout &grid, int cell, const CellHeader &header);

// Loads the picture at `path` at exactly `width` x `height` (its shown
// sides fitted into the cell), upright and in sRGB, and lays it over
// `background` into the rectangle of that size whose top-left pixel is
// `target` (rows `stride` bytes apart, 24-bit B, G, R). Empty on success,
// else why not; the target is then left as it was.
std::string paintCell(const std::string &path, const CellHeader &header, int width, int height,
                      COLORREF background, uint8_t *target, ptrdiff_t stride);

// The file's name without its folders.
std::string baseName(const std::string &path);
