/*
 * Feeds one input to the date parser directly as text, then writes it to a scratch file and reads
 * it back through extImage and the toolkit. Both parser runs go through guarded, which accepts one
 * kind of exception and aborts on any other COleException, so that the fuzzer sees a crash. The
 * scratch file is overwritten by each input, so processes must not share a folder.
 */
#include "date_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "extImage.h"
#include "tag_time.h"
#include "toolkit.h"

namespace fuzzharness {

namespace {

// One folder per process, made on first use and removed at exit.
const std::string &scratchFolder() {
    static const std::string *folder = [] {
        const char *base = std::getenv("TMPDIR");
        if (!base || !*base) base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/date-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        return new std::string(pattern);  // kept to the end of the process
    }();
    static const bool removedAtExit =
        std::atexit([] { std::filesystem::remove_all(*folder); }) == 0;
    (void)removedAtExit;
    return *folder;
}

// The moment, or 1 when the parser threw its invalid-argument exception.
int64_t guarded(CTime (*read)(const void *), const void *input) {
    try {
        return read(input).GetTime();
    } catch (COleException *exception) {
        // E_INVALIDARG is the accepted refusal of a bad date; another code ends the run.
        if (exception->m_sc != E_INVALIDARG) std::abort();
        exception->Delete();
        return 1;
    }
}

// Packs pointer and length into one object, since guarded passes its reader a single pointer.
struct Block {
    const uint8_t *data;
    size_t size;
};

CTime parseBlock(const void *input) {
    const auto *block = static_cast<const Block *>(input);
    WCHAR working[tagtime::kWorkingUnits];
    if (!tagtime::commentText(reinterpret_cast<const char *>(block->data), block->size, working))
        return CTime(0);
    return tagtime::momentOfText(working);
}

CTime readPhoto(const void *input) {
    extImage image;
    return image.GetTagTimeInfo(*static_cast<const CString *>(input));
}

}  // namespace

void runDateReader(const uint8_t *data, size_t size) {
    const Block block{data, size};
    volatile int64_t sink = guarded(&parseBlock, &block);

    const std::string path = scratchFolder() + "/photo.jpg";
    // Opening with "wb" drops the previous input's bytes; an empty input leaves an empty file.
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    const CString photo(path.c_str());
    sink = guarded(&readPhoto, &photo);
    // A buffer shorter than the comment gets its start, zero-terminated.
    unsigned char shortBuffer[8];
    const int copied = toolkit().readFileComment(photo.GetString(), TK_COMMENT_CAPTURE_DATE,
                                                 shortBuffer, sizeof(shortBuffer), nullptr);
    // The size test comes first, so the index stays inside the buffer: a count of 8 checks
    // shortBuffer[7]. Zero or a negative count passes.
    if (copied > int(sizeof(shortBuffer)) || (copied > 0 && shortBuffer[copied - 1] != 0))
        std::abort();
    (void)sink;
}

}  // namespace fuzzharness
