// What extimg's commands write on standard error besides their help: the
// error lines about one file or argument, and the progress bar of a command
// that works through many files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>

// Writes "extimg COMMAND: NAME: REASON" and a newline to `out`; REASON is a
// printf format for the arguments that follow. A progress bar on standard
// error is taken off its line first.
void printFileError(FILE *out, const char *command, const char *name, const char *reason, ...)
    __attribute__((format(printf, 4, 5)));

// Writes "extimg COMMAND: MESSAGE ARGUMENT" (the argument when given) to
// standard error; returns 2, the exit status of wrong usage.
int usageError(const char *command, const char *message, const char *argument = nullptr);

// Writes "extimg COMMAND: unknown option 'ARG'" to standard error, and the
// help after it when there is `printHelp`; returns 2, the exit status of
// wrong usage.
int unknownOption(const char *command, const char *arg, void (*printHelp)(FILE *) = nullptr);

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
