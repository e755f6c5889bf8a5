// _mktime64: local broken-down time to seconds since 1970.
#include <cerrno>
#include <ctime>

#include "win_kernel.h"

namespace {

// The latest moment the conversion represents: 3000-12-31 23:59:59 UTC.
constexpr __time64_t kLatestTime = 32535215999LL;

}  // namespace

// Normalises out-of-range fields (month 13, day 32, hour 24 carry into the
// next unit) in the process's time zone (TZ), writes the normalised fields
// back and returns the moment; -1, with the fields untouched, for a moment
// before 1970-01-01 00:00:00 UTC or after the latest one.
__time64_t _mktime64(struct tm *time) {
    if (!time) {
        errno = EINVAL;
        return -1;
    }
    struct tm normalised = *time;
    static_assert(sizeof(time_t) >= sizeof(__time64_t), "time_t holds 64-bit times");
    const time_t result = mktime(&normalised);
    // mktime's own failure is -1 too, which is before 1970 as well.
    if (result < 0 || result > kLatestTime) {
        errno = EINVAL;
        return -1;
    }
    *time = normalised;
    return __time64_t(result);
}
