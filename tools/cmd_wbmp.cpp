// extimg wbmp: decodes WBMP files with the library's own codec, or copies one
// through its decoder and encoder.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CExtWbmp.h"
#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "picture_limits.h"
#include "win_kernel.h"

namespace {

// The path as a wide string; false (with a message) when it is not UTF-8.
bool widePath(ErrorReport &report, const char *name, CStringT &out) {
    WideString wide(name);
    if (!wide.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return false;
    }
    // Assigned only after the check, so a refused name leaves the caller's string untouched.
    out = CStringT(wide.get());
    return true;
}

// Fills the caller's codec, which then holds the picture for describe to print or copy to encode.
bool decodeFile(ErrorReport &report, const char *name, CExtWbmp &codec) {
    CStringT path;
    if (!widePath(report, name, path)) return false;
    // The file is decoded first and the reason looked for only after a failure, so a good file
    // costs no extra checks.
    if (!codec.Decode(path)) {
        // Mode 0 asks whether the file exists and mode 4 whether it may be read. Existence comes
        // first because a missing file would fail both tests; a file that passes both is blamed on
        // its content.
        if (_waccess(path.GetString(), 0) != 0)
            report.fileError(name, "no such file");
        else if (_waccess(path.GetString(), 4) != 0)
            report.fileError(name, "the file cannot be opened");
        else
            report.fileError(name, "not a readable WBMP type-0 file");
        return false;
    }
    return true;
}

// A file that fails is counted and the rest are still described, so one bad name does not hide the
// others; any failure makes the status 1.
int describe(ErrorReport &report, const std::vector<const char *> &files) {
    int failures = 0;
    for (const char *name : files) {
        // A new codec for each file, so nothing decoded from one carries over to the next.
        CExtWbmp codec;
        if (!decodeFile(report, name, codec)) {
            ++failures;
            continue;
        }
        const int width = int(codec.infoHeader.biWidth);
        const int height = int(codec.infoHeader.biHeight);
        std::printf("%s: %d x %d, %u bit per pixel, picture memory %u bytes\n", name, width, height,
                    unsigned(codec.infoHeader.biBitCount), unsigned(uint32_t(codec.GetSize())));
        // This comes after the size has been printed, so such a file gets its line on standard
        // output and still counts as a failure.
        if (!PictureLimits::fits(width, height)) {
            // Decoded, but no image object can hold it: say so, as a load
            // of it fails.
            report.fileError(name,
                             "%d x %d is too large to draw or load (at most %d pixels a side and "
                             "%llu pixels)",
                             width, height, int(PictureLimits::maxSide),
                             static_cast<unsigned long long>(PictureLimits::maxPixels));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

int copy(ErrorReport &report, const char *in, const char *out) {
    CExtWbmp codec;
    if (!decodeFile(report, in, codec)) return 1;
    // Either side alone is enough to refuse: 256 x 10 fails, 255 x 255 passes. The test stands
    // before Encode, so an existing output file is left as it was.
    if (codec.infoHeader.biWidth > 255 || codec.infoHeader.biHeight > 255) {
        report.fileError(in, "%d x %d is larger than 255 x 255, which WBMP files are written at",
                         int(codec.infoHeader.biWidth), int(codec.infoHeader.biHeight));
        return 1;
    }
    CStringT target;
    if (!widePath(report, out, target)) return 1;
    if (!codec.Encode(target)) {
        report.fileError(out, "cannot be written");
        return 1;
    }
    return 0;
}

}  // namespace

// Both modes share the decoding step. Without --copy every operand is an input to describe; with
// it the operands are one input and one output.
int runWbmpCommand(int argc, char **argv) {
    bool copyMode = false;
    const Option options[] = {
        {.name = "--copy",
         .value = cli::flag(&copyMode),
         .help = "with IN.wbmp OUT.wbmp: decodes IN and writes it to OUT"},
    };
    CommandLine line(
        {.command = "wbmp",
         .operands = "FILE.wbmp...",
         .fewest = 1,
         .about = "Decodes WBMP files and prints the width, height and size of the picture\n"
                  "memory of each. With --copy, decodes IN and writes it to OUT through the\n"
                  "encoder (pictures of at most 255 x 255); an existing OUT is replaced only\n"
                  "once the new file is complete.\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    if (!copyMode) return describe(report, files);
    // The option table accepts one or more operands, which suits describing, so the exact count
    // for copying has to be checked here.
    if (files.size() != 2) return report.usageError("--copy takes an input and an output file");
    return copy(report, files[0], files[1]);
}
