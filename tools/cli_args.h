// Parsing extimg's command lines and the values people type after its
// options.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "win_types.h"

// A whole decimal number from `low` to `high`: digits, after a '-' for a
// negative one; nothing else, not even white space.
bool parseNumber(const char *text, long low, long high, long *value);
// "WxH" with both sides from 1 to 4096... or `limit`.
bool parseSize(const char *text, int *width, int *height, int limit = 4096);
// A colour as six hex digits RRGGBB (an optional leading '#').
bool parseColor(const char *text, COLORREF *color);

// The value after the option argv[*i], moving *i onto it; null (with a
// message on standard error) when the option is the last argument.
const char *optionValue(const char *command, int argc, char **argv, int *i);

// A switch of a command that takes no value, and the flag it sets.
struct Switch {
    const char *name;
    bool *set;
};

// Reads a command line of switches and file names: --help or -h, the
// command's `switches`, "--" (every argument after it is a file, also one
// that starts with '-') and the files, in their order, into *files. True
// when the command goes on; false when it ends at once with *exitStatus: 0
// after the help on standard output, 2 after an unknown option (named, with
// the help, on standard error).
bool readFileArguments(const char *command, int argc, char **argv,
                       std::initializer_list<Switch> switches, void (*printHelp)(FILE *),
                       std::vector<const char *> *files, int *exitStatus);
