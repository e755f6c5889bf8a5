// Helpers shared by the test programs: scratch folders, files from bytes,
// and wide paths.
#pragma once

#include <cstdint>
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
// A test data file under tests/data.
std::string dataPath(const std::string &relative);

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
