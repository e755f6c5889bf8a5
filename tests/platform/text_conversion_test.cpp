// UTF-8 <-> UTF-16: well-formed text round-trips, ill-formed text fails.
#include <gtest/gtest.h>

#include "platform_fixtures.h"

using namespace platformtest;

namespace {

// Checks the conversions between UTF-8 and UTF-16 at three levels: the two conversion functions,
// the Windows-style code page calls, and the string classes built from UTF-8 text. Well-formed
// pairs have to convert both ways without change. Ill-formed input has to fail as a whole, leaving
// an empty result and no partly converted text. The code page tests also pin down the counting
// rules for terminators, size queries and short buffers.
struct Pair {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

// The entries sit on the borders between encoded lengths; a code point above U+FFFF takes four
// bytes and two UTF-16 units. The last pair is built with explicit lengths, since a plain literal
// would end at its zero.
const Pair kWellFormed[] = {
    {"empty", "", u""},
    {"ASCII", "photo.jpg", u"photo.jpg"},
    {"Latin-1", "caf\xC3\xA9", u"caf\u00E9"},
    {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
    {"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF"},
    {"non-BMP", "\xF0\x9F\x93\xB7 x", u"\U0001F4F7 x"},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(TextConversion, WellFormedTextRoundTrips) {
    for (const Pair &p : kWellFormed) {
        SCOPED_TRACE(p.name);
        std::vector<WCHAR> units;
        ASSERT_TRUE(Utf8ToUtf16(p.utf8.data(), p.utf8.size(), units));
        EXPECT_EQ(std::u16string(units.begin(), units.end()), p.utf16);
        std::string back;
        ASSERT_TRUE(
            Utf16ToUtf8(reinterpret_cast<const WCHAR *>(p.utf16.data()), p.utf16.size(), back));
        EXPECT_EQ(back, p.utf8);
    }
}

TEST(TextConversion, IllFormedUtf8Fails) {
    const char *bad[] = {
        "\x80",              // a continuation byte alone
        "\xC3",              // cut short
        "\xE6\x97",          // cut short
        "\xC0\xAF",          // overlong '/'
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong, three bytes
        "\xF0\x80\x80\xAF",  // overlong, four bytes
        "\xED\xA0\x80",      // a high surrogate encoded
        "\xED\xBF\xBF",      // a low surrogate encoded
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "ok\xC3(",  // a bad continuation after good text
    };
    for (const char *text : bad) {
        // Starts with content, so the check below shows that a failure clears old output.
        std::vector<WCHAR> units{1, 2, 3};
        EXPECT_FALSE(Utf8ToUtf16(text, std::strlen(text), units)) << text;
        EXPECT_TRUE(units.empty());
        WCHAR buffer[16];
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, 16), 0);
        // A size query has to refuse the text too, or a caller would allocate for a conversion
        // that can't succeed.
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 0);
        EXPECT_FALSE(WideString(text).ok());
        EXPECT_TRUE(CStringT(text).IsEmpty());
    }
}

TEST(TextConversion, IllFormedUtf16Fails) {
    // Lone surrogates at the start, at the end and before a letter, a pair in the wrong order, and
    // a high surrogate in front of a proper pair, which must not hide it.
    const std::u16string bad[] = {
        u"\xD800", u"a\xD83D", u"\xDC00", u"\xDC00\xD800", u"x\xD83Dy", u"\xD83D\xD83D\xDCF7",
    };
    for (const std::u16string &text : bad) {
        std::string out = "stale";
        EXPECT_FALSE(Utf16ToUtf8(reinterpret_cast<const WCHAR *>(text.c_str()), out));
        EXPECT_TRUE(out.empty());
        char buffer[16];
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR *>(text.c_str()), -1,
                                      buffer, 16, nullptr, nullptr),
                  0);
    }
    std::string out;
    EXPECT_FALSE(Utf16ToUtf8(nullptr, out));
}

TEST(TextConversion, CodePageCallsCountAndRefuseLikeThePlatform) {
    const char *text = "d\xC3\xA9j\xC3\xA0";  // 4 characters in 6 bytes
    // -1: zero-terminated, the terminator counted; 0 units: a size query.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 5);
    // With an explicit length no terminator is counted: the 3 bytes are d and the two of é, so 2
    // units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 3, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 2, nullptr, 0), 0);  // cuts the é
    WCHAR units[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, units, 4), 0);  // too small
    EXPECT_EQ(units[0], 9);                                            // nothing written
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, units, 6), 5);
    // Five units are written, terminator included; the sixth keeps its 9, which shows that nothing
    // is written past the result.
    EXPECT_EQ(std::u16string(units, units + 6), std::u16string(u"d\u00E9j\u00E0\0\x9", 6));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, text, -1, units, 6), 0);  // no other code page
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, units, 6), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, units, 6), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -2, units, 6), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 6), 0);

    const WCHAR *wideText = w(u"\U0001F4F7!");
    // Four bytes for the code point, one for the exclamation mark and one for the terminator. The
    // buffer of 5 below is thus one byte short.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wideText, -1, nullptr, 0, nullptr, nullptr), 6);
    char bytes[6];
    // Starts as TRUE, so the FALSE checked below has to come from the call.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wideText, -1, bytes, 5, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wideText, -1, bytes, 6, nullptr, &usedDefault), 6);
    EXPECT_STREQ(bytes, "\xF0\x9F\x93\xB7!");
    EXPECT_FALSE(usedDefault);
}

TEST(TextConversion, WideStringForClients) {
    WideString path("/tmp/\xC3\xA9t\xC3\xA9.png");
    ASSERT_TRUE(path.ok());
    // Counts UTF-16 units without the terminator: 5 + 3 + 4 = 12, although the UTF-8 text has 14
    // bytes.
    EXPECT_EQ(path.length(), 12u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(path.get())),
              u"/tmp/\u00E9t\u00E9.png");
    WideString bad(nullptr);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.length(), 0u);
    // Even after a failure get() points to a terminated empty string, so it can be read without a
    // null check.
    EXPECT_EQ(bad.get()[0], 0);
}

}  // namespace
