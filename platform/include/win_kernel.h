// Global memory, text conversion, files and folders, and the wide-character
// run-time functions the library uses.
//
// Paths are UTF-16; they are converted to UTF-8 for the file system. An
// ill-formed UTF-16 path (a lone surrogate) fails the call: it never names
// another file.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "win_types.h"

// Global memory. A handle stays valid until GlobalFree; GlobalHandle maps the
// address returned by GlobalLock back to its handle.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void *GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success, the handle on failure
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalHandle(const void *address);

// Text. The system code page (CP_ACP) is UTF-8 here.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char *source, int sourceBytes,
                        WCHAR *target, int targetUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR *source, int sourceUnits,
                        char *target, int targetBytes, const char *defaultChar,
                        BOOL *usedDefaultChar);

// Files and folders.
// The file system's (UTF-8) form of a UTF-16 path, as every call taking a
// path uses it. False, with errno EINVAL, for a null or ill-formed path: a
// lone surrogate must fail the call rather than name some other file; with
// ENOENT for an empty one.
bool FileSystemPath(const WCHAR *path, std::string &out);
// The separator between the folders of a path on this platform, where the
// platform the interface comes from writes a backslash.
constexpr WCHAR kPathSeparator = u'/';
BOOL CreateDirectoryW(LPCWSTR path, void *securityAttributes);
BOOL DeleteFileW(LPCWSTR path);
// The per-user application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);

// Wide-character run-time library.
FILE *_wfopen(const WCHAR *path, const WCHAR *mode);
int _waccess(const WCHAR *path, int mode);
int _wremove(const WCHAR *path);
int _wrename(const WCHAR *from, const WCHAR *to);
int _wtoi(const WCHAR *text);
size_t wcslen16(const WCHAR *text);
// Local time (TZ) to seconds since 1970; out-of-range fields are normalised;
// -1 when the time is not representable (before 1970 included).
__time64_t _mktime64(struct tm *time);

// UTF-16 <-> UTF-8. Both fail (false) on ill-formed input.
bool Utf16ToUtf8(const WCHAR *text, std::string &out);
bool Utf16ToUtf8(const WCHAR *text, size_t units, std::string &out);
bool Utf8ToUtf16(const char *text, size_t bytes, std::vector<WCHAR> &out);  // no terminator added

// A zero-terminated UTF-16 copy of a UTF-8 string, for client programs that
// hold their paths in UTF-8: `WideString path(argv[1]); img.loadFile(path, 0);`
class WideString {
public:
    explicit WideString(const char *utf8);
    explicit WideString(const std::string &utf8) : WideString(utf8.c_str()) {}
    bool ok() const { return ok_; }  // false when the input was not UTF-8
    unsigned short *get() { return units_.data(); }
    const unsigned short *get() const { return units_.data(); }
    operator unsigned short *() { return units_.data(); }
    size_t length() const { return units_.size() - 1; }

private:
    std::vector<unsigned short> units_;
    bool ok_ = false;
};
