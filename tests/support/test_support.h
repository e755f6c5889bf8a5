// Helpers shared by the test programs: scratch folders, files from bytes,
// and wide paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win_kernel.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string &path, const Bytes &bytes);
Bytes readFile(const std::string &path);
bool fileExists(const std::string &path);
// A test data file under tests/data.
std::string dataPath(const std::string &relative);

// Runs `work` in a child process, after `prepare` there (limits and a
// changed user stay in the child), and returns work's result, an int from
// -127 to 127; kChildFailed when the child did not finish. `prepare` may end
// the child with _exit(kNoOrdinaryUser).
constexpr int kNoOrdinaryUser = 100;
constexpr int kChildFailed = 101;
int runInChild(const std::function<void()> &prepare, const std::function<int()> &work);
// For `prepare`: folder permissions do not bind the superuser, so a child
// running as the superuser becomes an ordinary user (nobody).
void becomeOrdinaryUser();

}  // namespace testsupport
