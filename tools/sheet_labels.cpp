#include "sheet_labels.h"

#include <mutex>

#include "kernel/plugin_module.h"
#include "labels/label_module.h"

namespace {

struct LabelModule {
    ExtimgDrawLabel draw = nullptr;
    std::string error;
};

// The label module is installed with the libraries extimg links, in their
// folder "extimage", and is built there in the build tree too: it is found
// from the platform library.
const LabelModule &labelModule() {
    static LabelModule module;
    static std::once_flag opened;
    std::call_once(opened, [] {
        std::string reason;
        module.draw = reinterpret_cast<ExtimgDrawLabel>(platform_internal::openModuleBeside(
            nullptr, "extimage", "extimg_labels.so", "extimg_draw_label", &reason));
        if (!module.draw) module.error = "the label module cannot be opened: " + reason;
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
