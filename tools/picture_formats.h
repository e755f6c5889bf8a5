// Toolkit format codes for the names a person types: a file name's ending
// ("sheet.jpg") or a format's name ("png"), as the toolkit's format table
// (tk_formats) tells them.
#pragma once

#include <string>

// The code of the format the toolkit writes that is named `name`: one of its
// file-name endings ("jpg", "tif", ...), its own name ("JPEG", "WebP") in
// any letter case, or a number; 0 when the name is unknown.
int formatCodeForName(const std::string &name);
// The code of the format the toolkit writes whose file-name ending `path`
// has; 0 when it has none such.
int formatCodeForPath(const std::string &path);
// The endings of the formats the toolkit writes, one for each, as a person
// reads them in a message: ".jpg, .png, ... or .webp".
std::string writtenEndingsText();
// The widest or highest picture the toolkit writes in `format`: what the
// format's writer holds where that is less than the toolkit's own limit
// (JPEG 65500, WebP 16383), else the toolkit's limit.
int largestSideFor(int format);
