// The library's own rules for paths: the extension test of the WBMP side
// road, and the WBMP header as inspection reads it.
#pragma once

#include "afx_framework.h"

namespace imagepaths {

enum class Extension { None, Wbmp, Other };

// The extension is every character after the last '.' of the whole path
// (separators included when that '.' lies in a folder name), lower-cased.
Extension classify(const unsigned short *path);

struct WbmpHeader {
    int type;
    int width;
    int height;
};

// Reads the type byte, the fixed-header byte and the width and height
// multi-byte integers of a WBMP file. False when the file cannot be opened
// or ends before the height is complete.
bool readWbmpHeader(const unsigned short *path, WbmpHeader *header);

}  // namespace imagepaths
