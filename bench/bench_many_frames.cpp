// Files of many tiny frames: loading their frame lists and counting their
// frames in an information read. The time should grow with the number of
// frames, not with its square; a count stops at the frame-list limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extImage.h"
#include "many_frames.h"
#include "toolkit.h"

namespace {

// The file written to a temporary path, removed when the benchmark ends.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::vector<uint8_t> &bytes) {
        char pattern[] = "/tmp/many-frames-bench-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
        close(fd);
        path_ = pattern;
    }
    ~TemporaryFile() { unlink(path_.c_str()); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::vector<uint8_t> fileOf(int64_t kind, uint32_t frames) {
    return kind == 0 ? tktest::manyFrameGif(frames) : tktest::manyPageTiff(frames);
}

// Argument 0: 0 for a GIF, 1 for a TIFF; argument 1: the number of frames.
void BM_LoadManyFrames(benchmark::State &state) {
    const TemporaryFile file(fileOf(state.range(0), uint32_t(state.range(1))));
    WideString path(file.path());
    for (auto _ : state) {
        HBITMAPLIST list = 0;
        if (toolkit().loadFrameList(path.get(), &list, 0, 0, nullptr, nullptr) != TK_SUCCESS)
            std::abort();
        toolkit().destroyFrameList(list);
    }
}
BENCHMARK(BM_LoadManyFrames)
    ->ArgsProduct({{0, 1}, {4000, 16000, 65535}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The frame count of a file of many more frames than a list holds.
void BM_CountManyFrames(benchmark::State &state) {
    const TemporaryFile file(fileOf(state.range(0), uint32_t(state.range(1))));
    WideString path(file.path());
    int32_t counted = 0;
    for (auto _ : state) {
        struct_file_information info{};
        info.uStructSize = sizeof(info);
        struct_load_options options{};
        options.uStructSize = sizeof(options);
        options.Flags = TK_LOAD_COUNT_FRAMES;
        if (toolkit().readFileInfo(path.get(), &info, sizeof(info), 0, &options) != TK_SUCCESS)
            std::abort();
        counted = info.TotalPages;
    }
    state.counters["frames"] = counted;
}
BENCHMARK(BM_CountManyFrames)
    ->ArgsProduct({{0, 1}, {65535, 1000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
