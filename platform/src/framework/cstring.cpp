// The framework's wide string. The characters live in a vector that ends
// in a zero unit; a moved-from string holds an empty vector and reads as "".
// Running out of memory throws the framework's memory exception.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "afx_framework.h"
#include "text/case_mapping.h"
#include "win_kernel.h"

using platform_internal::isSpaceUnit;
using platform_internal::toLowerUnit;
using platform_internal::toUpperUnit;

namespace {

// Stands in for the text when the vector is empty, so GetString and the comparisons have a
// terminated string to point at without allocating.
const WCHAR kEmpty[1] = {0};

// Lengths are ints in the interface; longer strings count as out of memory.
constexpr size_t kMaxLength = size_t(INT_MAX) - 1;

// The length leaves out the terminator; an empty vector has none to subtract, and size() - 1 would
// wrap round to a huge value.
size_t lengthOf(const std::vector<WCHAR> &units) { return units.empty() ? 0 : units.size() - 1; }

// Runs an action that may allocate and turns both ways a vector refuses to grow, no memory and a
// size beyond its maximum, into the framework's memory exception.
template <class Action>
void guarded(Action action) {
    try {
        action();
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    } catch (const std::length_error &) {
        AfxThrowMemoryException();
    }
}

// Builds the new text completely before swapping it in, so a failed allocation leaves units as
// they were and text may point into units itself. The zero fill of length + 1 units supplies the
// terminator. A null text is accepted with length 0, because the copy is then skipped.
void assignUnits(std::vector<WCHAR> &units, const WCHAR *text, size_t length) {
    if (length > kMaxLength) AfxThrowMemoryException();
    guarded([&] {
        std::vector<WCHAR> fresh(length + 1, 0);
        if (length) std::memcpy(fresh.data(), text, length * sizeof(WCHAR));
        units.swap(fresh);
    });
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Clamps a position or count to [0, limit].
size_t clampTo(long long value, size_t limit) {
    // The sign is tested before the cast, since a negative value would become a huge size_t. With
    // limit 5, -3 gives 0 and 9 gives 5.
    if (value < 0) return 0;
    return size_t(value) > limit ? limit : size_t(value);
}

}  // namespace

CStringT::CStringT() { assignUnits(units_, nullptr, 0); }

CStringT::CStringT(const WCHAR *text) { assignUnits(units_, text, wcslen16(text)); }

CStringT::CStringT(const WCHAR *text, int length) {
    assignUnits(units_, text, text && length > 0 ? size_t(length) : 0);
}

// A null pointer or ill-formed UTF-8 gives an empty string rather than an error; only running out
// of memory throws. The converted units carry no terminator, so assignUnits adds it.
CStringT::CStringT(const char *utf8) {
    std::vector<WCHAR> converted;
    bool ok = false;
    guarded([&] { ok = utf8 && Utf8ToUtf16(utf8, std::strlen(utf8), converted); });
    if (!ok) converted.clear();
    assignUnits(units_, converted.data(), converted.size());
}

CStringT::CStringT(WCHAR ch, int repeat) {
    const size_t count = repeat > 0 ? size_t(repeat) : 0;
    assignUnits(units_, nullptr, 0);
    if (count > kMaxLength) AfxThrowMemoryException();
    // Fills one unit more than asked and then turns the last into the terminator: 'x' repeated 3
    // times is stored as four units, the fourth overwritten with zero.
    guarded([&] { units_.assign(count + 1, ch); });
    units_[count] = 0;
}

CStringT::CStringT(const CStringT &other) {
    // Copies by length instead of up to the first zero, so zero units inside the text survive.
    assignUnits(units_, other.GetString(), size_t(other.GetLength()));
}

CStringT::CStringT(CStringT &&other) noexcept : units_(std::move(other.units_)) {}

CStringT::~CStringT() = default;

CStringT &CStringT::operator=(const CStringT &other) {
    if (this != &other) assignUnits(units_, other.GetString(), size_t(other.GetLength()));
    return *this;
}

CStringT &CStringT::operator=(CStringT &&other) noexcept {
    if (this != &other) {
        units_ = std::move(other.units_);
        // The standard does not promise that a vector is empty after a move assignment, so it is
        // cleared here to reach the moved-from state. Without the self test above, this would wipe
        // the string's own text.
        other.units_.clear();
    }
    return *this;
}

CStringT &CStringT::operator=(const WCHAR *text) {
    // assignUnits copies before it replaces, so text may point into this string.
    assignUnits(units_, text, wcslen16(text));
    return *this;
}

int CStringT::GetLength() const { return int(lengthOf(units_)); }
bool CStringT::IsEmpty() const { return lengthOf(units_) == 0; }
void CStringT::Empty() { assignUnits(units_, nullptr, 0); }

WCHAR CStringT::GetAt(int index) const {
    // The terminator may be read; anything further is refused.
    if (index < 0 || size_t(index) > lengthOf(units_)) AfxThrowInvalidArgException();
    return GetString()[index];
}

void CStringT::SetAt(int index, WCHAR ch) {
    // Unlike GetAt, the terminator's position is refused here, as overwriting it would leave the
    // text unterminated.
    if (index < 0 || size_t(index) >= lengthOf(units_)) AfxThrowInvalidArgException();
    units_[size_t(index)] = ch;
}

const WCHAR *CStringT::GetString() const { return units_.empty() ? kEmpty : units_.data(); }

int CStringT::Find(WCHAR ch, int start) const {
    const size_t length = lengthOf(units_);
    // A zero unit is reported as not found, even if SetAt has put one inside the text.
    if (ch == 0) return -1;
    const WCHAR *text = GetString();
    for (size_t i = clampTo(start, length); i < length; ++i)
        if (text[i] == ch) return int(i);
    return -1;
}

int CStringT::Find(const WCHAR *sub, int start) const {
    if (!sub) return -1;
    const size_t length = lengthOf(units_);
    // A start beyond the end finds nothing, while a negative one counts as 0. An empty sub matches
    // at the start position itself, which may equal the length.
    if (start > int(length)) return -1;
    const size_t first = clampTo(start, length);
    const size_t subLength = wcslen16(sub);
    if (subLength > length) return -1;
    const WCHAR *text = GetString();
    for (size_t i = first; i + subLength <= length; ++i) {
        if (std::memcmp(text + i, sub, subLength * sizeof(WCHAR)) == 0) return int(i);
    }
    return -1;
}

int CStringT::ReverseFind(WCHAR ch) const {
    if (ch == 0) return -1;
    const WCHAR *text = GetString();
    // The index is unsigned, so it is tested before it is decremented; the body then sees length -
    // 1 down to 0, and an empty string skips the loop.
    for (size_t i = lengthOf(units_); i-- > 0;)
        if (text[i] == ch) return int(i);
    return -1;
}

CStringT CStringT::Left(int count) const {
    return CStringT(GetString(), int(clampTo(count, lengthOf(units_))));
}

CStringT CStringT::Mid(int first) const { return Mid(first, GetLength()); }

CStringT CStringT::Mid(int first, int count) const {
    const size_t length = lengthOf(units_);
    const size_t from = clampTo(first, length);
    // The count is limited to what remains after from, which also keeps first + count from
    // overflowing. For "hello", Mid(3, 10) has from 3 and take 2, giving "lo".
    const size_t take = clampTo(count, length - from);
    return CStringT(GetString() + from, int(take));
}

CStringT CStringT::Right(int count) const {
    const size_t length = lengthOf(units_);
    const size_t take = clampTo(count, length);
    return CStringT(GetString() + (length - take), int(take));
}

// The right end goes first, so that TrimLeft has fewer units to shift down.
CStringT &CStringT::Trim() { return TrimRight().TrimLeft(); }

CStringT &CStringT::TrimLeft() {
    const size_t length = lengthOf(units_);
    size_t first = 0;
    while (first < length && isSpaceUnit(units_[first])) ++first;
    // Erasing from the front moves the terminator down with the rest; a string of spaces alone is
    // left with just its terminator.
    if (first > 0) units_.erase(units_.begin(), units_.begin() + long(first));
    return *this;
}

CStringT &CStringT::TrimRight() {
    size_t length = lengthOf(units_);
    while (length > 0 && isSpaceUnit(units_[length - 1])) --length;
    if (length < lengthOf(units_)) {
        units_.resize(length + 1);
        // The last unit kept was a space until now: "ab" with two trailing spaces shrinks from
        // five units to three, and the third becomes the terminator.
        units_[length] = 0;
    }
    return *this;
}

int CStringT::Replace(WCHAR oldCh, WCHAR newCh) {
    if (oldCh == 0) return 0;
    int count = 0;
    const size_t length = lengthOf(units_);
    for (size_t i = 0; i < length; ++i) {
        if (units_[i] == oldCh) {
            units_[i] = newCh;
            ++count;
        }
    }
    return count;
}

// Replaces from left to right without overlap and does not search the inserted text again: in
// "aaa", replacing "aa" with "b" gives "ba" and returns 1. The result is built apart from units_,
// so both arguments may point into this string, and an exception leaves it unchanged.
int CStringT::Replace(const WCHAR *oldText, const WCHAR *newText) {
    const size_t oldLength = wcslen16(oldText);
    if (oldLength == 0) return 0;
    const size_t newLength = wcslen16(newText);
    const size_t length = lengthOf(units_);
    const WCHAR *text = GetString();
    std::vector<WCHAR> result;
    int count = 0;
    guarded([&] {
        result.reserve(length + 1);
        size_t i = 0;
        while (i < length) {
            if (i + oldLength <= length &&
                std::memcmp(text + i, oldText, oldLength * sizeof(WCHAR)) == 0) {
                result.insert(result.end(), newText, newText + newLength);
                i += oldLength;
                ++count;
            } else {
                result.push_back(text[i++]);
            }
        }
        result.push_back(0);
    });
    if (count == 0) return 0;
    if (result.size() - 1 > kMaxLength) AfxThrowMemoryException();
    units_.swap(result);
    return count;
}

CStringT &CStringT::MakeLower() {
    for (size_t i = 0; i < lengthOf(units_); ++i) units_[i] = toLowerUnit(units_[i]);
    return *this;
}

CStringT &CStringT::MakeUpper() {
    for (size_t i = 0; i < lengthOf(units_); ++i) units_[i] = toUpperUnit(units_[i]);
    return *this;
}

// Orders by the numeric value of the UTF-16 units, not by any language's rules, and stops at the
// first zero unit. Null compares as an empty string. "ab" against "abc" meets 0 against 'c' and
// gives -1.
int CStringT::Compare(const WCHAR *other) const {
    const WCHAR *a = GetString();
    const WCHAR *b = other ? other : kEmpty;
    for (;; ++a, ++b) {
        if (*a != *b) return sign(int(*a) - int(*b));
        if (*a == 0) return 0;
    }
}

int CStringT::CompareNoCase(const WCHAR *other) const {
    const WCHAR *a = GetString();
    const WCHAR *b = other ? other : kEmpty;
    for (;; ++a, ++b) {
        const WCHAR la = toLowerUnit(*a), lb = toLowerUnit(*b);
        if (la != lb) return sign(int(la) - int(lb));
        if (la == 0) return 0;
    }
}

// Makes room for units characters plus the terminator without changing the text. It also gives a
// moved-from string its terminator back, which operator+= relies on when it removes the last unit.
void CStringT::grow(size_t units) {
    if (units > kMaxLength) AfxThrowMemoryException();
    guarded([&] {
        if (units_.empty()) units_.push_back(0);
        units_.reserve(units + 1);
    });
}

CStringT &CStringT::operator+=(const CStringT &other) {
    if (&other == this) {
        const CStringT copy(other);
        return *this += copy.GetString();
    }
    return *this += other.GetString();
}

CStringT &CStringT::operator+=(const WCHAR *text) {
    const size_t extra = wcslen16(text);
    if (extra == 0) return *this;
    const size_t length = lengthOf(units_);
    if (extra > kMaxLength - length) AfxThrowMemoryException();
    // Copy first: text may point into this string.
    std::vector<WCHAR> appended;
    guarded([&] { appended.assign(text, text + extra); });
    grow(length + extra);
    // The terminator comes off, the new units go on and a new terminator follows. Since grow has
    // reserved the space, none of these steps reallocates, so no exception can leave the text
    // unterminated.
    units_.pop_back();
    units_.insert(units_.end(), appended.begin(), appended.end());
    units_.push_back(0);
    return *this;
}

CStringT &CStringT::operator+=(WCHAR ch) {
    const WCHAR text[2] = {ch, 0};
    if (ch == 0) return *this;
    return *this += text;
}

WCHAR *CStringT::GetBuffer() {
    if (units_.empty()) assignUnits(units_, nullptr, 0);
    return units_.data();
}

// Until ReleaseBuffer is called, GetLength reports the whole room: "abc" with minLength 10 has
// length 10, and ReleaseBuffer(-1) brings it back to 3. A later call that reallocates makes the
// returned pointer invalid.
WCHAR *CStringT::GetBuffer(int minLength) {
    const size_t length = lengthOf(units_);
    const size_t wanted = std::max(length, minLength > 0 ? size_t(minLength) : 0);
    grow(wanted);
    // The room beyond the text is zero, so ReleaseBuffer(-1) always finds a
    // terminator the caller did not overwrite.
    units_.resize(wanted + 1, 0);
    return units_.data();
}

void CStringT::ReleaseBuffer(int newLength) {
    if (units_.empty()) assignUnits(units_, nullptr, 0);
    const size_t room = units_.size() - 1;
    size_t length;
    if (newLength < 0) {
        length = 0;
        while (length < room && units_[length] != 0) ++length;
    } else {
        // A length beyond the room is cut to it, so the terminator written below stays inside the
        // vector.
        length = std::min(size_t(newLength), room);
    }
    units_.resize(length + 1);
    units_[length] = 0;
}

CStringT operator+(const CStringT &a, const CStringT &b) {
    CStringT result(a);
    result += b;
    return result;
}

CStringT operator+(const CStringT &a, const WCHAR *b) {
    CStringT result(a);
    result += b;
    return result;
}

CStringT operator+(const WCHAR *a, const CStringT &b) {
    CStringT result(a);
    result += b;
    return result;
}

CStringT operator+(const CStringT &a, WCHAR b) {
    CStringT result(a);
    result += b;
    return result;
}

bool operator==(const CStringT &a, const CStringT &b) {
    // Comparing the lengths first settles unequal ones without reading the text.
    return a.GetLength() == b.GetLength() && a.Compare(b.GetString()) == 0;
}
// A null b equals an empty string, as Compare treats it.
bool operator==(const CStringT &a, const WCHAR *b) { return a.Compare(b) == 0; }
bool operator!=(const CStringT &a, const CStringT &b) { return !(a == b); }
bool operator!=(const CStringT &a, const WCHAR *b) { return !(a == b); }
bool operator<(const CStringT &a, const CStringT &b) { return a.Compare(b.GetString()) < 0; }
