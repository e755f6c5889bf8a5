// Finding and opening the media plug-in module on first use.
#pragma once

#include <string>

#include "plugin/media_plugin_api.h"

namespace movigraph {

// The plug-in's calls, or null with a reason in `error` when the module
// cannot be found, opened or is of another version. The module is looked
// for in the module folder beside this library (module.h). A module once opened stays open; a
// failure is tried again on the next call.
const MovigraphPluginApi *mediaPlugin(std::string *error);

// For tests: while the guard lives, the module is looked for at `path`.
class ScopedMediaPluginPath {
public:
    explicit ScopedMediaPluginPath(const std::string &path);
    ~ScopedMediaPluginPath();
    ScopedMediaPluginPath(const ScopedMediaPluginPath &) = delete;
    ScopedMediaPluginPath &operator=(const ScopedMediaPluginPath &) = delete;

private:
    std::string saved_;
};

}  // namespace movigraph
