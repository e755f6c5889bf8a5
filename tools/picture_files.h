// Opening and writing the picture files the editing commands work on.
#pragma once

#include <cstdint>

#include "cli_output.h"
#include "extImage.h"

// Loads the file into the image; false (with a line on the report) when it
// cannot be read.
bool loadPicture(ErrorReport &report, const char *name, extImage &image);

// Writes the picture in the format of the name's extension at its own
// depth, or at 24 bits where the format cannot hold that depth; an
// existing file is replaced only once the new one is complete. False with a
// message when it cannot be written.
bool savePicture(ErrorReport &report, extImage &image, const char *name);
