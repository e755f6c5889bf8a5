// Opening and writing the picture files the editing commands work on, and
// the operands that name them: "-" stands for standard input or output.
#pragma once

#include <cstdint>

#include "cli_args.h"
#include "cli_output.h"
#include "extImage.h"

// The name the library reads for the operand IN: standard input for "-".
const char *inputPath(const char *in);
// The name the library writes for the operand OUT: standard output for "-",
// written into as it stands (a pipe, a terminal, a redirected file).
const char *outputPath(const char *out);

// 0 when IN can be read; else 1, after the error: "-" when standard input
// is a terminal, which holds no picture.
int checkInput(ErrorReport &report, const char *in);
// Tells the format OUT is written in: `given` (the command's --format) when
// not 0, else the one its name ends in, 0 when it ends in none. Returns 0
// when OUT can be written; else the exit status after the error: a usage
// error for "-" without --format (standard output has no name), and 1 for a
// socket, which takes connections rather than files.
int checkOutput(ErrorReport &report, const char *out, int given, int *format);

// The --format option of the commands that write a picture: a format's name,
// one of its endings, or a toolkit format code, into `format`.
Option formatOption(int *format);

// Loads the file (standard input for "-") into the image as it is shown
// (upright by its Exif orientation, colours in sRGB); false (with a line on
// the report) when it cannot be read.
bool loadPicture(ErrorReport &report, const char *name, extImage &image);

// Turns a picture's stored sides, as the library's header reads give them,
// into the sides it is shown with: swapped for a photo stored on its side.
// Left as they are when the file says nothing more.
void shownSides(const unsigned short *path, int *width, int *height);

// Writes the picture to `name` (standard output for "-") in `format`, or in
// the format of the name's extension when `format` is 0, at its own depth,
// or at 24 bits where the format cannot hold that depth; an existing file
// is replaced only once the new one is complete. False with a message when
// it cannot be written.
bool savePicture(ErrorReport &report, extImage &image, const char *name, int format = 0);
