/*
 * Turns the text of command-line arguments into checked values. The parsers for numbers, sizes and
 * colours print nothing and write their results only on success, so the caller words the error and
 * keeps its defaults. The two functions that walk through argv report their own errors and tell
 * the caller whether to go on.
 */
#include "cli_args.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli_output.h"

bool parseNumber(const char *text, long low, long high, long *value) {
    if (!text) return false;
    const char *digits = text[0] == '-' ? text + 1 : text;
    // strtol by itself would skip leading white space and take a '+'. Asking for a digit here
    // refuses " 5", "+5", "-" and the empty string.
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    // strtol tells of overflow through errno but does not clear it on success, so an old error
    // would otherwise look like a new one.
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
    // Room for 15 characters and the terminator. The width needs a copy because parseNumber
    // refuses text that goes on after the digits, here at the 'x'.
    char first[16];
    const size_t length = size_t(x - text);
    if (length == 0 || length >= sizeof(first)) return false;
    std::memcpy(first, text, length);
    first[length] = '\0';
    long w = 0, h = 0;
    // "640x480" is read as "640" and "480". "640x480x2" fails, because the second number stops at
    // another 'x'.
    if (!parseNumber(first, 1, limit, &w) || !parseNumber(x + 1, 1, limit, &h)) return false;
    *width = int(w);
    *height = int(h);
    return true;
}

bool parseColor(const char *text, COLORREF *color) {
    if (!text) return false;
    if (*text == '#') ++text;
    // Exactly six hex digits keep the value within 24 bits, and checking each one keeps out the
    // signs and the "0x" that strtoul would accept.
    if (std::strlen(text) != 6) return false;
    for (const char *p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

const char *optionValue(const char *command, int argc, char **argv, int *i) {
    if (*i + 1 >= argc) {
        std::fprintf(stderr, "extimg %s: %s needs a value\n", command, argv[*i]);
        return nullptr;
    }
    // Moving the caller's index onto the value keeps its loop from reading that value as another
    // argument.
    return argv[++*i];
}

bool readFileArguments(const char *command, int argc, char **argv,
                       std::initializer_list<Switch> switches, void (*printHelp)(FILE *),
                       std::vector<const char *> *files, int *exitStatus) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp(stdout);
            *exitStatus = 0;
            return false;
        }
        if (std::strcmp(arg, "--") == 0) {
            // When "--" is the last argument this range is empty and nothing is added.
            files->insert(files->end(), argv + i + 1, argv + argc);
            return true;
        }
        const Switch *known = nullptr;
        // The command's own switches are looked up before the test for a leading '-', which would
        // report them as unknown. A lone "-" passes both tests and counts as a file name.
        for (const Switch &s : switches)
            if (std::strcmp(arg, s.name) == 0) known = &s;
        if (known) {
            *known->set = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            *exitStatus = unknownOption(command, arg, printHelp);
            return false;
        } else {
            files->push_back(arg);
        }
    }
    return true;
}
