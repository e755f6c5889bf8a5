// The class framework's pieces that the library's signatures use: the wide
// string class, rectangles and points, the time value, the device-context
// wrapper, the framework's exceptions and its memory-validity check.
#pragma once

#include <vector>

#include "rect_math.h"
#include "win_types.h"

// ---- exceptions -----------------------------------------------------------
// As in the framework, exceptions are thrown as pointers; a handler calls
// Delete() on the object it caught.
class CException {
public:
    explicit CException(bool autoDelete = true) : autoDelete_(autoDelete) {}
    virtual ~CException() = default;
    void Delete();

private:
    bool autoDelete_;
};

class CMemoryException : public CException {
public:
    using CException::CException;
};

class COleException : public CException {
public:
    explicit COleException(SCODE status) : m_sc(status) {}
    SCODE m_sc;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowOleException(SCODE status);
[[noreturn]] void AfxThrowInvalidArgException();  // COleException carrying E_INVALIDARG

// TRUE when [address, address + bytes) is mapped memory the program may read
// (and write, when readWrite is non-zero). Never faults.
BOOL AfxIsValidAddress(const void *address, size_t bytes, BOOL readWrite = TRUE);

// ---- wide string ------------------------------------------------------------
// A string of UTF-16 code units. Lengths and positions count code units.
class CStringT {
public:
    CStringT();
    CStringT(const WCHAR *text);  // null is the empty string
    CStringT(const WCHAR *text, int length);
    CStringT(const char *utf8);  // UTF-8 text; ill-formed input gives an empty string
    CStringT(WCHAR ch, int repeat = 1);
    CStringT(const CStringT &other);
    CStringT(CStringT &&other) noexcept;
    ~CStringT();
    CStringT &operator=(const CStringT &other);
    CStringT &operator=(CStringT &&other) noexcept;
    CStringT &operator=(const WCHAR *text);

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }
    void SetAt(int index, WCHAR ch);

    const WCHAR *GetString() const;
    operator const WCHAR *() const { return GetString(); }

    int Find(WCHAR ch, int start = 0) const;
    int Find(const WCHAR *sub, int start = 0) const;
    int ReverseFind(WCHAR ch) const;

    CStringT Left(int count) const;
    CStringT Mid(int first) const;
    CStringT Mid(int first, int count) const;
    CStringT Right(int count) const;

    CStringT &Trim();
    CStringT &TrimLeft();
    CStringT &TrimRight();
    int Replace(WCHAR oldCh, WCHAR newCh);
    int Replace(const WCHAR *oldText, const WCHAR *newText);
    CStringT &MakeLower();
    CStringT &MakeUpper();

    int Compare(const WCHAR *other) const;
    int CompareNoCase(const WCHAR *other) const;

    CStringT &operator+=(const CStringT &other);
    CStringT &operator+=(const WCHAR *text);
    CStringT &operator+=(WCHAR ch);

    // Direct access to the characters: GetBuffer makes room for at least
    // minLength units plus a terminator; ReleaseBuffer(-1) takes the length
    // from the terminator.
    WCHAR *GetBuffer();
    WCHAR *GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

private:
    void grow(size_t units);
    std::vector<WCHAR> units_;  // always zero-terminated
};

typedef CStringT CString;

CStringT operator+(const CStringT &a, const CStringT &b);
CStringT operator+(const CStringT &a, const WCHAR *b);
CStringT operator+(const WCHAR *a, const CStringT &b);
CStringT operator+(const CStringT &a, WCHAR b);
bool operator==(const CStringT &a, const CStringT &b);
bool operator==(const CStringT &a, const WCHAR *b);
bool operator!=(const CStringT &a, const CStringT &b);
bool operator!=(const CStringT &a, const WCHAR *b);
bool operator<(const CStringT &a, const CStringT &b);

// ---- geometry --------------------------------------------------------------
class CPoint : public tagPOINT {
public:
    CPoint() {
        x = 0;
        y = 0;
    }
    CPoint(int px, int py) {
        x = px;
        y = py;
    }
    CPoint(POINT p) {
        x = p.x;
        y = p.y;
    }
    bool operator==(const CPoint &o) const { return x == o.x && y == o.y; }
};

class CRect : public tagRECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT &r) {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
    }
    CRect(const RECT *r) {
        left = r->left;
        top = r->top;
        right = r->right;
        bottom = r->bottom;
    }
    // Held to the int range: the true extent may not fit one.
    int Width() const { return clampedRectWidth(*this); }
    int Height() const { return clampedRectHeight(*this); }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    operator RECT *() { return this; }
    operator const RECT *() const { return this; }
    bool operator==(const CRect &o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// ---- time --------------------------------------------------------------------
// Seconds since 1970-01-01 00:00:00 UTC; 0 means "no time".
class CTime {
public:
    CTime() : time_(0) {}
    CTime(__time64_t time) : time_(time) {}
    // Local time fields; throws COleException(E_INVALIDARG) when they cannot
    // be converted (before 1970, or out of range).
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    __time64_t GetTime() const { return time_; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    bool operator==(const CTime &o) const { return time_ == o.time_; }
    bool operator!=(const CTime &o) const { return time_ != o.time_; }

private:
    __time64_t time_;
};

// ---- device-context wrapper ----------------------------------------------------
class CDC {
public:
    CDC() : m_hDC(nullptr) {}
    virtual ~CDC();  // deletes an attached memory device context
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;
    BOOL Attach(HDC dc);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    HDC m_hDC;
};
