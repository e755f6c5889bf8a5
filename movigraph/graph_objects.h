// The reference-counted objects a CGraph holds: the open media file and the
// holder of the frame's device bitmap. Copies of a CGraph share them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "memory_budget.h"
#include "plugin/media_plugin_api.h"
#include "win_com.h"
#include "win_types.h"

namespace movigraph {

// Counts references for an object that implements one interface besides
// IUnknown; the last Release deletes the object.
class RefCounted {
protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    ULONG addRef() { return ++references_; }
    ULONG release() {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

// {6E1A4C2B-9D3F-4F61-8B57-2C0E5A7D9F13}
inline constexpr IID IID_MediaSession = {
    0x6E1A4C2B, 0x9D3F, 0x4F61, {0x8B, 0x57, 0x2C, 0x0E, 0x5A, 0x7D, 0x9F, 0x13}};

// The memory of one frame being read: its BGRA rows, and their part of the
// process-wide memory budget with the decoder's picture and the device
// bitmap they become, held until the frame's reader is done with them.
struct FrameMemory {
    std::vector<uint8_t> pixels;
    MemoryReservation reservation;
    uint64_t decoderBytes = 0;
};

// True while a MovieFramesWaitForMemory lives on the calling thread.
bool framesWaitForMemory();

// A file opened by the plug-in. Calls on it are serialised: copies of a
// CGraph used on different threads share it.
class MediaSession final : public IUnknown, private RefCounted {
public:
    // MG_OK with a new session (one reference), or a failure below 0.
    static int open(const MovigraphPluginApi *plugin, const std::string &path,
                    MediaSession **session);

    HRESULT QueryInterface(REFIID id, void **object) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    const std::string &path() const { return path_; }
    const MovigraphFacts &facts() const { return facts_; }
    // The frame at `seconds` as BGRA rows in `memory.pixels`. MG_E_TOO_LARGE
    // when the frame does not fit the memory budget.
    int readFrame(double seconds, FrameMemory &memory, MovigraphFrame *frame);

private:
    MediaSession(const MovigraphPluginApi *plugin, std::string path);
    ~MediaSession() override;

    const MovigraphPluginApi *plugin_;
    std::string path_;
    MovigraphMedia *media_ = nullptr;
    MovigraphFacts facts_{};
    std::mutex mutex_;
};

// Owns a device bitmap and deletes it with its last reference.
class FrameHolder final : public IUnknown, private RefCounted {
public:
    explicit FrameHolder(HBITMAP bitmap) : bitmap_(bitmap) {}

    HRESULT QueryInterface(REFIID id, void **object) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

private:
    ~FrameHolder() override;
    HBITMAP bitmap_;
};

}  // namespace movigraph
