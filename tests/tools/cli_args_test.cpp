// The command-line reading every extimg command shares: numbers, sizes,
// colours, the option table's parser and help, and the error lines.
#include "cli_args.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_output.h"

namespace {

TEST(CliArgs, NumbersAreDigitsWithinTheirRange) {
    const struct {
        const char *text;
        // Both ends are allowed: 0 to 255 accepts 255 and refuses 256.
        long low, high;
        bool good;
        long want;
    } cases[] = {
        {"0", 0, 255, true, 0},
        {"255", 0, 255, true, 255},
        {"256", 0, 255, false, 0},
        {"-90", -360, 360, true, -90},
        {"-1", 0, 255, false, 0},
        {"+5", 0, 255, false, 0},  // no sign but '-'
        {" 5", 0, 255, false, 0},  // no white space
        {"5 ", 0, 255, false, 0},
        {"5x", 0, 255, false, 0},
        {"", 0, 255, false, 0},
        {"-", -9, 9, false, 0},
        {"99999999999999999999999", 0, 255, false, 0},  // out of long
        {"-99999999999999999999999", -9, 9, false, 0},
    };
    for (const auto &c : cases) {
        // Lies outside every range in the table, so a refused text that still wrote to the output
        // would be caught.
        long value = -12345;
        EXPECT_EQ(parseNumber(c.text, c.low, c.high, &value), c.good) << '"' << c.text << '"';
        EXPECT_EQ(value, c.good ? c.want : -12345) << '"' << c.text << '"';
    }
    long value = 0;
    EXPECT_FALSE(parseNumber(nullptr, 0, 9, &value));
}

TEST(CliArgs, SizesAreTwoNumbersAroundAnX) {
    const struct {
        const char *text;
        // The largest value either side may have; the smallest is 1, which is why "0x10" is
        // refused here instead of being read as a hexadecimal number.
        int limit;
        bool good;
        int width, height;
    } cases[] = {
        {"200x150", 4096, true, 200, 150},
        {"1X1", 4096, true, 1, 1},
        {"4096x4096", 4096, true, 4096, 4096},
        {"4097x10", 4096, false, 0, 0},
        {"65535x2", 65535, true, 65535, 2},
        {"0x10", 4096, false, 0, 0},
        {"-5x10", 4096, false, 0, 0},
        {"10x", 4096, false, 0, 0},
        {"x10", 4096, false, 0, 0},
        {"10x10x10", 4096, false, 0, 0},
    };
    for (const auto &c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(parseSize(c.text, &width, &height, c.limit), c.good) << c.text;
        // After a refusal only the return value is checked, so this test promises nothing about
        // the outputs in that case.
        if (c.good) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

// A single number stands for both sides, so "256" gives 256 by 256. Every case uses the limit
// 65535, with 65536 as the first value over it.
TEST(CliArgs, BoxesAreASizeOrTheSideOfASquare) {
    const struct {
        const char *text;
        bool good;
        int width, height;
    } cases[] = {
        {"256", true, 256, 256},     {"1", true, 1, 1},
        {"320x200", true, 320, 200}, {"65535", true, 65535, 65535},
        {"65536", false, 0, 0},      {"0", false, 0, 0},
        {"-128", false, 0, 0},       {"128px", false, 0, 0},
        {"", false, 0, 0},           {"x", false, 0, 0},
    };
    for (const auto &c : cases) {
        // -1 can never be a parsed side, so the checks below also show that a refused text leaves
        // both outputs alone.
        int width = -1, height = -1;
        EXPECT_EQ(parseBox(c.text, &width, &height, 65535), c.good) << c.text;
        EXPECT_EQ(width, c.good ? c.width : -1) << c.text;
        EXPECT_EQ(height, c.good ? c.height : -1) << c.text;
    }
    int width = 0, height = 0;
    EXPECT_FALSE(parseBox(nullptr, &width, &height, 65535));
}

TEST(CliArgs, ColoursAreSixHexDigits) {
    const struct {
        const char *text;
        bool good;
        // RGB() puts red in the lowest byte, so "ff8000" is expected as 0x000080FF and not as the
        // digits read as one number.
        COLORREF want;
    } cases[] = {
        {"ff8000", true, RGB(0xFF, 0x80, 0x00)},
        {"#00Ff01", true, RGB(0x00, 0xFF, 0x01)},
        {"12345g", false, 0},
        {"fff", false, 0},
        {"ff80001", false, 0},
        {"##ff8000", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        // The top byte 0x12 is one RGB() never produces, so the starting value cannot be mistaken
        // for a parsed colour.
        COLORREF color = 0x12345678;
        EXPECT_EQ(parseColor(c.text, &color), c.good) << c.text;
        EXPECT_EQ(color, c.good ? c.want : 0x12345678) << c.text;
    }
}

// The arguments as argv, with the command's name first.
struct Line {
    // Owns the characters that `argv` points into. Changing the words after construction, or
    // copying a Line and dropping the original, would leave those pointers dangling.
    std::vector<std::string> words;
    std::vector<char *> argv;
    explicit Line(std::vector<std::string> args) : words(std::move(args)) {
        // The name goes in before any pointer is taken, since inserting moves the strings and may
        // reallocate the vector.
        words.insert(words.begin(), "test");
        for (std::string &word : words) argv.push_back(word.data());
    }
    int argc() const { return int(argv.size()); }
};

// What was written to a temporary stream.
std::string contents(FILE *stream) {
    // A stream that was just written must be flushed or repositioned before it is read; the rewind
    // also makes the text start at the first byte.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    // `c` is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(stream)) != EOF;) text += char(c);
    return text;
}

// A command line read into fresh streams, its help and errors kept.
struct Read {
    // False when reading ended the command, either after help (status 0) or after an error (status
    // 2).
    bool goesOn;
    int exitStatus;
    std::vector<std::string> operands;
    std::string out, err;
};
// Runs one argument list through a new CommandLine. Option values land in the variables the
// caller's table points to, and `given`, if passed, receives the names of the options that
// appeared, in table order.
Read readLine(const CommandSpec &spec, const std::vector<std::string> &args,
              std::vector<std::string> *given = nullptr) {
    Line line(args);
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    Read read;
    {
        // The inner block destroys the command line before its two streams are read back and
        // closed.
        CommandLine commandLine(spec, out, err);
        read.goesOn = commandLine.read(line.argc(), line.argv.data());
        read.exitStatus = commandLine.exitStatus();
        // Copied into strings so that the result does not depend on `line`, which ends with this
        // function.
        read.operands.assign(commandLine.operands().begin(), commandLine.operands().end());
        if (given)
            for (const Option &option : spec.options)
                if (commandLine.given(option.name)) given->push_back(option.name);
    }
    read.out = contents(out);
    read.err = contents(err);
    std::fclose(out);
    std::fclose(err);
    return read;
}

TEST(CliArgs, FileArgumentsTakeSwitchesHelpAndTheEndOfOptions) {
    bool flagSet = false;
    const Option options[] = {{.name = "--flag", .value = cli::flag(&flagSet)}};
    const CommandSpec spec = {.command = "test", .operands = "FILE...", .options = options};
    const struct {
        std::vector<std::string> args;
        bool goesOn;
        int exitStatus;
        std::vector<std::string> files;
        bool flag;
    } cases[] = {
        {{"a.jpg", "--flag", "b.jpg"}, true, 0, {"a.jpg", "b.jpg"}, true},
        {{"-", "a.jpg"}, true, 0, {"-", "a.jpg"}, false},  // "-" is a name
        {{"a.jpg", "--", "--flag", "-h"}, true, 0, {"a.jpg", "--flag", "-h"}, false},
        {{"a.jpg", "-h"}, false, 0, {"a.jpg"}, false},
        {{"--help", "--bogus"}, false, 0, {}, false},
        {{"--bogus", "--help"}, false, 2, {}, false},  // read in order
        {{}, true, 0, {}, false},
    };
    for (const auto &c : cases) {
        // The table writes through a pointer to this one variable, so a switch set by an earlier
        // case would otherwise still be set.
        flagSet = false;
        const Read read = readLine(spec, c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(read.goesOn, c.goesOn) << label;
        EXPECT_EQ(read.operands, c.files) << label;
        EXPECT_EQ(flagSet, c.flag) << label;
        // The status matters only when reading stopped, so lines that go on are not checked for
        // it.
        if (!read.goesOn) {
            EXPECT_EQ(read.exitStatus, c.exitStatus) << label;
            // The help on stdout after --help, the synopsis on stderr after an error.
            const std::string &shown = c.exitStatus == 0 ? read.out : read.err;
            EXPECT_NE(shown.find("usage: extimg test FILE... [--flag]\n"), std::string::npos)
                << label;
        }
    }
}

TEST(CliArgs, OptionTableReadsEachKindOfValueAndRefusesBadOnes) {
    // The table below holds pointers to these, and every line of the test writes to the same
    // variables.
    long level = -1, depth = -1;
    int width = 0, height = 0, mode = 0;
    COLORREF fill = 0;
    std::string output;
    const Option options[] = {
        {.name = "--level", .value = cli::number(&level, 0, 9)},
        {.name = "--size", .value = cli::size(&width, &height, 4096)},
        {.name = "--fill", .value = cli::color(&fill)},
        {.name = "--mode", .value = cli::choice(&mode, {{"fast", 1}, {"slow", 2}})},
        {.name = "--depth", .value = cli::listedNumber(&depth, {1, 8, 24}, "BITS")},
        {.name = "-o",
         .alias = "--output",
         .value = cli::text(&output, "OUT", "a file name"),
         .required = true},
    };
    // Exactly two operands: one gives "too few arguments", and a third is refused by name.
    const CommandSpec spec = {
        .command = "test", .operands = "IN OUT", .fewest = 2, .most = 2, .options = options};
    const struct {
        std::vector<std::string> args;
        const char *error;  // the first line on standard error; null when it goes on
    } cases[] = {
        {{"a", "--level", "9", "--size", "10x20", "--fill", "#ff8000", "b", "--mode", "slow",
          "--depth", "24", "-o", "x"},
         nullptr},
        {{"a", "-5", "--output", "-x"}, nullptr},  // a negative number, a value as it is
        {{"a", "b", "-o", "x", "--bogus"}, "unknown option '--bogus'"},
        {{"a", "b", "-o"}, "-o needs a file name"},
        {{"a", "b", "--level"}, "--level needs a number from 0 to 9"},
        {{"--level", "10"}, "--level wants a number from 0 to 9, not '10'"},
        {{"--size", "0x5"}, "--size wants WxH, each side from 1 to 4096, not '0x5'"},
        {{"--fill", "12345g"}, "--fill wants a colour as hex RRGGBB, not '12345g'"},
        {{"--mode", "medium"}, "--mode wants fast or slow, not 'medium'"},
        {{"--depth", "7"}, "--depth wants 1, 8 or 24, not '7'"},
        {{"a", "-o", "x"}, "too few arguments"},
        {{"a", "b", "c", "-o", "x"}, "unexpected argument 'c'"},
        {{"a", "b"}, "-o is needed"},
    };
    for (const auto &c : cases) {
        const std::string label = c.error ? c.error : c.args.front();
        std::vector<std::string> given;
        const Read read = readLine(spec, c.args, &given);
        EXPECT_EQ(read.goesOn, c.error == nullptr) << label;
        EXPECT_TRUE(read.out.empty()) << label;
        if (c.error) {
            EXPECT_EQ(read.exitStatus, 2) << label;
            // The synopsis follows the table's order, with optional entries in brackets and the
            // required -o without. Its second line is indented by 19 spaces, the width of "usage:
            // extimg test ", to line up under IN.
            EXPECT_EQ(read.err, std::string("extimg test: ") + c.error +
                                    "\nusage: extimg test IN OUT [--level N] [--size WxH] "
                                    "[--fill RRGGBB]\n                   [--mode fast|slow] "
                                    "[--depth BITS] -o OUT\n")
                << label;
        } else {
            EXPECT_TRUE(read.err.empty()) << label;
        }
    }
    // The values of the first, good line stay; the second line set -o only.
    EXPECT_EQ(level, 9);
    // These also show that refused values are not stored: the later lines tried 10, 0x5, 12345g,
    // medium and 7 on the same variables.
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(fill, RGB(0xFF, 0x80, 0x00));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(depth, 24);
    std::vector<std::string> given;
    // Read again because later lines of the table set the output to "x". "-5" counts as the second
    // operand, and "-x" is taken as the value since it directly follows an option that needs one.
    EXPECT_TRUE(readLine(spec, {"a", "-5", "--output", "-x"}, &given).goesOn);
    EXPECT_EQ(output, "-x");
    // The alias --output is reported under the option's main name.
    EXPECT_EQ(given, std::vector<std::string>{"-o"});
}

TEST(CliArgs, HelpIsWrittenFromTheTable) {
    bool all = false;
    long quality = 0;
    const Option options[] = {
        {.name = "--all", .value = cli::flag(&all), .help = "every one"},
        {.name = "--quality",
         .value = cli::number(&quality, 1, 100, "Q"),
         .help = "1 smallest to 100 best;\nlossless at 100",
         .required = true},
    };
    const Read read = readLine(
        {.command = "test", .operands = "IN", .about = "Does the test.\n", .options = options},
        {"--help"});
    // --quality is required and absent here, yet --help still succeeds, because help ends the
    // reading before that is checked.
    EXPECT_FALSE(read.goesOn);
    EXPECT_EQ(read.exitStatus, 0);
    // The help column starts after the longest entry, "--quality Q": 2 spaces, 11 characters and 3
    // spaces make 16. A line break inside a help text continues at that same column.
    EXPECT_EQ(read.out,
              "usage: extimg test IN [--all] --quality Q\n"
              "\n"
              "Does the test.\n"
              "  --all         every one\n"
              "  --quality Q   1 smallest to 100 best;\n"
              "                lossless at 100\n"
              "  --            ends the options (for names that start with '-')\n"
              "  -h, --help    prints this help\n");
    EXPECT_TRUE(read.err.empty());
}

TEST(CliOutput, ErrorLinesStandOnTheirOwnBesideTheProgressBar) {
    // Standard error into a file for the test's length.
    std::fflush(stderr);
    FILE *captured = std::tmpfile();
    // Keeps a second descriptor for the real standard error, so it can be put back after dup2
    // replaces it.
    const int saved = dup(fileno(stderr));
    dup2(fileno(captured), fileno(stderr));
    {
        ProgressBar bar(4, true);
        bar.step();
        ErrorReport report("test");
        // Returns 1 for a trouble with one file, while the usage error below returns 2, the status
        // a bad command line ends with.
        EXPECT_EQ(report.fileError("a.jpg", "cannot be read: %d", 7), 1);
        EXPECT_EQ(report.usageError("bad"), 2);  // no synopsis given
        bar.step();
    }
    // Text still buffered has to reach the temporary file before the descriptor is switched back,
    // or it would go to the real standard error.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    const std::string text = contents(captured);
    std::fclose(captured);
    // Wipes a line: return to its start, cover it with spaces, and return again so that the next
    // text starts at the left edge.
    const std::string blank = "\r" + std::string(84, ' ') + "\r";
    // One step of 4 fills 10 of the 40 cells and two fill 20. The first error wipes the bar; the
    // second needs no wiping as the bar is not drawn again until the next step. The final wipe
    // belongs to the end of the block, where the bar is destroyed.
    EXPECT_EQ(text, "\r[##########                              ] 1/4" + blank +
                        "extimg test: a.jpg: cannot be read: 7\n"
                        "extimg test: bad\n"
                        "\r[####################                    ] 2/4" +
                        blank);
}

}  // namespace
