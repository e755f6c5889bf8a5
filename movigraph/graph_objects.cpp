#include "graph_objects.h"

#include <algorithm>
#include <new>
#include <utility>

#include "movie_facts.h"
#include "movigraph_results.h"
#include "win_gdi.h"

namespace movigraph {

namespace {

thread_local bool t_framesWait = false;

// Gives the frame's pixels once the budget holds them, the device bitmap
// they become and the decoder's picture together.
uint8_t *allocateInVector(void *context, size_t bytes) {
    auto *memory = static_cast<FrameMemory *>(context);
    const uint64_t needed = memory->decoderBytes + 2 * uint64_t(bytes);
    if (!memory->reservation.resize(std::max(needed, memory->reservation.bytes()))) return nullptr;
    try {
        memory->pixels.resize(bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return memory->pixels.data();
}

}  // namespace

bool framesWaitForMemory() { return t_framesWait; }

MediaSession::MediaSession(const MovigraphPluginApi *plugin, std::string path)
    : plugin_(plugin), path_(std::move(path)) {}

MediaSession::~MediaSession() {
    if (media_) plugin_->close(media_);
}

int MediaSession::open(const MovigraphPluginApi *plugin, const std::string &path,
                       MediaSession **session) {
    *session = nullptr;
    MediaSession *opened = new (std::nothrow) MediaSession(plugin, path);
    if (!opened) return MG_E_NO_MEMORY;
    const int status = plugin->open(path.c_str(), &opened->media_, &opened->facts_);
    if (status != MG_OK) {
        // Drops the one reference the object was born with, which deletes it; the destructor
        // closes the handle only if the plug-in had set one.
        opened->Release();
        return status;
    }
    *session = opened;
    return MG_OK;
}

HRESULT MediaSession::QueryInterface(REFIID id, void **object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(id, IID_IUnknown)) {
        *object = static_cast<IUnknown *>(this);
    } else if (IsEqualGUID(id, IID_MediaSession)) {
        *object = this;  // taken back as a MediaSession
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

int MediaSession::readFrame(double seconds, FrameMemory &memory, MovigraphFrame *frame) {
    std::lock_guard lock(mutex_);
    // The stream's sides tell the frame before it is decoded: the decoder's
    // picture (at least a byte and a half a pixel), the converted frame and
    // its device bitmap (four bytes a pixel each) are reserved first, so
    // that a frame over the budget is refused before any of them exists.
    const uint64_t pixels =
        uint64_t(std::max(facts_.width, 0)) * uint64_t(std::max(facts_.height, 0));
    memory.decoderBytes = pixels * 3 / 2;
    // A frame stored on its side is converted beside its place and turned.
    if (facts_.quarterTurns != 0) memory.decoderBytes += pixels * 4;
    if (!memory.reservation.resize(memory.decoderBytes + pixels * 8, framesWaitForMemory()))
        return MG_E_TOO_LARGE;
    const int read = plugin_->readFrame(media_, seconds, &allocateInVector, &memory, frame);
    if (read == MG_E_NO_MEMORY && memoryBudgetRefusedBytes() != 0) return MG_E_TOO_LARGE;
    return read;
}

HRESULT FrameHolder::QueryInterface(REFIID id, void **object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(id, IID_IUnknown)) {
        *object = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

FrameHolder::~FrameHolder() { DeleteObject(bitmap_); }

}  // namespace movigraph

MovieFramesWaitForMemory::MovieFramesWaitForMemory() : saved_(movigraph::t_framesWait) {
    movigraph::t_framesWait = true;
}

MovieFramesWaitForMemory::~MovieFramesWaitForMemory() { movigraph::t_framesWait = saved_; }
