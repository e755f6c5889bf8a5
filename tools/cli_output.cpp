#include "cli_output.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "toolkit.h"

namespace {

// The bar on standard error now, if any: error lines take it off its line.
std::atomic<ProgressBar *> barShown{nullptr};

}  // namespace

ErrorReport::ErrorReport(const char *command, FILE *out, std::string usage)
    : command_(command), out_(out), usage_(std::move(usage)) {}

void ErrorReport::write(const char *name, const char *format, va_list arguments) {
    if (out_ == stderr)
        if (ProgressBar *bar = barShown.load()) bar->clearLine();
    std::fprintf(out_, "extimg %s: ", command_);
    if (name) std::fprintf(out_, "%s: ", name);
    std::vfprintf(out_, format, arguments);
    std::fputc('\n', out_);
}

void ErrorReport::line(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write(nullptr, format, arguments);
    va_end(arguments);
}

int ErrorReport::fileError(const char *name, const char *reason, ...) {
    va_list arguments;
    va_start(arguments, reason);
    write(name, reason, arguments);
    va_end(arguments);
    return 1;
}

int ErrorReport::statusError(const char *name, int status) {
    // A write that failed says why, as the system told it: a full disk, a
    // file-size limit, a folder without write permission.
    const int reason = errno;
    if (status == TK_ERR_FILE_WRITE && reason != 0)
        return fileError(name, "%s: %s", tk_status_text(status), std::strerror(reason));
    return fileError(name, "%s", tk_status_text(status));
}

int ErrorReport::usageError(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write(nullptr, format, arguments);
    va_end(arguments);
    std::fputs(usage_.c_str(), out_);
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
