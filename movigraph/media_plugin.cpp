/*
 * Finds the media plug-in, opens it and hands out its table of calls. One mutex guards the path
 * override, the path last loaded and its table; mediaPlugin reads all three and
 * ScopedMediaPluginPath swaps the override, which takes effect at the next mediaPlugin call.
 */
#include "media_plugin.h"

#include <limits.h>

#include <cstdio>
#include <mutex>

#include "module.h"

namespace movigraph {

namespace {

struct PluginState {
    std::mutex mutex;
    std::string overridePath;  // set by tests
    std::string loadedPath;
    const MovigraphPluginApi *api = nullptr;
};

PluginState &state() {
    // Never deleted, so code running while static objects are destroyed can still lock the mutex.
    static PluginState *instance = new PluginState;  // lives to the end of the process
    return *instance;
}

// An address in this library, by which the platform finds its folder.
const char kLibraryAnchor = 0;

}  // namespace

const MovigraphPluginApi *mediaPlugin(std::string *error) {
    PluginState &plugin = state();
    std::lock_guard lock(plugin.mutex);
    std::string path = plugin.overridePath;
    char reason[PATH_MAX + 128] = "";
    if (path.empty()) {
        char beside[PATH_MAX];
        if (extimage_module_path(&kLibraryAnchor, MOVIGRAPH_PLUGIN_FILE, beside, sizeof(beside),
                                 reason, sizeof(reason)) == 0) {
            if (error) *error = reason;
            return nullptr;
        }
        path = beside;
    }
    // The path is compared as well, so setting or lifting an override leads to a fresh open
    // instead of the other module's table.
    if (plugin.api && plugin.loadedPath == path) return plugin.api;
    const auto *api = reinterpret_cast<const MovigraphPluginApi *>(extimage_open_module(
        path.c_str(), MOVIGRAPH_PLUGIN_KIND, MOVIGRAPH_PLUGIN_VERSION, sizeof(MovigraphPluginApi),
        EXTIMAGE_MODULE_BIND_NOW, reason, sizeof(reason)));
    // Checked once here, so that callers can use the three calls without testing them.
    if (api && (!api->open || !api->readFrame || !api->close)) {
        std::snprintf(reason, sizeof(reason), "%s: a media plug-in without its calls",
                      path.c_str());
        api = nullptr;
    }
    if (!api) {
        if (error) *error = reason;
        return nullptr;
    }
    // Stored only on success: a failed attempt leaves the earlier table and path in place.
    plugin.api = api;
    plugin.loadedPath = path;
    return api;
}

ScopedMediaPluginPath::ScopedMediaPluginPath(const std::string &path) {
    std::lock_guard lock(state().mutex);
    // Guards can nest, each restoring the path it found, provided they end in reverse order.
    saved_ = state().overridePath;
    state().overridePath = path;
}

ScopedMediaPluginPath::~ScopedMediaPluginPath() {
    std::lock_guard lock(state().mutex);
    state().overridePath = saved_;
}

}  // namespace movigraph
