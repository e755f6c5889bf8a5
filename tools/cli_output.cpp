#include "cli_output.h"

#include <cstdarg>

void printFileError(FILE *out, const char *command, const char *name, const char *reason, ...) {
    std::fprintf(out, "extimg %s: %s: ", command, name);
    va_list arguments;
    va_start(arguments, reason);
    std::vfprintf(out, reason, arguments);
    va_end(arguments);
    std::fputc('\n', out);
}

int unknownOption(const char *command, const char *arg, void (*printHelp)(FILE *)) {
    std::fprintf(stderr, "extimg %s: unknown option '%s'\n", command, arg);
    if (printHelp) printHelp(stderr);
    return 2;
}

ProgressBar::ProgressBar(size_t total, bool shown) : total_(total), shown_(shown && total > 0) {}

ProgressBar::~ProgressBar() {
    // The widest line the bar draws: brackets, #s, a space and two counts.
    if (shown_ && filled_ >= 0) std::fprintf(stderr, "\r%*s\r", kWidth + 44, "");
}

void ProgressBar::step() {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const int filled = int(done_ * kWidth / total_);
    if (filled == filled_ && done_ != total_) return;
    filled_ = filled;
    static const char kBar[] = "########################################";
    static_assert(sizeof(kBar) == kWidth + 1);
    std::fprintf(stderr, "\r[%-*.*s] %zu/%zu", kWidth, filled, kBar, done_, total_);
    std::fflush(stderr);
}
