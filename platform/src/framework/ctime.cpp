// The framework's time value: seconds since 1970, shown in local time.
#include <ctime>

#include "afx_framework.h"
#include "win_kernel.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = dst;
    const __time64_t time = _mktime64(&fields);
    if (time == -1) AfxThrowInvalidArgException();
    time_ = time;
}

namespace {

// The local fields of a time; all zero when the time cannot be shown.
struct tm localFields(__time64_t time) {
    struct tm fields {};
    const time_t value = time_t(time);
    if (!localtime_r(&value, &fields)) fields = tm{};
    return fields;
}

}  // namespace

int CTime::GetYear() const { return localFields(time_).tm_year + 1900; }
int CTime::GetMonth() const { return localFields(time_).tm_mon + 1; }
int CTime::GetDay() const { return localFields(time_).tm_mday; }
int CTime::GetHour() const { return localFields(time_).tm_hour; }
int CTime::GetMinute() const { return localFields(time_).tm_min; }
int CTime::GetSecond() const { return localFields(time_).tm_sec; }
