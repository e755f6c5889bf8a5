#include "zoom_viewer.h"

#include <limits.h>
#include <unistd.h>

#include "module.h"

bool findZoomViewer(std::string *folder, std::string *error) {
    // The module folder beside the platform library: the folder extimg's
    // commands module lies in too, whether the commands are opened as that
    // module or linked into a program of the build tree.
    char path[PATH_MAX];
    char reason[PATH_MAX + 128] = "";
    if (extimage_module_path(nullptr, EXTIMG_VIEWER_FROM_MODULES, path, sizeof(path), reason,
                             sizeof(reason)) == 0) {
        *error = std::string("the zoomable sheet's viewer cannot be found: ") + reason;
        return false;
    }
    char resolved[PATH_MAX];
    const std::string script = std::string(path) + "/" + kZoomViewerScript;
    if (!realpath(path, resolved) || access(script.c_str(), R_OK) != 0) {
        *error = std::string("the zoomable sheet's viewer is not installed (") + path +
                 "); it comes with extimg, or with scripts/setup in a build";
        return false;
    }
    *folder = resolved;
    return true;
}
