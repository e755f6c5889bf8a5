// extimg date: the moment each JPEG photo was taken, from its Exif date, in
// local time.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

// A bar on standard error while many photos are read, when it is a terminal
// and the dates go elsewhere (a terminal showing both would mix them).
class Progress {
public:
    explicit Progress(size_t total)
        : total_(total), shown_(total > 1 && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO)) {}
    ~Progress() {
        if (shown_) std::fprintf(stderr, "\r%*s\r", kWidth + 16, "");
    }
    void step(size_t done) {
        if (!shown_) return;
        const int filled = int(done * kWidth / total_);
        if (filled == last_ && done != total_) return;
        last_ = filled;
        std::fprintf(stderr, "\r[%-*.*s] %zu/%zu", kWidth, filled, kBar, done, total_);
        std::fflush(stderr);
    }

private:
    static constexpr int kWidth = 40;
    static constexpr const char *kBar = "########################################";
    size_t total_;
    bool shown_;
    int last_ = -1;
};

// 0 when the line was printed, 1 when the photo could not be read.
int printDate(const char *name) {
    WideString wide(name);
    if (!wide.ok()) {
        std::fprintf(stderr, "extimg date: %s: the name is not valid UTF-8\n", name);
        return 1;
    }
    if (_waccess(wide.get(), 4) != 0) {
        std::fprintf(stderr, "extimg date: %s: the file cannot be opened\n", name);
        return 1;
    }
    extImage image;
    CTime taken;
    try {
        taken = image.GetTagTimeInfo(CString(wide.get()));
    } catch (COleException *exception) {
        exception->Delete();
        std::fprintf(stderr, "extimg date: %s: the date lies outside the times that can be shown\n",
                     name);
        return 1;
    }
    if (taken.GetTime() == 0) {
        // No date, or none could be read: the toolkit tells which when the
        // parser of Exif blocks is missing from the installation.
        const int status =
            toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr);
        if (status == TK_ERR_NO_EXIF) {
            std::fprintf(stderr, "extimg date: %s: %s\n", name, tk_status_text(status));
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
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--") == 0) {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "extimg date: unknown option '%s'\n", argv[i]);
            printHelp(stderr);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        printHelp(stderr);
        return 2;
    }
    int failures = 0;
    Progress progress(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        failures += printDate(files[i]);
        progress.step(i + 1);
    }
    return failures ? 1 : 0;
}
