// _wtoi, _mktime64 and CTime.
#include <gtest/gtest.h>

#include <climits>

#include "platform_fixtures.h"

using namespace platformtest;

namespace {

TEST(Crt, WtoiReadsLeadingDigits) {
    struct Case {
        const char16_t *text;
        int value;
    } cases[] = {
        {u"08", 8},
        {u"1:", 1},
        {u":3", 0},
        {u"  -12x", -12},
        {u"\t\n+7", 7},
        {u"", 0},
        {u"-", 0},
        {u"- 5", 0},
        {u"2008", 2008},
        {u"0000", 0},
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-99999999999999999999", INT_MIN},
        {u"99999999999999999999", INT_MAX},
        {u"\u0661", 0},  // digits of other scripts are not decimal digits here
    };
    // Leading white space and one sign are accepted, then digits up to the first other character,
    // so "1:" gives 1 and "- 5" gives 0. Values outside int stop at its limits instead of
    // wrapping.
    for (const Case &c : cases) EXPECT_EQ(_wtoi(w(c.text)), c.value);
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(wcslen16(w(u"abc")), 3u);
    EXPECT_EQ(wcslen16(nullptr), 0u);
}

// Takes the calendar year and a month counted from 1, while struct tm counts years from 1900 and
// months from 0. Values are not checked, so month 13 becomes tm_mon 12 and reaches the code under
// test. A tm_isdst of -1 leaves daylight saving for the conversion to work out.
struct tm fields(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

TEST(Crt, Mktime64NormalisesOutOfRangeFields) {
    // The expected date is what the fields must read after the call: day 32 of January carries
    // into 1 February, and month 0 borrows from the year and gives December 2007.
    struct Case {
        const char *name;
        struct tm in;
        int year, month, day, hour;
        __time64_t utc;  // the moment, in a zone at UTC
    } cases[] = {
        {"plain", fields(2008, 1, 15, 12, 30, 45), 2008, 1, 15, 12, 1200400245},
        {"month 13", fields(2008, 13, 1, 0, 0, 0), 2009, 1, 1, 0, 1230768000},
        {"day 32", fields(2008, 1, 32, 0, 0, 0), 2008, 2, 1, 0, 1201824000},
        {"hour 24", fields(2008, 1, 15, 24, 0, 0), 2008, 1, 16, 0, 1200441600},
        {"month 0", fields(2008, 0, 10, 0, 0, 0), 2007, 12, 10, 0, 1197244800},
    };
    ScopedEnv tz("TZ", "UTC0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // _mktime64 writes the normalised fields back, so each case works on a copy.
        struct tm t = c.in;
        EXPECT_EQ(_mktime64(&t), c.utc);
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon + 1, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
    }
}

TEST(Crt, Mktime64RefusesMomentsBefore1970AndAfterItsRange) {
    // One hour east of UTC: local midnight of 1970-01-01 is an hour too early.
    ScopedEnv tz("TZ", "EAST-1");
    struct tm midnight = fields(1970, 1, 1, 0, 0, 0);
    // A refused call must not normalise its argument, so the fields are compared with this copy.
    const struct tm untouched = midnight;
    EXPECT_EQ(_mktime64(&midnight), -1);
    EXPECT_EQ(midnight.tm_mday, untouched.tm_mday);
    EXPECT_EQ(midnight.tm_hour, untouched.tm_hour);
    // 01:00 one hour east of UTC is the epoch itself: 0 is a valid result, distinct from the
    // failure value -1.
    struct tm first = fields(1970, 1, 1, 1, 0, 0);
    EXPECT_EQ(_mktime64(&first), 0);
    struct tm lastBefore = fields(1969, 12, 31, 23, 59, 59);
    EXPECT_EQ(_mktime64(&lastBefore), -1);
    // This is 3001-01-01 00:00:00 UTC, one second past the last accepted moment, which follows
    // below.
    struct tm farFuture = fields(3001, 1, 1, 1, 0, 0);
    EXPECT_EQ(_mktime64(&farFuture), -1);
    struct tm lastOne = fields(3001, 1, 1, 0, 59, 59);  // 3000-12-31 23:59:59 UTC
    EXPECT_EQ(_mktime64(&lastOne), 32535215999LL);
    struct tm year208 = fields(208, 1, 1, 0, 0, 0);
    EXPECT_EQ(_mktime64(&year208), -1);
    EXPECT_EQ(_mktime64(nullptr), -1);

    // West of UTC the same local midnight is after the epoch.
    ScopedEnv west("TZ", "WEST+2");
    struct tm westMidnight = fields(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(_mktime64(&westMidnight), 7200);
}

TEST(CTime, FieldsConvertInLocalTimeOrThrow) {
    ScopedEnv tz("TZ", "EAST-1");
    const CTime moment(2008, 1, 15, 24, 0, 0);  // hour 24: midnight of the 16th
    // One hour less than the 1200441600 that the same fields give at UTC.
    EXPECT_EQ(moment.GetTime(), 1200438000);
    EXPECT_EQ(moment.GetYear(), 2008);
    EXPECT_EQ(moment.GetMonth(), 1);
    EXPECT_EQ(moment.GetDay(), 16);
    EXPECT_EQ(moment.GetHour(), 0);
    EXPECT_EQ(moment.GetMinute(), 0);
    EXPECT_EQ(moment.GetSecond(), 0);
    EXPECT_EQ(CTime(2008, 13, 1, 0, 0, 0).GetYear(), 2009);

    // Without the flag the test would pass when nothing is thrown, since the checks in the handler
    // would then not run.
    bool thrown = false;
    try {
        CTime(1969, 12, 31, 23, 59, 59);
    } catch (COleException *e) {
        thrown = true;
        EXPECT_EQ(e->m_sc, E_INVALIDARG);
        // MFC exceptions are thrown as pointers, and the handler that ends one has to release it
        // with Delete.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(CTime().GetTime(), 0);
}

}  // namespace
