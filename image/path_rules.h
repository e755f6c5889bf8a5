// The library's own rules for paths: the extension test of the WBMP side
// road.
#pragma once

#include "afx_framework.h"

namespace imagepaths {

enum class Extension { None, Wbmp, Other };

// The extension is every character after the last '.' of the whole path
// (separators included when that '.' lies in a folder name), lower-cased.
Extension classify(const unsigned short *path);

}  // namespace imagepaths
