/*
 * Connects the editing commands to the toolkit: "-" is mapped to a device name, names become wide
 * strings, and failures become one line on the report. A command can run the input and output
 * checks before any picture work, then load, edit and save. The format found by checkOutput is
 * meant for savePicture, which otherwise works it out from the name.
 */
#include "picture_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cli_output.h"
#include "picture_formats.h"
#include "toolkit.h"

namespace {

// Saving starts with the picture's own depth; the fallback is used only when the toolkit answers
// TK_ERR_BPP.
constexpr int32_t kOwnDepth = 0;
constexpr int32_t kFallbackDepth = 24;
constexpr int32_t kDefaultQuality = 0;

// The standard streams by name: the toolkit reads a pipe once per job, and
// the platform's writer writes a descriptor it is given by such a name.
constexpr const char *kStandardInput = "/dev/stdin";
constexpr const char *kStandardOutput = "/dev/stdout";

}  // namespace

const char *inputPath(const char *in) { return isStandardStream(in) ? kStandardInput : in; }

const char *outputPath(const char *out) { return isStandardStream(out) ? kStandardOutput : out; }

int checkInput(ErrorReport &report, const char *in) {
    // Reading a terminal would leave the command waiting for typed input.
    if (isStandardStream(in) && ::isatty(STDIN_FILENO))
        return report.fileError(in, "standard input is a terminal; pipe or redirect a picture");
    return 0;
}

int checkOutput(ErrorReport &report, const char *out, int given, int *format) {
    const bool standardOutput = isStandardStream(out);
    *format = given ? given : standardOutput ? 0 : formatCodeForPath(out);
    if (standardOutput && *format == 0)
        return report.usageError(
            "-: standard output has no name to tell the format; give --format");
    // A failing stat is no error here, since the output usually does not exist yet.
    struct stat status;
    if (!standardOutput && ::stat(out, &status) == 0 && S_ISSOCK(status.st_mode))
        return report.fileError(out,
                                "is a socket; a picture is written to a file, a device or a FIFO");
    return 0;
}

// The reader keeps the pointer, so the int behind `format` must outlive the option.
Option formatOption(int *format) {
    return {.name = "--format",
            .value = {"jpeg|png|gif|tiff|webp|bmp|CODE", "a format's name or its toolkit code",
                      [format](const char *text) {
                          long code = 0;
                          *format = formatCodeForName(text);
                          // Zero stands for no format, so "0" and unknown words are both refused.
                          if (!*format && parseNumber(text, 1, INT32_MAX, &code))
                              *format = int(code);
                          return *format != 0;
                      }},
            .help =
                "the format to write instead of OUT's ending\n"
                "(needed when OUT is -, standard output)"};
}

bool loadPicture(ErrorReport &report, const char *name, extImage &image) {
    if (checkInput(report, name) != 0) return false;
    WideString path(inputPath(name));
    if (!path.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return false;
    }
    // A named object, so that the job lasts through loadFile below.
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
    // Only sides equal to the stored ones are replaced: 4000 x 3000 may become 3000 x 4000, and a
    // second call then finds no match and changes nothing.
    if (info.Width != *width || info.Height != *height) return;
    if (info.ShownWidth <= 0 || info.ShownHeight <= 0) return;
    *width = info.ShownWidth;
    *height = info.ShownHeight;
}

bool savePicture(ErrorReport &report, extImage &image, const char *name, int format) {
    // The original name is used, not the device path. "-" has no ending, so it needs a format from
    // the caller.
    if (format == 0) format = formatCodeForPath(name);
    if (format == 0) {
        report.fileError(name, "the name does not end in a picture format's extension (%s)",
                         writtenEndingsText().c_str());
        return false;
    }
    WideString path(outputPath(name));
    if (!path.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return false;
    }
    int status =
        toolkit().saveFile(path.get(), &image.bitmap, format, kOwnDepth, kDefaultQuality, nullptr);
    // Only a refused depth is tried again; the status of the second attempt then replaces the
    // first and is what the tests below report.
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
