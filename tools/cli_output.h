// What extimg's commands write on standard error besides their help: the
// error lines about a file, an argument or the command line, and the
// progress bar of a command that works through many files.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

// The one writer of a command's error lines, each "extimg COMMAND: ..." on a
// line of its own: a progress bar on standard error is taken off its line
// first. The exit statuses it returns are those of every command: 1 when
// the work failed, 2 for wrong usage.
class ErrorReport {
public:
    // Lines go to `out`; `usage` (the command's synopsis, when there is one)
    // follows each usage error.
    explicit ErrorReport(const char *command, FILE *out = stderr, std::string usage = {});

    const char *command() const { return command_; }
    FILE *stream() const { return out_; }

    // "extimg COMMAND: MESSAGE", MESSAGE a printf format for what follows.
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "extimg COMMAND: NAME: REASON" about one file or argument; returns 1.
    int fileError(const char *name, const char *reason, ...) __attribute__((format(printf, 3, 4)));
    // "extimg COMMAND: NAME: " and the toolkit's text for `status`; returns 1.
    int statusError(const char *name, int status);
    // "extimg COMMAND: MESSAGE" and the synopsis after it; returns 2.
    int usageError(const char *format, ...) __attribute__((format(printf, 2, 3)));

private:
    void write(const char *name, const char *format, va_list arguments);

    const char *command_;
    FILE *out_;
    std::string usage_;
};

// A bar "[####    ] done/total" on standard error, redrawn as items are
// done (from any thread) whenever it grows, and erased when it goes.
class ProgressBar {
public:
    // Nothing is drawn unless `shown` and there is something to count.
    ProgressBar(size_t total, bool shown);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // One more item is done.
    void step();
    // Takes the bar off its line, so that a message written now stands on
    // a line of its own; the next step draws the bar again.
    void clearLine();

private:
    static constexpr int kWidth = 40;
    const size_t total_;
    const bool shown_;
    std::mutex mutex_;
    size_t done_ = 0;
    int filled_ = -1;  // the #s drawn; -1 before the first drawing
};
