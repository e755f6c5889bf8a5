// Where each picture of a contact sheet goes: cells in rows, left to right
// and top to bottom, each picture fitted into its cell with its proportions
// kept and centred, and an optional label strip under each cell.
#pragma once

#include <cstdint>

#include "win_types.h"

struct SheetLayout {
    int cellWidth = 200;
    int cellHeight = 150;
    int columns = 1;
    int rows = 1;
    int gap = 8;          // between cells and around the sheet
    int labelHeight = 0;  // 0: no labels

    // A layout for `count` pictures; `columns` 0 picks about a square sheet.
    static SheetLayout make(int count, int cellWidth, int cellHeight, int columns, bool labels);

    int width() const;
    int height() const;
    RECT cell(int index) const;
    RECT label(int index) const;  // the strip under the cell
};

// The largest size of the picture's proportions inside the box (at least 1 x
// 1); pictures smaller than the box are not enlarged.
void fitInside(int width, int height, int boxWidth, int boxHeight, int *fitWidth, int *fitHeight);
// The same, but a picture smaller than the box is enlarged to fill it.
void scaleToFit(int width, int height, int boxWidth, int boxHeight, int *fitWidth, int *fitHeight);
// The rectangle of scaleToFit centred in a box at the origin, as a window
// shows a picture.
RECT fittedInto(int width, int height, int boxWidth, int boxHeight);

// A rectangle of the given size centred in `box`.
RECT centredIn(const RECT &box, int width, int height);
