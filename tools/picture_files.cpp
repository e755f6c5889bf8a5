#include "picture_files.h"

#include "cli_output.h"
#include "picture_formats.h"
#include "toolkit.h"

namespace {

constexpr int32_t kOwnDepth = 0;
constexpr int32_t kFallbackDepth = 24;
constexpr int32_t kDefaultQuality = 0;

}  // namespace

bool loadPicture(ErrorReport &report, const char *name, extImage &image) {
    WideString path(name);
    if (!path.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return false;
    }
    const TkSource job(path.get(), TK_LOAD_AS_SHOWN);
    const int status = image.loadFile(path.get(), 0);
    if (status != TK_SUCCESS) {
        report.statusError(name, status);
        return false;
    }
    return true;
}

void shownSides(const unsigned short *path, int *width, int *height) {
    struct_file_information info;
    if (toolkit().readFileInfo(path, &info, sizeof(info), 0, nullptr) != TK_SUCCESS) return;
    if (info.Width != *width || info.Height != *height) return;
    if (info.ShownWidth <= 0 || info.ShownHeight <= 0) return;
    *width = info.ShownWidth;
    *height = info.ShownHeight;
}

bool savePicture(ErrorReport &report, extImage &image, const char *name) {
    const int32_t format = formatCodeForPath(name);
    if (format == 0) {
        report.fileError(name, "the name does not end in a picture format's extension (%s)",
                         writtenEndingsText().c_str());
        return false;
    }
    WideString path(name);
    if (!path.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return false;
    }
    int status =
        toolkit().saveFile(path.get(), &image.bitmap, format, kOwnDepth, kDefaultQuality, nullptr);
    if (status == TK_ERR_BPP)
        status = toolkit().saveFile(path.get(), &image.bitmap, format, kFallbackDepth,
                                    kDefaultQuality, nullptr);
    if (status == TK_ERR_FILE_FORMAT) {
        report.fileError(name, "%s files cannot be written", tk_format_name(format));
        return false;
    }
    if (status != TK_SUCCESS) {
        report.fileError(name, "cannot be written as %s: %s", tk_format_name(format),
                         tk_status_text(status));
        return false;
    }
    return true;
}
