/*
 * Wraps a file opened through the plug-in's function table, and a device bitmap, in
 * reference-counted objects. A session is created by open, which also fills its facts, and later
 * serves frame reads from the same plug-in handle. Pixels come back through a callback that sizes
 * the caller's vector. The last Release runs the destructor, which closes the handle or deletes
 * the bitmap.
 */
#include "graph_objects.h"

#include <new>
#include <utility>

#include "movigraph_results.h"
#include "win_gdi.h"

namespace movigraph {

namespace {

// Catches the exception here so that it does not unwind through the plug-in, which is told of the
// failure by null. The memory still belongs to the vector, so the plug-in must not free it.
uint8_t *allocateInVector(void *context, size_t bytes) {
    auto *pixels = static_cast<std::vector<uint8_t> *>(context);
    try {
        pixels->resize(bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return pixels->data();
}

}  // namespace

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

int MediaSession::readFrame(double seconds, std::vector<uint8_t> &pixels, MovigraphFrame *frame) {
    std::lock_guard lock(mutex_);
    return plugin_->readFrame(media_, seconds, &allocateInVector, &pixels, frame);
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
