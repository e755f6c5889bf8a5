// The per-user application-data folder.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win_kernel.h"

namespace {

bool isAbsolute(const char *path) { return path && path[0] == '/'; }

// A relative or unset HOME is passed over for the account database; empty means neither source
// gave an absolute path.
std::string homeFolder() {
    const char *home = std::getenv("HOME");
    if (isAbsolute(home)) return home;
    // No usable HOME: the account's home folder.
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested.
    // pw_dir points into `buffer` and is copied into the returned string before that goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        isAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
std::string dataFolder() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (isAbsolute(xdg)) {
        folder = xdg;
    } else {
        folder = homeFolder();
        if (folder.empty()) return {};
        // A HOME of "/" gives "/.local/share", without a doubled slash.
        if (folder.back() != '/') folder += '/';
        folder += ".local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Makes the folder and any missing parents.
bool makeFolders(const std::string &path) {
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b" when no slash
    // is left.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // EEXIST also covers a plain file of that name, so the stat below has the last word.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND /*owner*/, LPWSTR path, int folder, BOOL create) {
    if (!path || folder != CSIDL_APPDATA) return FALSE;
    try {
        const std::string name = dataFolder();
        if (name.empty()) return FALSE;
        std::vector<WCHAR> units;
        if (!Utf8ToUtf16(name.data(), name.size(), units)) return FALSE;
        if (units.size() + 1 > MAX_PATH) return FALSE;  // with its terminator
        // Folders are made only once the name is known to fit, so a path that is too long leaves
        // nothing behind.
        if (create && !makeFolders(name)) return FALSE;
        std::memcpy(path, units.data(), units.size() * sizeof(WCHAR));
        path[units.size()] = 0;
        return TRUE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}
