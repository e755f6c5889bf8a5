// Helpers shared by the test programs: scratch folders, files from bytes,
// and wide paths.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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
// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string &folder);

// Lowers the process's file-size limit, so that writes beyond it fail (and
// the signal that would end the process is ignored), for the object's life.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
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
// Writes bytes into a FIFO from a thread of its own, as another program
// would: its open waits for a reader's. A reader that stops early makes the
// write fail (no signal). The destructor waits for the writer.
class FifoWriter {
public:
    FifoWriter(const std::string &path, Bytes bytes);
    ~FifoWriter();
    FifoWriter(const FifoWriter &) = delete;
    FifoWriter &operator=(const FifoWriter &) = delete;

private:
    std::thread thread_;
};

}  // namespace testsupport
