// Reading extimg's command lines: the values people type after options,
// and one table of options per command, from which the parser reads the
// line and the help is written.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli_output.h"
#include "win_types.h"

// A whole decimal number from `low` to `high`: digits, after a '-' for a
// negative one; nothing else, not even white space.
bool parseNumber(const char *text, long low, long high, long *value);
// "WxH" with both sides from 1 to 4096... or `limit`.
bool parseSize(const char *text, int *width, int *height, int limit = 4096);
// A box to fit into: "WxH" as parseSize, or one number N for a square N x N
// (a desktop asks for thumbnails by the side of a square).
bool parseBox(const char *text, int *width, int *height, int limit);
// A colour as six hex digits RRGGBB (an optional leading '#').
bool parseColor(const char *text, COLORREF *color);

// "-", the operand that stands for standard input (where a command reads a
// picture) or standard output (where it writes one).
bool isStandardStream(const char *operand);

// What an option reads and where it puts it.
struct OptionValue {
    std::string placeholder;  // how the help shows the value ("WxH"); empty for a flag
    std::string wants;        // what a good value is, for the usage error
    // Stores a good value (a flag gets null) and says whether it was good.
    std::function<bool(const char *)> store;
};

// The values an option can take, each read and stored into the target given.
namespace cli {

// A switch that takes no value and sets *set.
OptionValue flag(bool *set);
// A whole number from `low` to `high`, handed to `set`.
OptionValue numberValue(std::function<void(long)> set, long low, long high,
                        const char *placeholder);
template <class Integer>
OptionValue number(Integer *target, long low, long high, const char *placeholder = "N") {
    return numberValue([target](long value) { *target = Integer(value); }, low, high, placeholder);
}
// One of the numbers listed ("1, 2, 4 or 8").
OptionValue listedNumber(long *target, std::initializer_list<long> allowed,
                         const char *placeholder);
// "WxH", each side from 1 to `limit`.
OptionValue size(int *width, int *height, int limit);
// "WxH" or one number N for N x N, each side from 1 to `limit`.
OptionValue box(int *width, int *height, int limit);
// A colour RRGGBB.
OptionValue color(COLORREF *target);
// Any text, such as a file name; `wants` says what it names ("a folder").
OptionValue text(const char **target, const char *placeholder, const char *wants);
OptionValue text(std::string *target, const char *placeholder, const char *wants);
// One name of a fixed list; `set` gets the index of the name given.
OptionValue choiceValue(std::vector<const char *> names, std::function<void(size_t)> set);
// One name of a fixed list, each standing for a value.
template <class T>
OptionValue choice(T *target, std::initializer_list<std::pair<const char *, T>> names) {
    std::vector<const char *> words;
    std::vector<T> values;
    for (const auto &[name, value] : names) {
        words.push_back(name);
        values.push_back(value);
    }
    return choiceValue(std::move(words), [target, values](size_t i) { *target = values[i]; });
}

}  // namespace cli

// One option of a command: its names, its value and its line in the help.
struct Option {
    const char *name;             // "--size", as the synopsis shows it
    const char *alias = nullptr;  // another name ("--output" beside "-o")
    OptionValue value;
    const char *help = "";  // lines parted by '\n'
    bool required = false;  // the command cannot go on without it
};

// What a command takes: the synopsis, the help and the parser read it.
struct CommandSpec {
    const char *command;     // "thumb"
    const char *operands;    // the arguments that are no options: "IN OUT", "FILE..."
    int fewest = 0;          // how many operands at least
    int most = -1;           // and at most; -1 for any number
    const char *about = "";  // the paragraph between the synopsis and the options
    std::span<const Option> options;
};

// A command's line read against its spec. Options come in any order among
// the operands; "--" ends them (every argument after it is an operand, also
// one that starts with '-'); "-" and negative numbers are operands; --help
// (or -h) prints the help and ends the command. Every fault of the line is
// one usage error: the fault, then the synopsis, on the report's stream.
class CommandLine {
public:
    explicit CommandLine(const CommandSpec &spec, FILE *out = stdout, FILE *errors = stderr);

    // True when the command goes on; false when it ends at once with
    // exitStatus(): 0 after the help, 2 after a usage error.
    bool read(int argc, char **argv);
    int exitStatus() const { return exitStatus_; }

    const std::vector<const char *> &operands() const { return operands_; }
    // Whether the option of that name was on the line.
    bool given(const char *name) const;
    // The command's error lines, usage errors with its synopsis.
    ErrorReport &report() { return report_; }
    // The usage error of a bad value for `what` (an option or an operand).
    int badValue(const char *what, const OptionValue &value, const char *text);

    void printHelp(FILE *out) const;

private:
    const Option *find(const char *arg) const;

    const CommandSpec spec_;  // its options stay where the command keeps them
    FILE *out_;
    ErrorReport report_;
    std::vector<const char *> operands_;
    std::vector<const Option *> given_;
    int exitStatus_ = 0;
};
