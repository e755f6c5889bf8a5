// Reference-counted component interfaces: the base interface every one
// derives from, and the identifiers that name interfaces.
#pragma once

#include <cstdint>

#include "win_types.h"

typedef uint32_t ULONG;  // 32 bits, as on the platform the interface comes from

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef const IID &REFIID;

inline bool IsEqualGUID(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An object that lives while references to it are held: AddRef takes one,
// Release gives one back and frees the object with the last. Both return the
// count that remains (for diagnostics only). QueryInterface hands out
// another interface of the same object, with a reference taken, or
// E_NOINTERFACE. Objects are freed only through Release.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID id, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
