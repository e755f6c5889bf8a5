// The WBMP codec's speed: Decode of a large file (the drawing into the
// monochrome device bitmap included) and Encode of the largest picture it
// writes; and the peak memory of loading large WBMP pictures into an image
// object, against the size of the one-bit bitmap loaded.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CExtWbmp.h"
#include "extImage.h"

namespace {

std::string scratchFolder() {
    static const std::string *folder = [] {
        std::string pattern = "/tmp/wbmp-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return new std::string(pattern);  // kept to the end of the process
    }();
    static const bool removedAtExit =
        std::atexit([] { std::filesystem::remove_all(*folder); }) == 0;
    (void)removedAtExit;
    return *folder;
}

std::vector<unsigned char> multiByte(unsigned value) {
    std::vector<unsigned char> groups;
    do {
        groups.insert(groups.begin(), (unsigned char)(value & 0x7F));
        value >>= 7;
    } while (value);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    return groups;
}

// A WBMP file of the given size with a pattern in its rows.
std::string writePicture(const std::string &name, unsigned width, unsigned height) {
    std::vector<unsigned char> bytes = {0, 0};
    for (unsigned v : {width, height}) {
        const auto field = multiByte(v);
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    const size_t rowBytes = (width + 7) / 8;
    for (size_t i = 0; i < rowBytes * height; ++i)
        bytes.push_back((unsigned char)(i * 131 + i / 7));
    const std::string path = scratchFolder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
    return path;
}

void BM_Decode4000x3000(benchmark::State &state) {
    CStringT path(writePicture("large.wbmp", 4000, 3000).c_str());
    for (auto _ : state) {
        CExtWbmp codec;
        if (!codec.Decode(path) || !codec.conversionBitmap) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(codec.pixelBlock);
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_Decode4000x3000)->Unit(benchmark::kMillisecond);

void BM_Encode255x255(benchmark::State &state) {
    CStringT in(writePicture("full.wbmp", 255, 255).c_str());
    CStringT out((scratchFolder() + "/out.wbmp").c_str());
    CExtWbmp decoded;
    if (!decoded.Decode(in)) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CExtWbmp codec(decoded);  // Encode gives the picture memory up
        state.ResumeTiming();
        if (!codec.Encode(out)) state.SkipWithError("encode failed");
    }
    state.SetBytesProcessed(state.iterations() * (32 * 255 + 6));
}
BENCHMARK(BM_Encode255x255)->Unit(benchmark::kMicrosecond);

// A file of eight bytes: a header claiming 16384 x 16384 and no rows.
std::string writeHeaderOnly16384() {
    const std::string path = scratchFolder() + "/header_only.wbmp";
    const unsigned char bytes[] = {0, 0, 0x81, 0x80, 0x00, 0x81, 0x80, 0x00};
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes, 1, sizeof(bytes), file) != sizeof(bytes)) std::abort();
    std::fclose(file);
    return path;
}

// Peak resident memory, in KiB, of a child process that runs `work` (which
// returns the bytes of the bitmap it loaded, or 0 on failure); the bytes go
// to *loaded.
template <typename Work>
long childPeakKiB(Work work, long *loaded) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        const long bytes = work();
        if (write(pipeEnds[1], &bytes, sizeof(bytes)) != sizeof(bytes)) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    if (read(pipeEnds[0], loaded, sizeof(*loaded)) != sizeof(*loaded)) *loaded = 0;
    close(pipeEnds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) std::abort();
    return usage.ru_maxrss;
}

// loadFile of a 16384 x 16384 WBMP picture, in a child process per
// iteration: peak_MiB is its peak memory above a child that loads nothing,
// bitmap_MiB the one-bit bitmap it holds, and peak_per_bitmap their ratio.
void BM_LoadPeakMemory16384(benchmark::State &state, bool withRows) {
    const std::string path =
        withRows ? writePicture("rows_16384.wbmp", 16384, 16384) : writeHeaderOnly16384();
    long ignored = 0;
    const long baseline = childPeakKiB([] { return 1L; }, &ignored);
    long peak = 0, loaded = 0;
    for (auto _ : state) {
        peak = childPeakKiB(
            [&] {
                extImage image;
                WideString wide(path.c_str());
                if (image.loadFile(wide.get(), 0) != 1 || image.GetBpp() != 1) return 0L;
                return long(image.GetImageSize());
            },
            &loaded);
        if (loaded == 0) state.SkipWithError("load failed");
    }
    state.counters["peak_MiB"] = double(peak - baseline) / 1024;
    state.counters["bitmap_MiB"] = double(loaded) / (1 << 20);
    state.counters["peak_per_bitmap"] =
        loaded ? double(peak - baseline) * 1024 / double(loaded) : 0;
}
BENCHMARK_CAPTURE(BM_LoadPeakMemory16384, header_only_8_bytes, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadPeakMemory16384, every_row, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
