// The library's own rules for paths: the extension test of the WBMP side
// road, the name test of photo dates, and the names of movie poster frames.
#pragma once

#include "afx_framework.h"

namespace imagepaths {

enum class Extension { None, Wbmp, Other };

// The extension is every character after the last '.' of the whole path
// (separators included when that '.' lies in a folder name), lower-cased.
Extension classify(const unsigned short *path);

// True when the path ends in ".jpg", ".jpeg", ".heic", ".heif" or ".avif",
// in any letter case (cameras name their files .JPG, phones .HEIC).
bool hasPhotoDateName(const CStringT &path);

// The poster frame's file name for a movie path: the text between the last
// separator and the last '.' of the whole path, with ".bmp" appended
// (D:/My.Movies/Holiday gives My.bmp). False when the path holds no '.', or
// no separator before it.
bool posterFileName(const CStringT &moviePath, CStringT *fileName);

// The temporary picture folder under an application-data folder (which may
// be empty): the folder, a separator unless it ends in one, then
// "Thalvek/", "Thalvek Mirowen 3" and "/Temp".
CStringT posterFolder(const CStringT &applicationData);

}  // namespace imagepaths
