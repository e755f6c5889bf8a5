// extimg convert: loads a picture and saves it in another format.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_formats.h"
#include "toolkit.h"

namespace {

// The depths --depth accepts; the usage error in parseOptions lists the same ones and must change
// with them.
const int kDepths[] = {1, 2, 4, 8, 16, 24, 32, 48, 64};

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg convert IN OUT [--format jpeg|png|gif|tiff|webp|bmp|CODE]\n"
                 "                             [--quality Q] [--depth BITS]\n\n"
                 "Loads IN and saves its picture as OUT, in the format OUT's name ends in\n"
                 "(.jpg .jpeg .png .gif .tif .tiff .webp .bmp) or the one --format names,\n"
                 "by name or by toolkit format code (the JPEG-family codes 5, 11, 21, 22,\n"
                 "23, 24, 83, 96, 97, 98 and 101 choose the chroma subsampling).\n"
                 "Without --quality and --depth the library's own rules pick the depth\n"
                 "and quality: JPEG at its best quality, GIF at 8 bits, other formats at\n"
                 "24 bits, with one more attempt at another depth when the format cannot\n"
                 "hold the first.\n"
                 "  --quality Q   1 (smallest file) to 100 (best) for JPEG and WebP;\n"
                 "                WebP at 100 is lossless\n"
                 "  --depth BITS  bits per pixel of the file: 1, 2, 4, 8, 16 (gray), 24, 32,\n"
                 "                48 or 64, as the format holds them; reductions to 8 bits or\n"
                 "                fewer choose a palette and diffuse the error. Without it\n"
                 "                the picture's own depth, or the format's usual one (GIF 8,\n"
                 "                others 24) when the format cannot hold that\n"
                 "A conversion that fails leaves OUT as it was.\n");
}

// The toolkit's quality factor for a quality in percent: 100 is its best
// factor, 2, and 1 its smallest-file factor, 255.
int32_t qualityFactorFor(long percent) { return int32_t(2 + ((100 - percent) * 253 + 49) / 99); }

// The depth the library's own saving picks for a format.
int32_t usualDepth(int format) { return format == TK_FMT_GIF ? 8 : 24; }

// What the command line asked for. The names point into argv and are not copies. Zero can mean
// "not given" for the numbers because no accepted format, quality or depth is 0.
struct Options {
    const char *in = nullptr;
    const char *out = nullptr;
    int format = 0;
    long quality = 0;  // 0: not given
    long depth = 0;    // 0: not given
};

// 0 when the command line is complete, else the exit status.
int parseOptions(int argc, char **argv, Options *options, bool *helped) {
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0) {
            printHelp(stdout);
            *helped = true;
            // Returns 0 as a complete command line does; *helped is what tells the caller to stop
            // without converting.
            return 0;
        } else if (std::strcmp(arg, "--format") == 0) {
            if (!hasValue) return usageError("convert", "--format needs a name or a code", nullptr);
            const char *value = argv[++i];
            long code = 0;
            // The value is tried as a name first and as a number only when no name matches. A
            // number merely has to be positive and fit in 32 bits here; whether the format can be
            // written shows when the picture is saved.
            options->format = formatCodeForName(value);
            if (!options->format && parseNumber(value, 1, INT32_MAX, &code))
                options->format = int(code);
            if (!options->format) return usageError("convert", "unknown format", value);
        } else if (std::strcmp(arg, "--quality") == 0) {
            // Reads the value at i + 1 and steps onto it only after it has passed. The hasValue
            // test must come first, since it keeps the parser away from the end of argv.
            if (!hasValue || !parseNumber(argv[i + 1], 1, 100, &options->quality))
                return usageError("convert", "--quality takes a number from 1 to 100", nullptr);
            ++i;
        } else if (std::strcmp(arg, "--depth") == 0) {
            long depth = 0;
            // Without a value, or with a malformed one, depth stays 0, which is not in kDepths
            // either.
            bool known = hasValue && parseNumber(argv[i + 1], 1, 64, &depth);
            bool listed = false;
            // Goes through the whole table. A number within 1 to 64 that is not in it, such as 12,
            // leaves listed false.
            for (int d : kDepths) listed = listed || d == depth;
            if (!known || !listed)
                return usageError("convert", "--depth takes 1, 2, 4, 8, 16, 24, 32, 48 or 64",
                                  nullptr);
            options->depth = depth;
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" is not caught here and is kept as a file name.
            return usageError("convert", "unknown option", arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        printHelp(stderr);
        return 2;
    }
    options->in = files[0];
    options->out = files[1];
    // The name's ending is looked at only when --format is absent, so --format can write to a name
    // with any ending or none. It has to wait until the loop is over, because options may follow
    // the names.
    if (!options->format) options->format = formatCodeForPath(options->out);
    if (!options->format)
        return usageError("convert", "cannot tell the format from the name; give --format for",
                          options->out);
    return 0;
}

}  // namespace

// Runs in a fixed order: options, file names to wide strings, loading, saving. Both ways of saving
// leave their outcome in status, so one test at the end reports it. Errors in the command line
// return 2, and failures to load or save return 1.
int runConvertCommand(int argc, char **argv) {
    Options options;
    bool helped = false;
    // Ends on a usage error, whose status is not zero, and also after the help, whose status is 0.
    if (int status = parseOptions(argc, argv, &options, &helped); status != 0 || helped)
        return status;

    // Both stay alive to the end of the function because the loading and saving calls use the text
    // they hold.
    WideString in(options.in), out(options.out);
    if (!in.ok() || !out.ok())
        return usageError("convert", "a file name is not valid UTF-8", nullptr);
    extImage image;
    const int loaded = image.loadFile(in.get(), 0);
    if (loaded != TK_SUCCESS) {
        printFileError(stderr, "convert", options.in, "%s", tk_status_text(loaded));
        return 1;
    }

    int status;
    // Either option alone is enough to leave the library's own rules, and the one not given is
    // then passed on as 0.
    if (options.quality == 0 && options.depth == 0) {
        // The library's road: its depth and quality for the format, the
        // white transparent colour and the one second attempt.
        const int saved = image.SaveEx(CStringT(out.get()), options.format);
        // SaveEx answers with the format code when it has saved. That is turned into TK_SUCCESS,
        // and any other answer is kept as the error status.
        status = saved == options.format ? TK_SUCCESS : saved;
    } else {
        // Quality 50 gives (50 * 253 + 49) / 99 = 128, plus 2, so factor 130. The factors run from
        // 2 to 255, which leaves 0 free to mean that no quality was given.
        const int32_t quality = options.quality ? qualityFactorFor(options.quality) : 0;
        // A depth the user named is tried once and its error reported as it is. Only a depth of 0
        // allows the second attempt below, and only after TK_ERR_BPP; other errors are not
        // retried.
        status = toolkit().saveFile(out.get(), &image.bitmap, options.format,
                                    int32_t(options.depth), quality, nullptr);
        // Without --depth a format that cannot hold the picture's own depth
        // gets its usual one.
        if (status == TK_ERR_BPP && options.depth == 0)
            status = toolkit().saveFile(out.get(), &image.bitmap, options.format,
                                        usualDepth(options.format), quality, nullptr);
    }
    if (status != TK_SUCCESS) {
        // Names OUT, as the failure to load names IN, so the user can see which of the two files
        // the reason belongs to.
        printFileError(stderr, "convert", options.out, "%s", tk_status_text(status));
        return 1;
    }
    return 0;
}
