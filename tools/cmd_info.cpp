// extimg info: what the library tells about picture files.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "json_text.h"
#include "picture_files.h"
#include "toolkit.h"

namespace {

// Reports the properties of each named picture file, as lines of text or as one JSON array. For
// each file the command fills a new PictureFacts, either from an information read or from a full
// decode, and passes it to the text or the JSON printer. Both ways of reading end in the same two
// filling functions, so the printers need not know which one ran. A file that fails is counted and
// gets no record, and the files after it are still handled.
struct PictureFacts {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int format = 0;  // toolkit format code; 0 for WBMP
    const char *formatName = "";
    long frames = 1;
    bool alpha = false;
    bool hasBackground = false;
    COLORREF background = 0;
    // How the picture is shown: its Exif orientation (1 upright) and its
    // sides once turned upright.
    int orientation = 1;
    int shownWidth = 0;
    int shownHeight = 0;
};

void factsFromInfo(const struct_file_information &info, PictureFacts *facts) {
    facts->width = info.Width;
    facts->height = info.Height;
    facts->bitsPerPixel = info.BitsPerPixel;
    facts->format = info.Format;
    facts->formatName = tk_format_name(info.Format);
    facts->frames = info.TotalPages;
    facts->alpha = (info.Flags & TK_INFO_ALPHA) != 0;
    facts->hasBackground = (info.Flags & TK_INFO_BACKGROUND) != 0;
    facts->background = info.BackgroundColor;
    // A load that was not asked for the picture as shown does not tell.
    const bool told = info.Orientation > 0 && info.ShownWidth > 0 && info.ShownHeight > 0;
    // Orientation and shown sides are taken together or not at all. A picture stored as 4000 x
    // 3000 with orientation 6 and shown sides 3000 x 4000 keeps all three; if one of them is 0, it
    // counts as upright with its stored sides.
    facts->orientation = told ? info.Orientation : 1;
    facts->shownWidth = told ? info.ShownWidth : info.Width;
    facts->shownHeight = told ? info.ShownHeight : info.Height;
}

// Leaves frames, alpha, background and orientation at their defaults (one frame, no alpha, no
// background, upright), so it relies on being given a newly made PictureFacts.
void wbmpFacts(int width, int height, PictureFacts *facts) {
    facts->width = width;
    facts->height = height;
    facts->shownWidth = width;
    facts->shownHeight = height;
    facts->bitsPerPixel = 1;
    facts->format = 0;
    facts->formatName = "WBMP";
}

// Opens the whole picture the way a viewer does; the facts are what the load
// learned about the file (WBMP files, which the toolkit does not describe,
// report the decoded picture).
int decodeAndInspect(unsigned short *path, PictureFacts *facts) {
    // Not mentioned again below, but it has to be in scope while loadFile runs: it sets the source
    // and the as-shown flag for reads of this path.
    const TkSource job(path, TK_LOAD_AS_SHOWN);
    extImage image;
    const int loaded = image.loadFile(path, 0);
    // loadFile reports success as 1, while the caller compares with TK_SUCCESS; another result is
    // passed on as the status to report.
    if (loaded != 1) return loaded;
    if (image.fileInfo.Format != 0)
        factsFromInfo(image.fileInfo, facts);
    else
        wbmpFacts(image.GetWidth(), image.GetHeight(), facts);
    return TK_SUCCESS;
}

// Reads a file's facts without loading it: the toolkit's information read,
// counting frames; WBMP files through the image object's header reading.
int inspect(unsigned short *path, PictureFacts *facts) {
    // Both reads below open the path: they read the job's one source, so a
    // pipe or FIFO is read once for both.
    const TkSource source(path);
    struct_load_options options;
    toolkit().defaultLoadOptions(&options, sizeof(options));
    // Assigned, not OR-ed, so the default flags are replaced by this one.
    options.Flags = TK_LOAD_COUNT_FRAMES;
    source.useIn(&options);
    struct_file_information info;
    // Zeroed so that fields the toolkit leaves alone read as 0, which factsFromInfo takes as not
    // told.
    std::memset(&info, 0, sizeof(info));
    info.uStructSize = sizeof(info);
    const int status = toolkit().readFileInfo(path, &info, sizeof(info), 0, &options);
    if (status == TK_SUCCESS) {
        factsFromInfo(info, facts);
        return TK_SUCCESS;
    }
    extImage probe;
    int width = 0, height = 0, bits = 0;
    // Tried after any failure of the toolkit's read, not just for WBMP names. When this fails too,
    // the toolkit's status is the one returned, because it is what the caller can report.
    if (probe.GetFileDemention(path, width, height, bits, nullptr) != 1) return status;
    wbmpFacts(width, height, facts);
    return TK_SUCCESS;
}

void printText(const char *name, const PictureFacts &facts) {
    // A 96 x 64 WBMP file prints as "a.wbmp: 96 x 64, 1 bit per pixel, WBMP, 1 frame"; its format
    // code of 0 suppresses the "(format N)" part.
    std::printf("%s: %d x %d, %d bit%s per pixel, %s", name, facts.width, facts.height,
                facts.bitsPerPixel, facts.bitsPerPixel == 1 ? "" : "s", facts.formatName);
    if (facts.format) std::printf(" (format %d)", facts.format);
    std::printf(", %ld frame%s", facts.frames, facts.frames == 1 ? "" : "s");
    if (facts.alpha) std::printf(", alpha");
    // A COLORREF keeps red in its lowest byte, so the parts are taken out one by one: 0x000080FF
    // prints as #ff8000.
    if (facts.hasBackground)
        std::printf(", background #%02x%02x%02x", GetRValue(facts.background),
                    GetGValue(facts.background), GetBValue(facts.background));
    std::printf("\n");
}

// Writes the separator before the object instead of after it, since the caller cannot know whether
// a later file will succeed. The line is left open for the next comma or the closing bracket.
void printJson(const char *name, const PictureFacts &facts, bool first) {
    std::printf(
        "%s\n  {\"file\": %s, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, "
        "\"format\": \"%s\", \"formatCode\": %d, \"frames\": %ld, \"alpha\": %s",
        first ? "" : ",", jsonString(name).c_str(), facts.width, facts.height, facts.bitsPerPixel,
        facts.formatName, facts.format, facts.frames, facts.alpha ? "true" : "false");
    if (facts.hasBackground)
        std::printf(", \"background\": \"#%02x%02x%02x\"", GetRValue(facts.background),
                    GetGValue(facts.background), GetBValue(facts.background));
    else
        std::printf(", \"background\": null");
    std::printf(", \"orientation\": %d, \"shownWidth\": %d, \"shownHeight\": %d}",
                facts.orientation, facts.shownWidth, facts.shownHeight);
}

}  // namespace

