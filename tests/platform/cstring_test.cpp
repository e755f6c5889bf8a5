// The wide string class on tables of cases.
#include <gtest/gtest.h>

#include "platform_fixtures.h"

using namespace platformtest;

namespace {

// The length comes from GetLength and not from the terminator, so a wrong stored length or an
// embedded null shows up in the comparison.
std::u16string text(const CStringT &s) {
    return std::u16string(reinterpret_cast<const char16_t *>(s.GetString()), size_t(s.GetLength()));
}

TEST(CString, FindAndExtract) {
    // Twenty-one units: the backslashes are at 2 and 9, "Holiday" starts at 10 and the dot is at
    // 17.
    const CString s(w(u"D:\\Movies\\Holiday.3gp"));
    // A negative start counts as 0 and a start past the end finds nothing. An empty pattern
    // matches at the start position itself, up to and including the length: 21 is found, 22 is
    // not.
    struct FindCase {
        int got, want;
    } finds[] = {
        {s.Find(WCHAR('.')), 17},
        {s.Find(WCHAR('o')), 4},
        {s.Find(WCHAR('o'), 5), 11},
        {s.Find(WCHAR('z')), -1},
        {s.Find(WCHAR('D'), 99), -1},
        {s.Find(WCHAR('D'), -3), 0},
        {s.Find(w(u"ov")), 4},
        {s.Find(w(u"ov"), 5), -1},
        {s.Find(w(u"")), 0},
        {s.Find(w(u""), 21), 21},
        {s.Find(w(u""), 22), -1},
        {s.Find(nullptr), -1},
        {s.Find(w(u"3gpx")), -1},
        {s.ReverseFind(WCHAR('\\')), 9},
        {s.ReverseFind(WCHAR('q')), -1},
        {CString().Find(WCHAR('a')), -1},
    };
    for (size_t i = 0; i < std::size(finds); ++i) EXPECT_EQ(finds[i].got, finds[i].want) << i;

    // Counts and positions are clamped, not refused. In Mid(-2, 4) the start becomes 0 and the
    // count stays 4, giving "D:\M". Mid(3, 0x7FFFFFFF) would overflow if start and count were
    // simply added; it returns the 18 units that remain.
    struct PartCase {
        CString got;
        const char16_t *want;
    } parts[] = {
        {s.Left(2), u"D:"},
        {s.Left(0), u""},
        {s.Left(-1), u""},
        {s.Left(99), u"D:\\Movies\\Holiday.3gp"},
        {s.Right(3), u"3gp"},
        {s.Right(-2), u""},
        {s.Right(99), u"D:\\Movies\\Holiday.3gp"},
        {s.Mid(10), u"Holiday.3gp"},
        {s.Mid(-5), u"D:\\Movies\\Holiday.3gp"},
        {s.Mid(21), u""},
        {s.Mid(30), u""},
        {s.Mid(10, 7), u"Holiday"},
        {s.Mid(18, 99), u"3gp"},
        {s.Mid(-2, 4), u"D:\\M"},
        {s.Mid(3, -1), u""},
        {s.Mid(3, 0x7FFFFFFF), u"Movies\\Holiday.3gp"},
    };
    for (size_t i = 0; i < std::size(parts); ++i) EXPECT_EQ(text(parts[i].got), parts[i].want) << i;
}

TEST(CString, EditingMembers) {
    // Lambdas without captures convert to the plain function pointer. Their return type is spelled
    // out because a deduced one would drop the reference and return a copy, and the identity check
    // below needs the edited object.
    struct Case {
        const char16_t *before;
        CString &(*edit)(CString &);
        const char16_t *after;
    } cases[] = {
        {u"  2008:01:15 12:30:45 \t", [](CString &s) -> CString & { return s.Trim(); },
         u"2008:01:15 12:30:45"},
        {u" \u3000x ", [](CString &s) -> CString & { return s.TrimLeft(); }, u"x "},
        {u" x \u00A0", [](CString &s) -> CString & { return s.TrimRight(); }, u" x"},
        {u"   ", [](CString &s) -> CString & { return s.Trim(); }, u""},
        {u"Photo.JPG \u00C9t\u00E9 \u0178\u00FF \u0130",
         [](CString &s) -> CString & { return s.MakeLower(); },
         u"photo.jpg \u00E9t\u00E9 \u00FF\u00FF \u0130"},
        {u"wbmp \u00E9\u00FE\u00F7\u00DF \u0101 \u03C9 \u0436",
         [](CString &s) -> CString & { return s.MakeUpper(); },
         u"WBMP \u00C9\u00DE\u00F7\u00DF \u0100 \u03A9 \u0416"},
    };
    // Trimming covers the ideographic space U+3000 and the no-break space U+00A0 too. Case mapping
    // goes unit by unit and leaves some letters alone: U+00DF has no single capital here, and
    // U+0130 stays when lowered.
    for (const Case &c : cases) {
        CString s(w(c.before));
        EXPECT_EQ(&c.edit(s), &s);
        EXPECT_EQ(text(s), c.after);
    }

    CString date(w(u"2008:01:15 12:30:45"));
    EXPECT_EQ(date.Replace(WCHAR(' '), WCHAR(':')), 1);
    EXPECT_EQ(text(date), u"2008:01:15:12:30:45");
    EXPECT_EQ(date.Replace(WCHAR('#'), WCHAR(':')), 0);
    CString path(w(u"a.bmp.bmp"));
    // The replacement is longer than the match, so the text grows from 9 to 11 units.
    EXPECT_EQ(path.Replace(w(u".bmp"), w(u".jpeg")), 2);
    EXPECT_EQ(text(path), u"a.jpeg.jpeg");
    // A null replacement counts as empty text and so deletes each match.
    EXPECT_EQ(path.Replace(w(u"jpeg"), nullptr), 2);
    EXPECT_EQ(text(path), u"a..");
    // An empty pattern would match at every position, so it replaces nothing.
    EXPECT_EQ(path.Replace(w(u""), w(u"x")), 0);
    CString aaa(w(u"aaaa"));
    EXPECT_EQ(aaa.Replace(w(u"aa"), w(u"a")), 2);  // left to right, no overlap
    EXPECT_EQ(text(aaa), u"aa");

    CString s(w(u"abc"));
    s.SetAt(1, 'X');
    EXPECT_EQ(text(s), u"aXc");
    EXPECT_EQ(s.GetAt(3), 0);  // the terminator
    EXPECT_EQ(s[2], 'c');
    // The terminator at index 3 can be read but not written: overwriting it would leave the text
    // without an end. The valid range for SetAt is 0 to length - 1.
    for (int bad : {-1, 3}) {
        try {
            s.SetAt(bad, 'y');
            ADD_FAILURE() << "SetAt(" << bad << ") did not throw";
        } catch (COleException *e) {
            EXPECT_EQ(e->m_sc, E_INVALIDARG);
            e->Delete();
        }
    }
}

TEST(CString, ComparingAndJoining) {
    const CString a(w(u"Photo.JPG"));
    EXPECT_EQ(a.Compare(w(u"Photo.JPG")), 0);
    // Compare goes by code unit, and 'P' (0x50) comes before 'p' (0x70). A text that merely
    // continues the other is the greater one, and null ranks below this text.
    EXPECT_LT(a.Compare(w(u"photo.jpg")), 0);
    EXPECT_GT(a.Compare(w(u"Photo")), 0);
    EXPECT_GT(a.Compare(nullptr), 0);
    EXPECT_EQ(a.CompareNoCase(w(u"pHOTO.jpg")), 0);
    EXPECT_LT(a.CompareNoCase(w(u"photo.jpgx")), 0);
    EXPECT_EQ(CString(w(u"\u00C9T\u00C9")).CompareNoCase(w(u"\u00E9t\u00E9")), 0);
    EXPECT_TRUE(a == w(u"Photo.JPG"));
    EXPECT_TRUE(a != CString(w(u"Photo.JPg")));
    EXPECT_TRUE(CString(w(u"a")) < CString(w(u"b")));

    CString joined = CString(w(u"Temp")) + w(u"\\") + CString(w(u"Holiday")) + WCHAR('.');
    joined += w(u"bmp");
    joined += CString(w(u"!"));
    joined += WCHAR('?');
    EXPECT_EQ(text(joined), u"Temp\\Holiday.bmp!?");
    EXPECT_EQ(text(w(u">") + joined.Left(4)), u">Temp");
    // Growing may move the buffer that is also the source, so the old text must stay readable
    // until it has been copied.
    joined += joined;  // itself
    EXPECT_EQ(text(joined), u"Temp\\Holiday.bmp!?Temp\\Holiday.bmp!?");
    // The source lies inside the string's own buffer, five units in, past "Temp\". Freeing or
    // overwriting that buffer before the copy would lose the text.
    joined = joined.GetString() + 5;  // a pointer into itself
    EXPECT_EQ(text(joined), u"Holiday.bmp!?Temp\\Holiday.bmp!?");

    EXPECT_EQ(text(CString(WCHAR('-'), 3)), u"---");
    EXPECT_EQ(text(CString(WCHAR('-'), -3)), u"");
    EXPECT_EQ(text(CString(w(u"abcdef"), 3)), u"abc");
    EXPECT_EQ(text(CString(nullptr, 3)), u"");
    // The cast picks the wide constructor; a bare nullptr would fit the narrow one used below as
    // well.
    EXPECT_EQ(text(CString(static_cast<const WCHAR *>(nullptr))), u"");
    // Narrow text is read as UTF-8: the bytes C3 A9 become the single unit U+00E9.
    EXPECT_EQ(text(CString("\xC3\xA9t\xC3\xA9")), u"\u00E9t\u00E9");
    CString moved(w(u"moved"));
    CString target(std::move(moved));
    EXPECT_EQ(text(target), u"moved");
    EXPECT_TRUE(moved.IsEmpty());  // NOLINT: a moved-from string reads as empty
    EXPECT_EQ(moved.GetString()[0], 0);
    // A moved-from string must stay usable, not just readable, so appending to it starts a new
    // text.
    moved += w(u"again");
    EXPECT_EQ(text(moved), u"again");
    target.Empty();
    EXPECT_TRUE(target.IsEmpty());
}

TEST(CString, Buffers) {
    CString s(w(u"abc"));
    // The argument is the least room wanted, in units without the terminator; the existing text is
    // kept.
    WCHAR *buffer = s.GetBuffer(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 'a');
    const char16_t more[] = u"abcdefghij";
    std::copy(more, more + 10, buffer);  // all ten units, no terminator
    // With no length given, the new length is found by looking for a terminator. The ten units
    // fill all the room asked for, so the search must also end there.
    s.ReleaseBuffer();
    EXPECT_EQ(text(s), u"abcdefghij");

    // The room asked for is less than the ten units held, and index 2 is cut by hand to "ab".
    buffer = s.GetBuffer(4);  // never shorter than the text
    buffer[2] = 0;
    s.ReleaseBuffer();  // length from the terminator
    EXPECT_EQ(text(s), u"ab");
    buffer = s.GetBuffer(8);
    buffer[2] = 'X';
    // Writing 'X' at index 2 replaced the terminator, so the length is passed explicitly rather
    // than searched for.
    s.ReleaseBuffer(3);
    EXPECT_EQ(text(s), u"abX");
    s.GetBuffer();
    s.ReleaseBuffer(100);  // clamped to the room there is
    EXPECT_EQ(s.GetLength(), 3);
    s.GetBuffer(0);
    s.ReleaseBuffer(0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, RunningOutOfMemoryThrowsTheMemoryException) {
    CString s(w(u"x"));
    bool thrown = false;
    try {
        // That many two-byte units come to about 4 GiB, and adding one for the terminator already
        // overflows an int. The failure must arrive as CMemoryException, before the old buffer is
        // given up.
        s.GetBuffer(0x7FFFFFFF);
    } catch (CMemoryException *e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(text(s), u"x");  // unchanged
}

}  // namespace
