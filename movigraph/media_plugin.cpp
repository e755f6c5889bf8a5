/*
 * Loads the plug-in module on demand and hands out its function table. Each request works out the
 * module's path, returns the remembered table if that path is the one loaded, and otherwise opens
 * the module and checks its table. One mutex guards the path override and the remembered table,
 * and is held through loading, so threads arriving together do not load twice.
 */
#include "media_plugin.h"

#include <mutex>

#include "kernel/plugin_module.h"

namespace movigraph {

namespace {

constexpr char kPluginFolder[] = "extimage";
constexpr char kPluginFile[] = "movigraph_ffmpeg.so";

struct PluginState {
    std::mutex mutex;
    std::string overridePath;  // set by tests
    std::string loadedPath;
    const MovigraphPluginApi *api = nullptr;
};

PluginState &state() {
    static PluginState *instance = new PluginState;  // lives to the end of the process
    return *instance;
}

// An address in this library, by which the platform finds its folder.
const char kLibraryAnchor = 0;

}  // namespace

const MovigraphPluginApi *mediaPlugin(std::string *error) {
    PluginState &plugin = state();
    std::lock_guard lock(plugin.mutex);
    const std::string path = plugin.overridePath.empty()
                                 ? platform_internal::modulePathBeside(
                                       &kLibraryAnchor, kPluginFolder, kPluginFile, error)
                                 : plugin.overridePath;
    if (path.empty()) return nullptr;
    // Comparing paths, not just testing for a table, lets a changed override take effect on the
    // next call.
    if (plugin.api && plugin.loadedPath == path) return plugin.api;
    void *entry = platform_internal::openModuleEntry(path, MOVIGRAPH_PLUGIN_ENTRY, error);
    if (!entry) return nullptr;
    const MovigraphPluginApi *api = reinterpret_cast<MovigraphPluginEntry>(entry)();
    // The order matters: the size is tested before the later fields, so a shorter table is not
    // read past its end.
    if (!api || api->structSize < sizeof(MovigraphPluginApi) ||
        api->version != MOVIGRAPH_PLUGIN_VERSION || !api->open || !api->readFrame || !api->close) {
        if (error) *error = path + ": a media plug-in of another version";
        return nullptr;
    }
    // Stored only after the checks, so a rejected module leaves the earlier table and its path in
    // place.
    plugin.api = api;
    plugin.loadedPath = path;
    return api;
}

ScopedMediaPluginPath::ScopedMediaPluginPath(const std::string &path) {
    std::lock_guard lock(state().mutex);
    // Keeps the previous override, so nested guards work when they end in reverse order.
    saved_ = state().overridePath;
    state().overridePath = path;
}

ScopedMediaPluginPath::~ScopedMediaPluginPath() {
    std::lock_guard lock(state().mutex);
    state().overridePath = saved_;
}

}  // namespace movigraph
