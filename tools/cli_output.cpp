/*
 * Writes error lines and draws a progress bar on standard error without letting a file error run
 * into the bar. A shown bar registers itself in barShown, where printFileError finds it and has it
 * cleared before writing. Clearing sets the drawn length back to -1, which makes the next step
 * draw again. The bar's mutex guards its count and drawn length, since steps may come from several
 * threads.
 */
#include "cli_output.h"

#include <atomic>
#include <cstdarg>

namespace {

// The bar on standard error now, if any: error lines take it off its line.
std::atomic<ProgressBar *> barShown{nullptr};

}  // namespace

void printFileError(FILE *out, const char *command, const char *name, const char *reason, ...) {
    if (out == stderr)
        if (ProgressBar *bar = barShown.load()) bar->clearLine();
    std::fprintf(out, "extimg %s: %s: ", command, name);
    va_list arguments;
    va_start(arguments, reason);
    std::vfprintf(out, reason, arguments);
    va_end(arguments);
    std::fputc('\n', out);
}

int usageError(const char *command, const char *message, const char *argument) {
    std::fprintf(stderr, "extimg %s: %s%s%s\n", command, message, argument ? " " : "",
                 argument ? argument : "");
    return 2;
}

int unknownOption(const char *command, const char *arg, void (*printHelp)(FILE *)) {
    std::fprintf(stderr, "extimg %s: unknown option '%s'\n", command, arg);
    if (printHelp) printHelp(stderr);
    return 2;
}

// A total of 0 also turns the bar off, which keeps step from dividing by zero.
ProgressBar::ProgressBar(size_t total, bool shown) : total_(total), shown_(shown && total > 0) {
    if (shown_) barShown.store(this);
}

ProgressBar::~ProgressBar() {
    ProgressBar *self = this;
    // Takes the entry out only if it is still this bar, so one registered later stays in place.
    barShown.compare_exchange_strong(self, nullptr);
    clearLine();
}

void ProgressBar::clearLine() {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The widest line the bar draws: brackets, #s, a space and two counts.
    if (filled_ >= 0) std::fprintf(stderr, "\r%*s\r", kWidth + 44, "");
    filled_ = -1;
}

void ProgressBar::step() {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    // The division rounds down: 7 of 20 items give 280 / 20, or 14 of the 40 places.
    const int filled = int(done_ * kWidth / total_);
    // With 400 items the bar grows at every tenth step, and the steps between write nothing.
    if (filled == filled_ && done_ != total_) return;
    filled_ = filled;
    static const char kBar[] = "########################################";
    static_assert(sizeof(kBar) == kWidth + 1);
    // The precision cuts the string to the filled length and the width pads it to 40, so the
    // closing bracket does not move.
    std::fprintf(stderr, "\r[%-*.*s] %zu/%zu", kWidth, filled, kBar, done_, total_);
    std::fflush(stderr);
}
