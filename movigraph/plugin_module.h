// Opening the media library's plug-in module on first use.
#pragma once

#include <string>

namespace movigraph {

// Opens the shared module at `path` and looks up its entry point `symbol`.
// Returns the entry's address, or null with a reason in `error`. A module
// stays open for the life of the process.
void *openPluginEntry(const std::string &path, const char *symbol, std::string *error);

}  // namespace movigraph
