// Toolkit format codes for the names a person types: a file name's
// extension ("sheet.jpg") or a format's name ("png").
#pragma once

#include <string>

// The toolkit format code for a name such as "jpeg", "png", "gif", "tiff",
// "webp", "bmp" or a number; 0 when the name is unknown.
int formatCodeForName(const std::string &name);
// The toolkit format code for a file's extension; 0 when it has none known.
int formatCodeForPath(const std::string &path);
