// The WBMP codec's speed: Decode of a large file (the drawing into the
// screen-compatible bitmap included) and Encode of the largest picture it
// writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CExtWbmp.h"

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

}  // namespace

BENCHMARK_MAIN();
