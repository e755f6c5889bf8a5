// Wide-character run-time helpers.
#include <climits>

#include "win_kernel.h"

size_t wcslen16(const WCHAR *text) {
    if (!text) return 0;
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Leading white space, an optional sign, then decimal digits up to the
// first other character. A value beyond the int range saturates at INT_MAX
// or INT_MIN, as the platform's run-time library does.
int _wtoi(const WCHAR *text) {
    if (!text) return 0;
    const WCHAR *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : int(-value);
    return value > INT_MAX ? INT_MAX : int(value);
}
