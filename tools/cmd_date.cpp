// extimg date: the moment each JPEG photo was taken, from its Exif date, in
// local time.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace {

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg date PHOTO...\n\n"
                 "Prints when each photo was taken, in local time (the TZ time zone), as\n"
                 "'PHOTO: YYYY-MM-DD HH:MM:SS', or 'PHOTO: no date'. The date is read from\n"
                 "JPEG files (.jpg or .jpeg, in any letter case): the moment the picture\n"
                 "was taken, else when it was digitised, else when the file was changed.\n");
}

// 0 when the line was printed, 1 when the photo could not be read.
int printDate(const char *name) {
    WideString wide(name);
    if (!wide.ok()) {
        printFileError(stderr, "date", name, "the name is not valid UTF-8");
        return 1;
    }
    if (_waccess(wide.get(), 4) != 0) {
        printFileError(stderr, "date", name, "the file cannot be opened");
        return 1;
    }
    extImage image;
    CTime taken;
    try {
        taken = image.GetTagTimeInfo(CString(wide.get()));
    } catch (COleException *exception) {
        exception->Delete();
        printFileError(stderr, "date", name, "the date lies outside the times that can be shown");
        return 1;
    }
    if (taken.GetTime() == 0) {
        std::printf("%s: no date\n", name);
        return 0;
    }
    std::printf("%s: %04d-%02d-%02d %02d:%02d:%02d\n", name, taken.GetYear(), taken.GetMonth(),
                taken.GetDay(), taken.GetHour(), taken.GetMinute(), taken.GetSecond());
    return 0;
}

}  // namespace

int runDateCommand(int argc, char **argv) {
    std::vector<const char *> files;
    int exitStatus = 0;
    if (!readFileArguments("date", argc, argv, {}, printHelp, &files, &exitStatus))
        return exitStatus;
    if (files.empty()) {
        printHelp(stderr);
        return 2;
    }
    int failures = 0;
    // A bar while many photos are read, when standard error is a terminal
    // and the dates go elsewhere (a terminal showing both would mix them).
    ProgressBar progress(files.size(),
                         files.size() > 1 && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO));
    for (const char *name : files) {
        failures += printDate(name);
        progress.step();
    }
    return failures ? 1 : 0;
}
