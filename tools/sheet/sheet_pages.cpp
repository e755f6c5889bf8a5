#include "sheet_pages.h"

#include <algorithm>
#include <cstdint>

namespace {

// How many cells of `step` pixels (a cell and the gap after it) fit in
// `side` with the gap before the first.
int cellsWithin(int side, int gap, int step) { return (side - gap) / step; }

int blockColumns(const SheetPages &pages) {
    return (pages.whole.columns + pages.columnsPerPage - 1) / pages.columnsPerPage;
}

}  // namespace

bool SheetPages::make(const SheetLayout &whole, int count, int rows, int largestSide,
                      uint64_t largestPage, SheetPages *out) {
    SheetPages pages;
    pages.whole = whole;
    pages.count = count;
    const int rowsFit =
        cellsWithin(largestSide, whole.gap, whole.cellHeight + whole.labelHeight + whole.gap);
    const int columnsFit = cellsWithin(largestSide, whole.gap, whole.cellWidth + whole.gap);
    if (rowsFit < 1 || columnsFit < 1) return false;
    const int asked = rows > 0 ? std::min(rows, whole.rows) : whole.rows;
    pages.rowsPerPage = std::min(asked, rowsFit);
    pages.columnsPerPage = std::min(whole.columns, columnsFit);
    pages.cutByFormat = pages.rowsPerPage < asked || pages.columnsPerPage < whole.columns;
    if (rows <= 0) {
        // The rows a page of this width can hold in memory; not even one
        // is for the caller to refuse.
        const uint64_t width = uint64_t(whole.gap) + uint64_t(pages.columnsPerPage) *
                                                         uint64_t(whole.cellWidth + whole.gap);
        const uint64_t high = largestPage / width;
        const uint64_t step = uint64_t(whole.cellHeight + whole.labelHeight + whole.gap);
        const uint64_t rowsInMemory = high > uint64_t(whole.gap) ? (high - whole.gap) / step : 0;
        if (rowsInMemory >= 1 && rowsInMemory < uint64_t(pages.rowsPerPage)) {
            pages.rowsPerPage = int(rowsInMemory);
            pages.cutByMemory = true;
        }
    }
    // Only the last row is short, so the empty blocks are the last ones of
    // the last band of rows: they are left out.
    const int across = blockColumns(pages);
    const int bands = (whole.rows + pages.rowsPerPage - 1) / pages.rowsPerPage;
    const int lastBandFirst = (bands - 1) * pages.rowsPerPage * whole.columns;
    const int lastBandRow = std::min(count - lastBandFirst, whole.columns);
    pages.pages =
        (bands - 1) * across + (lastBandRow + pages.columnsPerPage - 1) / pages.columnsPerPage;
    *out = pages;
    return true;
}

SheetLayout SheetPages::layout(int page) const {
    const int across = blockColumns(*this);
    const int band = page / across, block = page % across;
    SheetLayout grid = whole;
    grid.rows = std::min(rowsPerPage, whole.rows - band * rowsPerPage);
    grid.columns = std::min(columnsPerPage, whole.columns - block * columnsPerPage);
    return grid;
}

int SheetPages::pictureAt(int page, int cell) const {
    const int across = blockColumns(*this);
    const SheetLayout grid = layout(page);
    const int row = (page / across) * rowsPerPage + cell / grid.columns;
    const int column = (page % across) * columnsPerPage + cell % grid.columns;
    const int index = row * whole.columns + column;
    return index < count ? index : -1;
}

std::string pageFileName(const std::string &out, int page, int pages) {
    if (pages <= 1) return out;
    const size_t slash = out.rfind('/');
    size_t dot = out.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = out.size();
    return out.substr(0, dot) + "-" + std::to_string(page + 1) + out.substr(dot);
}
