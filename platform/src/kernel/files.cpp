// Files and folders by UTF-16 path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "win_kernel.h"

// Converts a path for the calls below, which return at once on false and leave errno to their
// caller: EINVAL for a null path or one that does not convert, ENOENT for an empty one.
bool FileSystemPath(const WCHAR *path, std::string &out) {
    if (!path || !Utf16ToUtf8(path, out)) {
        errno = EINVAL;
        return false;
    }
    if (out.empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

namespace {

// The C library's form of an open mode: the access letter, '+', 'x', and
// 'b'; text mode and the other platform's caching hints change nothing here.
bool fileSystemMode(const WCHAR *mode, std::string &out) {
    if (!mode) return false;
    out.clear();
    const WCHAR access = mode[0];
    if (access != 'r' && access != 'w' && access != 'a') return false;
    out.push_back(char(access));
    bool plus = false, exclusive = false;
    // Flags may come in any order or repeat; they are gathered first and written in a fixed order,
    // so "wbx+" becomes "w+xe".
    for (const WCHAR *p = mode + 1; *p; ++p) {
        switch (*p) {
            case '+':
                plus = true;
                break;
            case 'x':
                exclusive = true;
                break;
            case 'b':
            case 't':
            case 'c':
            case 'n':
            case 'N':
            case 'S':
            case 'R':
            case 'T':
            case 'D':
                break;
            // A comma or space lands here too, so "r, ccs=UTF-8" is refused and _wfopen reports
            // EINVAL.
            default:
                return false;
        }
    }
    if (plus) out.push_back('+');
    if (exclusive) {
        if (access != 'w') return false;
        out.push_back('x');
    }
    // Not inherited by programs this process starts.
    out.push_back('e');
    return true;
}

}  // namespace

FILE *_wfopen(const WCHAR *path, const WCHAR *mode) {
    std::string name, how;
    if (!FileSystemPath(path, name)) return nullptr;
    if (!fileSystemMode(mode, how)) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(name.c_str(), how.c_str());
}

int _waccess(const WCHAR *path, int mode) {
    std::string name;
    if (!FileSystemPath(path, name)) return -1;
    int how;
    // 2 asks for writing and 4 for reading, so 6 is both. 1 is refused, where access itself would
    // take it as a test for execution.
    switch (mode) {
        case 0:
            how = F_OK;
            break;
        case 2:
            how = W_OK;
            break;
        case 4:
            how = R_OK;
            break;
        case 6:
            how = R_OK | W_OK;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    return access(name.c_str(), how) == 0 ? 0 : -1;
}

int _wremove(const WCHAR *path) {
    std::string name;
    if (!FileSystemPath(path, name)) return -1;
    return unlink(name.c_str()) == 0 ? 0 : -1;  // files only, as the call promises
}

int _wrename(const WCHAR *from, const WCHAR *to) {
    std::string source, target;
    // The second path is converted only when the first succeeded, so errno belongs to the first
    // bad one.
    if (!FileSystemPath(from, source) || !FileSystemPath(to, target)) return -1;
    // Replaces an existing file at the target in one step.
    return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
}

BOOL CreateDirectoryW(LPCWSTR path, void * /*securityAttributes*/) {
    std::string name;
    if (!FileSystemPath(path, name)) return FALSE;
    // The process's umask narrows these permissions. Only the last folder is made: a missing
    // parent or an existing name gives FALSE.
    return mkdir(name.c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string name;
    if (!FileSystemPath(path, name)) return FALSE;
    // A symbolic link is removed itself, not its target; a file still open keeps its data until
    // the last descriptor closes.
    return unlink(name.c_str()) == 0 ? TRUE : FALSE;
}
