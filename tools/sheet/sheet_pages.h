// How a contact sheet is cut into pages: blocks of whole cells of the
// sheet's grid, at most `rows` rows and as many columns as the output format
// holds, numbered left to right and top to bottom. Each page is a sheet of
// its own, with the gap around it, so that it can be read alone.
#pragma once

#include <cstdint>
#include <string>

#include "sheet_layout.h"

struct SheetPages {
    SheetLayout whole;       // the grid of the sheet uncut
    int count = 0;           // pictures on the sheet
    int rowsPerPage = 1;     // the rows of a full page
    int columnsPerPage = 1;  // the columns of a full page
    int pages = 1;
    // Set when the output format's largest side, not the request, cut the
    // sheet: the rows, the columns or both no longer fit on one page.
    bool cutByFormat = false;
    // Set when, without rows asked for, the rows were cut so that a page
    // holds no more than the pixels a page may have.
    bool cutByMemory = false;

    // The pages of `whole` for `count` pictures, pages of at most `rows`
    // rows and each side at most `largestSide` pixels. With `rows` 0, as
    // many rows as fit in `largestSide` and in `largestPage` pixels (when one
    // row is more than that, the page is left so and the caller refuses it).
    // False when not even one cell fits in `largestSide`.
    static bool make(const SheetLayout &whole, int count, int rows, int largestSide,
                     uint64_t largestPage, SheetPages *out);

    // The grid of page `page` (0 first): the rows and columns of its block.
    SheetLayout layout(int page) const;
    // The picture (its place on the whole sheet) in cell `cell` of page
    // `page`, or -1 when that cell stays empty.
    int pictureAt(int page, int cell) const;
};

// The file a page is written to: OUT itself for a single page, else
// "NAME-N.EXT" beside it (N from 1).
std::string pageFileName(const std::string &out, int page, int pages);
