// The web page of a zoomable sheet: OUT.html opens the pyramid OUT.dzi
// describes (tiles in OUT_files/) in the viewer copied to OUT_viewer/, and
// names the picture under the pointer; OUT.json lists the cells for other
// programs. The page holds the cells and the pyramid's shape itself, so it
// works opened from the disk, where a browser fetches no local file, as
// well as from any web server. OUT.html#cell=N opens zoomed into cell N
// (counted from 0, in the sheet's order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win_types.h"

struct ZoomCell {
    int x = 0, y = 0, width = 0, height = 0;  // the picture's rectangle on the sheet
    std::string name;                         // the file's name, without its folder
    std::string date;                         // when it was taken, as shown; empty when unknown
    int pixelWidth = 0, pixelHeight = 0;      // the picture's own sides
    uint64_t bytes = 0;                       // the file's size
    double movieSeconds = -1;                 // a movie's length; below 0 for a picture
};

// The folder beside OUT the page loads the viewer from: OUT_viewer.
std::string zoomViewerCopy(const std::string &out);

// Writes OUT.json, copies the viewer from `viewerFolder` (findZoomViewer)
// to OUT_viewer, and writes OUT.html last, for a pyramid of
// sheetWidth x sheetHeight shown over `background`. Each file is replaced
// whole, so a page written before stays usable until the new one is in
// place. False, with the reason in `error`, when any of it cannot be
// written, or OUT_viewer is not a folder this page's viewer was copied to.
bool writeZoomPage(const std::string &out, int sheetWidth, int sheetHeight,
                   const std::vector<ZoomCell> &cells, COLORREF background,
                   const std::string &viewerFolder, std::string *error);
