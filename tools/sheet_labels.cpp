#include "sheet_labels.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "labels/label_module.h"

namespace {

struct LabelModule {
    ExtimgDrawLabel draw = nullptr;
    std::string error;
};

// The folder extimg runs from, for finding the module beside it (build tree)
// or in the library folder of an installed prefix.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

const LabelModule &labelModule() {
    static LabelModule module;
    static std::once_flag opened;
    std::call_once(opened, [] {
        const std::string folder = programFolder();
        for (const std::string &candidate :
             {folder + "/extimg_labels.so", folder + "/../" EXTIMG_LIBDIR "/extimage/extimg_labels.so"}) {
            void *handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) continue;
            module.draw = reinterpret_cast<ExtimgDrawLabel>(dlsym(handle, "extimg_draw_label"));
            if (module.draw) return;
        }
        module.error = "the label module (extimg_labels.so) could not be opened";
    });
    return module;
}

}  // namespace

bool drawLabel(const std::string &text, uint8_t *pixels, int stride, int width, int height,
               uint32_t rgb, std::string *error) {
    const LabelModule &module = labelModule();
    if (!module.draw) {
        *error = module.error;
        return false;
    }
    if (!module.draw(text.c_str(), pixels, stride, width, height, rgb)) {
        *error = "no font for labels was found (fontconfig found no sans-serif face)";
        return false;
    }
    return true;
}
