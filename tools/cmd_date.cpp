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

// 0 when the line was printed, 1 when the photo could not be read.
int printDate(ErrorReport &report, const char *name) {
    WideString wide(name);
    if (!wide.ok()) {
        report.fileError(name, "the name is not valid UTF-8");
        return 1;
    }
    if (_waccess(wide.get(), 4) != 0) {
        report.fileError(name, "the file cannot be opened");
        return 1;
    }
    extImage image;
    CTime taken;
    try {
        taken = image.GetTagTimeInfo(CString(wide.get()));
    } catch (COleException *exception) {
        exception->Delete();
        report.fileError(name, "the date lies outside the times that can be shown");
        return 1;
    }
    if (taken.GetTime() == 0) {
        // No date, or none could be read: the toolkit tells which when the
        // codec that finds the Exif block in the photo's format is missing
        // from the installation.
        const int status =
            toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr);
        if (status == TK_ERR_NO_CODEC) {
            report.statusError(name, status);
            return 1;
        }
        std::printf("%s: no date\n", name);
        return 0;
    }
    std::printf("%s: %04d-%02d-%02d %02d:%02d:%02d\n", name, taken.GetYear(), taken.GetMonth(),
                taken.GetDay(), taken.GetHour(), taken.GetMinute(), taken.GetSecond());
    return 0;
}

}  // namespace

int runDateCommand(int argc, char **argv) {
    CommandLine line(
        {.command = "date",
         .operands = "PHOTO...",
         .fewest = 1,
         .about = "Prints when each photo was taken, in local time (the TZ time zone), as\n"
                  "'PHOTO: YYYY-MM-DD HH:MM:SS', or 'PHOTO: no date'. The date is read from\n"
                  "JPEG files (.jpg or .jpeg, in any letter case): the moment the picture\n"
                  "was taken, else when it was digitised, else when the file was changed.\n",
         .options = {}});
    if (!line.read(argc, argv)) return line.exitStatus();
    const std::vector<const char *> &files = line.operands();
    int failures = 0;
    // A bar while many photos are read, when standard error is a terminal
    // and the dates go elsewhere (a terminal showing both would mix them).
    ProgressBar progress(files.size(),
                         files.size() > 1 && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO));
    for (const char *name : files) {
        failures += printDate(line.report(), name);
        progress.step();
    }
    return failures ? 1 : 0;
}
