// Opening and writing the picture files the editing commands work on.
#pragma once

#include <cstdint>

#include "cli_output.h"
#include "extImage.h"

// Loads the file into the image as it is shown (upright by its Exif
// orientation, colours in sRGB); false (with a line on the report) when it
// cannot be read.
bool loadPicture(ErrorReport &report, const char *name, extImage &image);

// Turns a picture's stored sides, as the library's header reads give them,
// into the sides it is shown with: swapped for a photo stored on its side.
// Left as they are when the file says nothing more.
void shownSides(const unsigned short *path, int *width, int *height);

// Writes the picture in the format of the name's extension at its own
// depth, or at 24 bits where the format cannot hold that depth; an
// existing file is replaced only once the new one is complete. False with a
// message when it cannot be written.
bool savePicture(ErrorReport &report, extImage &image, const char *name);
