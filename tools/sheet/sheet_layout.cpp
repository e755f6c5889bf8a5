/*
 * Computes a contact sheet's pixel geometry: a grid is fixed first, and the sheet's size and the
 * rectangles of its cells and label strips follow from it by arithmetic. Nothing derived is
 * stored, so a copy with other rows or columns, as SheetPages::layout makes for a page, stays
 * consistent. The free functions fit a picture's sides to a box and centre the result.
 */
#include "sheet_layout.h"

#include <algorithm>
#include <cmath>

#include "rect_math.h"

SheetLayout SheetLayout::make(int count, int cellWidth, int cellHeight, int columns, bool labels) {
    SheetLayout layout;
    layout.cellWidth = cellWidth;
    layout.cellHeight = cellHeight;
    // An empty sheet is laid out as one cell, which keeps the column count, a divisor below and in
    // cell(), above zero.
    count = std::max(count, 1);
    // Rounding up favours width: 10 pictures give 4 columns and then (10 + 3) / 4 = 3 rows.
    if (columns <= 0) columns = int(std::ceil(std::sqrt(double(count))));
    layout.columns = std::min(columns, count);
    layout.rows = (count + layout.columns - 1) / layout.columns;
    layout.labelHeight = labels ? std::clamp(cellHeight / 8, 14, 24) : 0;
    return layout;
}

int SheetLayout::width() const { return gap + columns * (cellWidth + gap); }

int SheetLayout::height() const { return gap + rows * (cellHeight + labelHeight + gap); }

// The index is not checked against the grid; one past the last cell gives a rectangle below the
// sheet.
RECT SheetLayout::cell(int index) const {
    const int column = index % columns, row = index / columns;
    const int left = gap + column * (cellWidth + gap);
    const int top = gap + row * (cellHeight + labelHeight + gap);
    return RECT{left, top, left + cellWidth, top + cellHeight};
}

RECT SheetLayout::label(int index) const {
    const RECT box = cell(index);
    return RECT{box.left, box.bottom, box.right, box.bottom + labelHeight};
}

void fitInside(int width, int height, int boxWidth, int boxHeight, int *fitWidth, int *fitHeight) {
    if (width <= 0 || height <= 0) {
        *fitWidth = *fitHeight = 1;
        return;
    }
    if (width <= boxWidth && height <= boxHeight) {
        *fitWidth = width;
        *fitHeight = height;
        return;
    }
    scaleToFit(width, height, boxWidth, boxHeight, fitWidth, fitHeight);
}

// For 3000 x 2000 in 200 x 150, 450000 >= 400000, so the width binds and the height is (400000 +
// 1500) / 3000 = 133. The products are 64-bit because large sides would overflow an int. A very
// thin picture can round to 0, hence the final minimum of 1.
void scaleToFit(int width, int height, int boxWidth, int boxHeight, int *fitWidth, int *fitHeight) {
    if (width <= 0 || height <= 0) {
        *fitWidth = *fitHeight = 1;
        return;
    }
    // Compare the proportions exactly in integers: the side that binds is
    // the box's, the other is rounded.
    if (int64_t(width) * boxHeight >= int64_t(height) * boxWidth) {
        *fitWidth = boxWidth;
        *fitHeight = int((int64_t(height) * boxWidth + width / 2) / width);
    } else {
        *fitHeight = boxHeight;
        *fitWidth = int((int64_t(width) * boxHeight + height / 2) / height);
    }
    *fitWidth = std::max(*fitWidth, 1);
    *fitHeight = std::max(*fitHeight, 1);
}

RECT fittedInto(int width, int height, int boxWidth, int boxHeight) {
    int w = 1, h = 1;
    scaleToFit(width, height, boxWidth, boxHeight, &w, &h);
    return centredIn(RECT{0, 0, boxWidth, boxHeight}, w, h);
}

// An odd leftover pixel goes to the right or bottom: height 133 in 150 leaves 8 rows above and 9
// below.
RECT centredIn(const RECT &box, int width, int height) {
    const int left = int(box.left + (rectWidth(box) - width) / 2);
    const int top = int(box.top + (rectHeight(box) - height) / 2);
    return RECT{left, top, left + width, top + height};
}
