/*
 * Turns a command's arguments into stored option values and a list of operands, and writes the
 * synopsis and the help from the same option table. The parsers check a text in full before they
 * write their targets. The cli functions wrap them in OptionValue objects, whose store function
 * CommandLine::read calls as it meets each option. Operands, given() and the exit status mean
 * something only after read has run. The option table is referred to, not copied, so it must
 * outlive the CommandLine.
 */
#include "cli_args.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

bool parseNumber(const char *text, long low, long high, long *value) {
    if (!text) return false;
    const char *digits = text[0] == '-' ? text + 1 : text;
    // strtol would skip leading white space and take a '+', so the first character after the
    // optional '-' must be a digit. This also refuses an empty text and a lone '-'.
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    // strtol reports overflow through errno and does not clear it on success, so an old error left
    // there would make a good number fail.
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool parseSize(const char *text, int *width, int *height, int limit) {
    if (!text) return false;
    const char *x = std::strpbrk(text, "xX");
    if (!x) return false;
    // For "800x600" this copy holds "800" and x + 1 points at "600". The copy is needed because
    // parseNumber reads to the end of its text. A width of 16 characters or more does not fit and
    // is refused; a second x, as in "3x4x5", fails as part of the height.
    char first[16];
    const size_t length = size_t(x - text);
    if (length == 0 || length >= sizeof(first)) return false;
    std::memcpy(first, text, length);
    first[length] = '\0';
    long w = 0, h = 0;
    if (!parseNumber(first, 1, limit, &w) || !parseNumber(x + 1, 1, limit, &h)) return false;
    *width = int(w);
    *height = int(h);
    return true;
}

bool parseBox(const char *text, int *width, int *height, int limit) {
    if (text && !std::strpbrk(text, "xX")) {
        long side = 0;
        if (!parseNumber(text, 1, limit, &side)) return false;
        *width = *height = int(side);
        return true;
    }
    return parseSize(text, width, height, limit);
}

bool parseColor(const char *text, COLORREF *color) {
    if (!text) return false;
    if (*text == '#') ++text;
    if (std::strlen(text) != 6) return false;
    // strtoul would accept a sign, white space or a 0x prefix, so "0x12ab", six characters long,
    // has to be refused here for its x.
    for (const char *p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    // For "FF8000" the shifts give red 255, green 128 and blue 0. RGB then packs red into the
    // lowest byte, the reverse of the order in the text.
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

bool isStandardStream(const char *operand) { return operand && std::strcmp(operand, "-") == 0; }

namespace {

// "a, b or c"
std::string listed(const std::vector<std::string> &words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

// A negative number is a value, as rotate's DEGREES, never an option.
bool isNegativeNumber(const char *arg) {
    if (arg[0] != '-' || arg[1] == '\0') return false;
    for (const char *p = arg + 1; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// A lone '-' is an operand, while "--" passes as an option so that CommandLine::read can act on
// it. "-5" is an operand, but "-1.5" counts as an option since '.' is no digit.
bool isOption(const char *arg) { return arg[0] == '-' && arg[1] != '\0' && !isNegativeNumber(arg); }

constexpr size_t kHelpWidth = 79;
constexpr size_t kWidestNames = 22;

// The synopsis: "usage: extimg COMMAND OPERANDS" and each option, bracketed
// when it may be left out, the words wrapped under the operands.
std::string synopsis(const CommandSpec &spec) {
    std::string out = std::string("usage: extimg ") + spec.command;
    // The column of the first word after the command: 21 for "usage: extimg adjust", which is 20
    // characters long. A wrapped line is filled with one space fewer because add puts a space
    // before each word.
    const size_t indent = out.size() + 1;
    size_t lineStart = 0;
    auto add = [&](const std::string &word) {
        if (out.size() - lineStart + 1 + word.size() > kHelpWidth) {
            out += '\n';
            lineStart = out.size();
            out.append(indent - 1, ' ');
        }
        out += ' ';
        out += word;
    };
    if (spec.operands && *spec.operands) add(spec.operands);
    for (const Option &option : spec.options) {
        std::string word = option.name;
        if (!option.value.placeholder.empty()) word += " " + option.value.placeholder;
        add(option.required ? word : "[" + word + "]");
    }
    return out + '\n';
}

}  // namespace

namespace cli {

OptionValue flag(bool *set) {
    // The assignment yields true, so a flag cannot fail. The empty placeholder makes
    // CommandLine::read leave the next argument alone.
    return {"", "", [set](const char *) { return *set = true; }};
}

OptionValue numberValue(std::function<void(long)> set, long low, long high,
                        const char *placeholder) {
    return {placeholder, "a number from " + std::to_string(low) + " to " + std::to_string(high),
            [set = std::move(set), low, high](const char *text) {
                long value = 0;
                if (!parseNumber(text, low, high, &value)) return false;
                set(value);
                return true;
            }};
}

OptionValue listedNumber(long *target, std::initializer_list<long> allowed,
                         const char *placeholder) {
    std::vector<long> numbers(allowed);
    std::vector<std::string> words;
    for (long n : numbers) words.push_back(std::to_string(n));
    return {placeholder, listed(words), [target, numbers](const char *text) {
                long value = 0;
                // The first and last numbers serve as the bounds, so the list must be non-empty
                // and ascending. With 1, 4 and 8, a 5 passes the bounds and is refused by the
                // search.
                if (!parseNumber(text, numbers.front(), numbers.back(), &value) ||
                    std::find(numbers.begin(), numbers.end(), value) == numbers.end())
                    return false;
                *target = value;
                return true;
            }};
}

OptionValue size(int *width, int *height, int limit) {
    return {"WxH", "WxH, each side from 1 to " + std::to_string(limit),
            [=](const char *text) { return parseSize(text, width, height, limit); }};
}

OptionValue box(int *width, int *height, int limit) {
    return {"WxH|N", "WxH or N (N x N), each side from 1 to " + std::to_string(limit),
            [=](const char *text) { return parseBox(text, width, height, limit); }};
}

OptionValue color(COLORREF *target) {
    return {"RRGGBB", "a colour as hex RRGGBB",
            [target](const char *text) { return parseColor(text, target); }};
}

// Keeps the pointer, not a copy, so the argument text must live as long as the target is used. The
// placeholder must not be empty, or read would treat the option as a flag and pass null.
OptionValue text(const char **target, const char *placeholder, const char *wants) {
    return {placeholder, wants, [target](const char *value) {
                *target = value;
                return true;
            }};
}

OptionValue text(std::string *target, const char *placeholder, const char *wants) {
    return {placeholder, wants, [target](const char *value) {
                *target = value;
                return true;
            }};
}

OptionValue choiceValue(std::vector<const char *> names, std::function<void(size_t)> set) {
    std::vector<std::string> words(names.begin(), names.end());
    std::string placeholder;
    for (const std::string &word : words) placeholder += (placeholder.empty() ? "" : "|") + word;
    return {placeholder, listed(words), [words, set = std::move(set)](const char *text) {
                for (size_t i = 0; i < words.size(); ++i)
                    if (words[i] == text) {
                        set(i);
                        return true;
                    }
                return false;
            }};
}

}  // namespace cli

CommandLine::CommandLine(const CommandSpec &spec, FILE *out, FILE *errors)
    : spec_(spec), out_(out), report_(spec.command, errors, synopsis(spec)) {}

const Option *CommandLine::find(const char *arg) const {
    for (const Option &option : spec_.options)
        if (std::strcmp(arg, option.name) == 0 ||
            (option.alias && std::strcmp(arg, option.alias) == 0))
            return &option;
    return nullptr;
}

// Finds an option by its main name even when its alias was typed, since given_ holds table
// entries. Asking for the alias itself gives false.
bool CommandLine::given(const char *name) const {
    for (const Option *option : given_)
        if (std::strcmp(option->name, name) == 0) return true;
    return false;
}

int CommandLine::badValue(const char *what, const OptionValue &value, const char *text) {
    return report_.usageError("%s wants %s, not '%s'", what, value.wants.c_str(), text);
}

bool CommandLine::read(int argc, char **argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsEnded || !isOption(arg)) {
            operands_.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // Help ends the reading before the operand counts and required options are checked, but a
        // fault earlier on the line is reported first.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp(out_);
            exitStatus_ = 0;
            return false;
        }
        const Option *option = find(arg);
        if (!option) {
            exitStatus_ = report_.usageError("unknown option '%s'", arg);
            return false;
        }
        const OptionValue &value = option->value;
        const char *text = nullptr;
        if (!value.placeholder.empty()) {
            if (i + 1 >= argc) {
                exitStatus_ = report_.usageError("%s needs %s", arg, value.wants.c_str());
                return false;
            }
            // The next argument is the value whatever it looks like: "--brightness -500" works,
            // and even "--help" is taken as a value here.
            text = argv[++i];
        }
        // Values are stored as they are met, so targets may already have changed when a later
        // fault makes read return false.
        if (!value.store(text)) {
            exitStatus_ = badValue(arg, value, text);
            return false;
        }
        given_.push_back(option);
    }
    if (int(operands_.size()) < spec_.fewest) {
        exitStatus_ = report_.usageError("too few arguments");
        return false;
    }
    if (spec_.most >= 0 && int(operands_.size()) > spec_.most) {
        exitStatus_ = report_.usageError("unexpected argument '%s'", operands_[size_t(spec_.most)]);
        return false;
    }
    for (const Option &option : spec_.options)
        if (option.required && !given(option.name)) {
            exitStatus_ = report_.usageError("%s is needed", option.name);
            return false;
        }
    return true;
}

void CommandLine::printHelp(FILE *out) const {
    struct Entry {
        std::string names;
        const char *help;
    };
    std::vector<Entry> entries;
    for (const Option &option : spec_.options) {
        std::string names = option.name;
        if (option.alias) names += std::string(", ") + option.alias;
        if (!option.value.placeholder.empty()) names += " " + option.value.placeholder;
        entries.push_back({names, option.help});
    }
    entries.push_back({"--", "ends the options (for names that start with '-')"});
    entries.push_back({"-h, --help", "prints this help"});
    // The help texts start in one column after the names; names too wide
    // for it (a long list of choices) have their help on the next line.
    size_t column = 0;
    for (const Entry &entry : entries)
        if (entry.names.size() <= kWidestNames) column = std::max(column, entry.names.size());
    column += 5;  // two spaces before the names, three after

    std::fputs(synopsis(spec_).c_str(), out);
    if (*spec_.about) std::fprintf(out, "\n%s", spec_.about);
    for (const Entry &entry : entries) {
        std::fprintf(out, "  %s", entry.names.c_str());
        size_t at = 2 + entry.names.size();
        for (const char *line = entry.help; *line;) {
            // Names that leave no gap of three before the help column force a line break. So does
            // each further help line, because at then stands at column or beyond.
            if (at + 3 > column) {
                std::fputc('\n', out);
                at = 0;
            }
            const size_t length = std::strcspn(line, "\n");
            // The empty string padded to column - at makes the gap: with column 27 and names 10
            // wide, at is 12 and 15 spaces follow.
            std::fprintf(out, "%*s%.*s", int(column - at), "", int(length), line);
            at = column + length;
            line += length;
            if (*line == '\n') ++line;
        }
        std::fputc('\n', out);
    }
}
