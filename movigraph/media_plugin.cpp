#include "media_plugin.h"

#include <dlfcn.h>

#include <mutex>

#include "plugin_module.h"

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

// <folder of this library>/extimage/movigraph_ffmpeg.so
std::string besideThisLibrary() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&besideThisLibrary), &info) || !info.dli_fname) return {};
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/" + kPluginFolder + "/" + kPluginFile;
}

}  // namespace

const MovigraphPluginApi *mediaPlugin(std::string *error) {
    PluginState &plugin = state();
    std::lock_guard lock(plugin.mutex);
    const std::string path =
        plugin.overridePath.empty() ? besideThisLibrary() : plugin.overridePath;
    if (plugin.api && plugin.loadedPath == path) return plugin.api;
    if (path.empty()) {
        if (error) *error = "the folder of the media library is not known";
        return nullptr;
    }
    void *entry = openPluginEntry(path, MOVIGRAPH_PLUGIN_ENTRY, error);
    if (!entry) return nullptr;
    const MovigraphPluginApi *api = reinterpret_cast<MovigraphPluginEntry>(entry)();
    if (!api || api->structSize < sizeof(MovigraphPluginApi) ||
        api->version != MOVIGRAPH_PLUGIN_VERSION || !api->open || !api->readFrame || !api->close) {
        if (error) *error = path + ": a media plug-in of another version";
        return nullptr;
    }
    plugin.api = api;
    plugin.loadedPath = path;
    return api;
}

ScopedMediaPluginPath::ScopedMediaPluginPath(const std::string &path) {
    std::lock_guard lock(state().mutex);
    saved_ = state().overridePath;
    state().overridePath = path;
}

ScopedMediaPluginPath::~ScopedMediaPluginPath() {
    std::lock_guard lock(state().mutex);
    state().overridePath = saved_;
}

}  // namespace movigraph
