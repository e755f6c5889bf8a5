#include "sheet_labels.h"

#include <mutex>

#include "labels/label_module.h"

namespace {

struct LabelModule {
    int (*draw)(const char *, uint8_t *, int, int, int, uint32_t) = nullptr;
    std::string error;
};

// The label module lies in the module folder beside the libraries extimg
// links: it is found from the platform library (a null anchor), whether
// the commands run as extimg's module or linked into a test.
const LabelModule &labelModule() {
    static LabelModule module;
    static std::once_flag opened;
    std::call_once(opened, [] {
        std::string reason;
        const ExtimgLabelModule *labels = extimageOpenModule<ExtimgLabelModule>(
            nullptr, EXTIMG_LABELS_FILE, EXTIMG_LABELS_KIND, EXTIMG_LABELS_VERSION, &reason);
        if (labels && labels->drawLabel)
            module.draw = labels->drawLabel;
        else
            module.error = "the label module cannot be opened: " + reason;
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
