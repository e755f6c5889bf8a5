// The contact sheet: many pictures loaded by size on every core, fitted into
// cells, painted into one memory device context and saved as one picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "win_types.h"

struct SheetRequest {
    std::vector<std::string> files;  // in the order they are placed
    std::string output;
    // Set instead of `output`: the sheet as a zoomable pyramid, ZOOM.dzi and
    // ZOOM_files/, with the web page ZOOM.html that shows it (ZOOM.json
    // lists the cells, ZOOM_viewer/ holds the viewer the page loads).
    std::string zoom;
    int outputFormat = 0;  // toolkit format code
    long quality = 0;      // percent for JPEG and WebP, 0 the format's default
    int cellWidth = 200;
    int cellHeight = 150;
    int columns = 0;      // 0: about as many columns as rows
    int rowsPerPage = 0;  // 0: as many as the output format holds
    bool labels = false;
    bool movies = true;  // movies in a folder get a cell of their poster frame
    COLORREF background = RGB(40, 40, 40);
    unsigned threads = 0;   // 0: one per core
    bool progress = false;  // a progress bar on standard error
};

struct SheetOutcome {
    int placed = 0;             // pictures on the sheet
    int skipped = 0;            // files that could not be read
    int width = 0, height = 0;  // of the first (the largest) page
    int pages = 0;              // 1: the sheet is OUT itself, else OUT-1, OUT-2 ...
    bool written = false;
    std::string error;  // why the sheet was not written
};

// Builds and saves the sheet, page by page (a zoomable sheet is one page,
// whatever its size). The files' headers fix the
// layout first; a sheet that passes the output format's largest side, or
// (without rows asked for) would make a page too large for memory, is
// paged, with a note on `errors`, and pages of the rows asked for that are
// too large for memory are refused then, before anything is decoded. Files
// that cannot be read are named on `errors`, one line each, and left out (a
// picture whose data fails after its header was read leaves its cell
// empty); the sheet is written all the same when at least one picture could
// be placed.
SheetOutcome buildSheet(const SheetRequest &request, FILE *errors);

// The pictures of a folder in name order: its regular files that a format
// recognises by their first bytes, whether or not they then load (so a
// damaged picture is named when it fails), the WBMP files the image object
// reads, and, with `movies`, the files whose first bytes are a movie
// container's (sound alone in one is passed over when its header is read).
// Side files (notes, sidecars of photo programs), subfolders and hidden
// files are left out. False when the folder cannot be read.
bool folderFiles(const std::string &folder, bool movies, std::vector<std::string> *files);
