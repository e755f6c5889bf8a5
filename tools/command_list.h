// The commands of extimg, in the order --help lists them: each as
// EXTIMG_COMMAND(name, Function, summary), where runFunctionCommand runs it.
// The launcher lists them and the commands module dispatches them from this
// one list.
#pragma once

// Expands to one use of the macro passed in for each command, so the same rows can become help
// text in one place and dispatch code in another. Nothing separates the rows: the macro passed in
// must bring its own commas or semicolons. The first two arguments are bare words, so they can be
// turned into a string or joined into a name: sheet gives the typed word, and Sheet gives
// runSheetCommand. A new row therefore needs a function of the matching name. Every row but the
// last must end in a backslash, or the list stops there.
#define EXTIMG_COMMANDS(EXTIMG_COMMAND)                                                            \
    EXTIMG_COMMAND(sheet, Sheet, "make a contact sheet of a folder of pictures")                   \
    EXTIMG_COMMAND(thumb, Thumb, "write a thumbnail of a picture, its proportions kept")           \
    EXTIMG_COMMAND(info, Info, "print the size, depth, format, frames and alpha of picture files") \
    EXTIMG_COMMAND(convert, Convert,                                                               \
                   "load a picture and save it in another format, depth or quality")               \
    EXTIMG_COMMAND(render, Render,                                                                 \
                   "paint a picture onto a canvas of a given size and write it as BMP")            \
    EXTIMG_COMMAND(wbmp, Wbmp, "decode a WBMP file, or copy one through the decoder and encoder")  \
    EXTIMG_COMMAND(date, Date, "print when photos were taken, from their Exif dates")              \
    EXTIMG_COMMAND(poster, Poster, "write the poster frame of a movie as a BMP file")              \
    EXTIMG_COMMAND(rotate, Rotate, "turn a picture by whole degrees")                              \
    EXTIMG_COMMAND(flip, Flip, "flip a picture upside down or mirror it")                          \
    EXTIMG_COMMAND(resize, Resize, "resize a picture to a width and height")                       \
    EXTIMG_COMMAND(adjust, Adjust, "change brightness, contrast, smoothness, red eyes or depth")   \
    EXTIMG_COMMAND(play, Play,                                                                     \
                   "play an animated picture once, in a window or as one file per step")           \
    EXTIMG_COMMAND(view, View, "show pictures in a window, one at a time, with the arrow keys")
