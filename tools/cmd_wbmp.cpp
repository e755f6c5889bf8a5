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

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg wbmp FILE.wbmp...\n"
                 "       extimg wbmp --copy IN.wbmp OUT.wbmp\n\n"
                 "Decodes WBMP files and prints the width, height and size of the picture\n"
                 "memory of each. With --copy, decodes IN and writes it to OUT through the\n"
                 "encoder (pictures of at most 255 x 255); an existing OUT is replaced only\n"
                 "once the new file is complete.\n");
}

// The path as a wide string; false (with a message) when it is not UTF-8.
bool widePath(const char *name, CStringT &out) {
    WideString wide(name);
    if (!wide.ok()) {
        printFileError(stderr, "wbmp", name, "the name is not valid UTF-8");
        return false;
    }
    out = CStringT(wide.get());
    return true;
}

// Decodes into the caller's codec, which then holds the header and pixels that describe and copy
// read. Decode tells only success or failure, so the reason for a message is worked out
// afterwards.
bool decodeFile(const char *name, CExtWbmp &codec) {
    CStringT path;
    if (!widePath(name, path)) return false;
    if (!codec.Decode(path)) {
        // Mode 0 asks whether the file exists and mode 4 whether it can be read. Existence has to
        // be tested first, because a missing file fails both tests; a file that passes both is
        // blamed on its contents.
        if (_waccess(path.GetString(), 0) != 0)
            printFileError(stderr, "wbmp", name, "no such file");
        else if (_waccess(path.GetString(), 4) != 0)
            printFileError(stderr, "wbmp", name, "the file cannot be opened");
        else
            printFileError(stderr, "wbmp", name, "not a readable WBMP type-0 file");
        return false;
    }
    return true;
}

// A bad file is counted and the loop goes on, so one run reports on the whole list. The exit
// status is 1 if at least one file failed, however many others were good.
int describe(const std::vector<const char *> &files) {
    int failures = 0;
    for (const char *name : files) {
        // A new codec for each file keeps the header and pixels of one picture from carrying over
        // to the next.
        CExtWbmp codec;
        if (!decodeFile(name, codec)) {
            ++failures;
            continue;
        }
        const int width = int(codec.infoHeader.biWidth);
        const int height = int(codec.infoHeader.biHeight);
        std::printf("%s: %d x %d, %u bit per pixel, picture memory %u bytes\n", name, width, height,
                    unsigned(codec.infoHeader.biBitCount), unsigned(uint32_t(codec.GetSize())));
        // The size line has already been printed by now, so a picture over the limits appears on
        // standard output and also counts as a failure.
        if (!PictureLimits::fits(width, height)) {
            // Decoded, but no image object can hold it: say so, as a load
            // of it fails.
            printFileError(stderr, "wbmp", name,
                           "%d x %d is too large to draw or load (at most %d pixels a side and "
                           "%llu pixels)",
                           width, height, int(PictureLimits::maxSide),
                           static_cast<unsigned long long>(PictureLimits::maxPixels));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

// OUT is not touched until IN has been decoded and its size accepted, so a bad input leaves an
// existing OUT as it was.
int copy(const char *in, const char *out) {
    CExtWbmp codec;
    if (!decodeFile(in, codec)) return 1;
    // Either side alone is enough to refuse: 255 x 255 passes, 256 x 10 does not. Decoding has no
    // such limit, so a file can be described and yet not be copied.
    if (codec.infoHeader.biWidth > 255 || codec.infoHeader.biHeight > 255) {
        printFileError(stderr, "wbmp", in,
                       "%d x %d is larger than 255 x 255, which WBMP files are written at",
                       int(codec.infoHeader.biWidth), int(codec.infoHeader.biHeight));
        return 1;
    }
    CStringT target;
    if (!widePath(out, target)) return 1;
    // Encodes the picture that decodeFile left in this same codec; no pixels are handed over
    // separately.
    if (!codec.Encode(target)) {
        printFileError(stderr, "wbmp", out, "cannot be written");
        return 1;
    }
    return 0;
}

}  // namespace

int runWbmpCommand(int argc, char **argv) {
    bool copyMode = false;
    std::vector<const char *> files;
    int exitStatus = 0;
    // A false result means the command is over, and exitStatus holds what to return.
    if (!readFileArguments("wbmp", argc, argv, {{"--copy", &copyMode}}, printHelp, &files,
                           &exitStatus))
        return exitStatus;
    if (copyMode) {
        // copy is given exactly two names by index, so the count has to be checked before the
        // call.
        if (files.size() != 2) {
            std::fprintf(stderr, "extimg wbmp: --copy takes an input and an output file\n");
            printHelp(stderr);
            return 2;
        }
        return copy(files[0], files[1]);
    }
    if (files.empty()) {
        printHelp(stderr);
        return 2;
    }
    return describe(files);
}
