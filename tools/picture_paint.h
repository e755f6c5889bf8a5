// Painting a picture for a person to look at (the contact sheet, the
// viewer): a picture with alpha is laid over the background colour first, so
// its soft edges and clear parts show as they are meant to.
#pragma once

#include "extImage.h"

// Lays a picture with an alpha channel (32 or 64 bits) over `background`:
// the object then holds the opaque result, each pixel mixed with the
// background by its alpha, and no paint region. Other pictures are left as
// they are. False (and the picture unchanged) when memory runs out.
bool layOverBackground(extImage &image, COLORREF background);
// The picture, whatever its depth, as 24-bit B, G, R (in place of its own
// pixels), laid over `background` where it has alpha: the bytes of a
// contact sheet's rows. False without the memory for it.
bool toSheetPixels(extImage &image, COLORREF background);

// Paints the whole picture into `target`, laid over `background` first.
void paintOverBackground(extImage &image, HDC dc, RECT target, COLORREF background);