int runInfoCommand(int argc, char **argv) {
    bool json = false;
    bool decode = false;
    const Option options[] = {
        {.name = "--json",
         .value = cli::flag(&json),
         .help = "one JSON array of objects on standard output"},
        {.name = "--decode",
         .value = cli::flag(&decode),
         .help = "also decode each whole picture (the way a viewer opens it)"},
    };
    CommandLine line({.command = "info",
                      .operands = "FILE...",
                      .fewest = 1,
                      .about =
                          "Prints the width, height, bits per pixel, format name and code, frame\n"
                          "count, alpha channel and background colour of each picture file:\n"
                          "its sides as stored. The JSON form adds the Exif orientation (1 is\n"
                          "upright) and the sides the picture is shown with. A FILE - reads\n"
                          "standard input.\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();

    int failures = 0;
    // Cleared by the first object printed, not by the first file tried: if the first file fails
    // and the second succeeds, the second still gets no comma before it.
    bool first = true;
    if (json) std::printf("[");
    for (const char *name : line.operands()) {
        if (checkInput(line.report(), name) != 0) {
            ++failures;
            continue;
        }
        WideString path(inputPath(name));
        // Made anew for each file, so a background or alpha found in one picture cannot carry over
        // to the next.
        PictureFacts facts;
        // Stands as the error when the name cannot be converted and neither read is tried.
        int status = TK_ERR_FILE_OPEN;
        if (path.ok())
            status = decode ? decodeAndInspect(path.get(), &facts) : inspect(path.get(), &facts);
        if (status != TK_SUCCESS) {
            failures += line.report().statusError(name, status);
            continue;
        }
        if (json) {
            printJson(name, facts, first);
            first = false;
        } else {
            printText(name, facts);
        }
    }
    // With no object printed the output is "[]"; otherwise the bracket goes on a line of its own.
    // The array is closed even when files failed, so the output stays complete JSON.
    if (json) std::printf("%s]\n", first ? "" : "\n");
    return failures ? 1 : 0;
}
