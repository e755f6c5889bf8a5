/*
 * Gives tests temporary folders, whole-file reads and writes, and ways to provoke failures: a
 * lowered file-size limit, a child process with other rights, and a FIFO fed from a thread. The
 * scoped helpers undo their change or wait for their work in the destructor, so their lifetime
 * must enclose the code under test.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

ScratchDir::ScratchDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/extimage-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads the same as an empty one.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string &path) { return std::filesystem::exists(path); }

std::vector<std::string> namesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored before the limit drops, so an oversized write returns an error. Only
    // the soft limit changes, which lets the destructor raise it again without privileges.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
}

std::string dataPath(const std::string &relative) {
    return std::string(EXTIMAGE_TEST_DATA) + "/" + relative;
}

int runInChild(const std::function<void()> &prepare, const std::function<int()> &work) {
    const pid_t pid = fork();
    if (pid < 0) return kChildFailed;
    if (pid == 0) {
        prepare();
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent.
        _exit(work() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kChildFailed;
    const int code = WEXITSTATUS(status);
    // An exit status carries eight bits: -3 arrives as 253 and the signed cast restores it.
    return code == kNoOrdinaryUser || code == kChildFailed ? code : int(int8_t(code));
}

void becomeOrdinaryUser() {
    constexpr uid_t kNobody = 65534;
    // The group goes first, because after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(kNoOrdinaryUser);
}

FifoWriter::FifoWriter(const std::string &path, Bytes bytes)
    : thread_([path, bytes] {
          sigset_t pipeSignal;
          sigemptyset(&pipeSignal);
          sigaddset(&pipeSignal, SIGPIPE);
          // Blocked in this thread alone, so a vanished reader makes write return an error.
          pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
          const int fd = ::open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          for (size_t done = 0; done < bytes.size();) {
              const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
              if (written <= 0) break;
              done += size_t(written);
          }
          ::close(fd);
      }) {}

// Blocks for as long as no reader has opened the FIFO, since the thread is then still waiting in
// open.
FifoWriter::~FifoWriter() { thread_.join(); }

}  // namespace testsupport
