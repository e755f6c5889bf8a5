#include "tag_time.h"

#include <cstring>
#include <ctime>

#include "win_kernel.h"

namespace tagtime {

namespace {

// The six fields of a date text, each as the string it was taken from.
struct DateFields {
    CStringT year, month, day, hour, minute, second;
};

// Takes the fields from a text whose spaces are already colons. False when
// a colon the form needs is missing. A field is the two characters after
// its colon (fewer at the end); the year is the first four characters and
// the second the last two, wherever the colons stand.
bool takeFields(const CStringT &text, DateFields *fields) {
    fields->year = text.Left(4);
    CStringT *const middle[] = {&fields->month, &fields->day, &fields->hour, &fields->minute};
    int colon = text.Find(u':', 1);
    if (colon < 0) return false;
    for (CStringT *field : middle) {
        *field = text.Mid(colon + 1, 2);
        colon = text.Find(u':', colon + 1);
        if (colon < 0) return false;
    }
    fields->second = text.Right(2);
    return true;
}

bool isUnsetDate(const DateFields &fields) {
    static const WCHAR kNoYear[] = {u'0', u'0', u'0', u'0', 0};
    static const WCHAR kNoUnit[] = {u'0', u'0', 0};
    return fields.year == kNoYear || fields.month == kNoUnit || fields.day == kNoUnit;
}

}  // namespace

bool commentText(const char *block, size_t blockSize, WCHAR (&working)[kWorkingUnits]) {
    working[0] = 0;
    if (!block) return false;
    const size_t textBytes = strnlen(block, blockSize);
    if (textBytes == 0 || textBytes > size_t(INT32_MAX)) return false;
    const int units =
        MultiByteToWideChar(CP_ACP, 0, block, int(textBytes), working, kWorkingUnits - 1);
    if (units <= 0) return false;
    working[units] = 0;
    return true;
}

CTime momentOfText(const WCHAR *working) {
    CStringT text(working);
    text.Trim();
    text.Replace(u' ', u':');
    if (text.IsEmpty() || text.GetAt(0) == u':') return CTime(0);
    DateFields fields;
    if (!takeFields(text, &fields) || isUnsetDate(fields)) return CTime(0);

    struct tm moment {};
    moment.tm_sec = _wtoi(fields.second);
    moment.tm_min = _wtoi(fields.minute);
    moment.tm_hour = _wtoi(fields.hour);
    moment.tm_mday = _wtoi(fields.day);
    moment.tm_mon = _wtoi(fields.month) - 1;
    moment.tm_year = _wtoi(fields.year) - 1900;
    moment.tm_isdst = -1;  // the time zone's rules decide
    const __time64_t time = _mktime64(&moment);
    if (time == -1) AfxThrowInvalidArgException();
    return CTime(time);
}

}  // namespace tagtime
