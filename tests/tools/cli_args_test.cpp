// The command-line reading every extimg command shares: numbers, sizes and
// the loop over switches and file names.
#include "cli_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CliArgs, NumbersAreDigitsWithinTheirRange) {
    // Both ends of a range belong to it, as 0 and 255 show. Text with anything besides the number
    // is refused as a whole, rather than read up to the first odd character.
    const struct {
        const char *text;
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
        // Lies outside the range of every case, so a value written by a failing call cannot go
        // unnoticed.
        long value = -12345;
        EXPECT_EQ(parseNumber(c.text, c.low, c.high, &value), c.good) << '"' << c.text << '"';
        EXPECT_EQ(value, c.good ? c.want : -12345) << '"' << c.text << '"';
    }
    long value = 0;
    // A missing argument is refused like a bad one, so callers need not test for null first.
    EXPECT_FALSE(parseNumber(nullptr, 0, 9, &value));
}

TEST(CliArgs, SizesAreTwoNumbersAroundAnX) {
    // The limit holds for each side and is itself allowed: 4096 passes and 4097 fails. Zero and
    // negative sides are refused.
    const struct {
        const char *text;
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
        // What the outputs hold after a refusal is left open here, unlike with parseNumber.
        if (c.good) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

// The arguments as argv, with the command's name first.
struct Line {
    std::vector<std::string> words;
    // Points into words, so a Line must not be copied: the copy's pointers would still lead to the
    // first one's strings.
    std::vector<char *> argv;
    explicit Line(std::vector<std::string> args) : words(std::move(args)) {
        // Has to come before the pointers are taken, since inserting at the front moves the
        // strings.
        words.insert(words.begin(), "test");
        for (std::string &word : words) argv.push_back(word.data());
    }
    int argc() const { return int(argv.size()); }
};

int helpShown = 0;
// Stands in for a command's help text and ignores the stream, so calls are counted but nothing is
// printed.
void countHelp(FILE *) { ++helpShown; }

TEST(CliArgs, FileArgumentsTakeSwitchesHelpAndTheEndOfOptions) {
    // Names read before the loop stops are still delivered, as the case of a.jpg followed by -h
    // shows. Status 0 follows a request for help and 2 an unknown switch; whichever comes first
    // decides.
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
        // Named so that it outlives files, which holds bare pointers rather than copies of the
        // names.
        Line line(c.args);
        std::vector<const char *> files;
        bool flag = false;
        int exitStatus = -1;
        helpShown = 0;
        const bool goesOn = readFileArguments("test", line.argc(), line.argv.data(),
                                              {{"--flag", &flag}}, countHelp, &files, &exitStatus);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(goesOn, c.goesOn) << label;
        EXPECT_EQ(std::vector<std::string>(files.begin(), files.end()), c.files) << label;
        EXPECT_EQ(flag, c.flag) << label;
        // The status counts only when the command is to end, so it is not compared when reading
        // goes on.
        if (!goesOn) {
            EXPECT_EQ(exitStatus, c.exitStatus) << label;
            EXPECT_EQ(helpShown, 1) << label;  // on stdout after --help, on stderr after an error
        }
    }
}

}  // namespace
