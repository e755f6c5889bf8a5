// Opening the toolkit's plug-in modules: code that needs a library of its own
// (a codec library, the Exif parser's) is built into a module that is opened
// on first use, so that a program maps those libraries only when it needs
// them.
#pragma once

namespace tk {

// Opens the module `stem`.so in the folder the toolkit library itself was
// loaded from (in the build tree as in an install), and returns the address
// of its entry point `entry`, or null when the module or the entry point is
// missing. A module stays open for the life of the process.
void *openToolkitModule(const char *stem, const char *entry);

}  // namespace tk
