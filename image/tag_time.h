// Taking a photo's date text apart into the moment it names.
#pragma once

#include <cstddef>

#include "afx_framework.h"

namespace tagtime {

// Room for 79 characters and the terminating zero: a date text is 19.
constexpr int kWorkingUnits = 80;

// Converts a comment block's text, up to its first zero byte and never past
// `blockSize`, from the system code page into `working`, zero-terminated.
// False when the text is empty, cannot be converted, or needs more than 79
// units.
bool commentText(const char *block, size_t blockSize, WCHAR (&working)[kWorkingUnits]);

// The moment named by a date text in the Exif form "2008:01:15 12:30:45",
// read as local time. The zero time when the text breaks the field rules
// or names an unset date (year "0000", month "00" or day "00"). Fields out
// of their ranges carry into the next unit (month 13 is January of the next
// year). Throws the framework's COleException carrying E_INVALIDARG when
// the fields name a moment that the local-time conversion cannot represent.
CTime momentOfText(const WCHAR *text);

}  // namespace tagtime
