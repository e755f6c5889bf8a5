// CGraph's own members: construction, destruction and the media read. The
// copy operations are the image library's (mediagraph/).
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CGraph.h"
#include "graph_objects.h"
#include "media_plugin.h"
#include "win_gdi.h"
#include "win_kernel.h"

namespace {

using movigraph::FrameHolder;
using movigraph::FrameMemory;
using movigraph::MediaSession;

// Resets what a read fills in and leaves mediaPath, framePosition and the two interface pointers
// alone. frameBitmap is only set to null here, so the holder that deletes the bitmap has to be
// released separately.
void clearFacts(CGraph &graph) {
    graph.formatName.Empty();
    graph.videoWidth = 0;
    graph.videoHeight = 0;
    graph.durationMs = -1;
    graph.bitRateKbps = 0;
    graph.mediaCode = MG_MEDIA_NONE;
    graph.frameBitmap = nullptr;
    graph.frameRateNumerator = 0;
    graph.frameRateDenominator = 1;
    graph.audioSampleRate = 0;
    graph.audioChannels = 0;
    graph.videoStreamCount = 0;
    graph.audioStreamCount = 0;
    graph.frameTimeMs = 0;
    graph.frameWidth = 0;
    graph.frameHeight = 0;
    std::memset(graph.reserved, 0, sizeof(graph.reserved));
}

void takeFacts(CGraph &graph, const MovigraphFacts &facts) {
    graph.formatName = CStringT(facts.formatName);
    graph.videoWidth = facts.width;
    graph.videoHeight = facts.height;
    // A 32-bit count of milliseconds ends at 2147483647, a little under 25 days; longer files are
    // held at that value, and the -1 of an unknown duration passes through unchanged.
    graph.durationMs = facts.durationMs > INT32_MAX ? INT32_MAX : int32_t(facts.durationMs);
    // Adding 500 rounds to the nearest kilobit instead of down: 1499600 bits per second give 1500,
    // and 499 give 0.
    const int64_t kbps = (facts.bitRate + 500) / 1000;
    graph.bitRateKbps = kbps > INT32_MAX ? INT32_MAX : int32_t(kbps);
    graph.frameRateNumerator = facts.frameRateNumerator;
    graph.frameRateDenominator = facts.frameRateDenominator;
    graph.audioSampleRate = facts.audioSampleRate;
    graph.audioChannels = facts.audioChannels;
    graph.videoStreamCount = facts.videoStreamCount;
    graph.audioStreamCount = facts.audioStreamCount;
}

// The session the object holds when it is one of this library's for the
// same file, else null. The object's own reference keeps it.
MediaSession *heldSession(IUnknown *held, const std::string &path) {
    if (!held) return nullptr;
    void *object = nullptr;
    // A MediaSession answers this id with a pointer to itself as a MediaSession, which is what
    // makes the cast from void * below valid.
    if (held->QueryInterface(movigraph::IID_MediaSession, &object) != S_OK) return nullptr;
    auto *session = static_cast<MediaSession *>(object);
    const bool samePath = session->path() == path;
    // Gives back the reference that QueryInterface took. The pointer returned is therefore
    // borrowed and lasts only as long as the caller's own reference.
    session->Release();
    return samePath ? session : nullptr;
}

// A screen-compatible device bitmap holding the frame's rows.
HBITMAP deviceBitmapOf(const MovigraphFrame &frame) {
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, frame.width, frame.height);
    if (bitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = frame.width;
        info.bmiHeader.biHeight = -frame.height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // SetDIBits returns the number of rows it copied, so a partial copy counts as a failure
        // too. It takes no stride: the rows must lie width * 4 bytes apart.
        if (SetDIBits(screen, bitmap, 0, UINT(frame.height), frame.pixels, &info, DIB_RGB_COLORS) !=
            frame.height) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

}  // namespace

// framePosition is set here because clearFacts, which also runs at the start of each read, must
// keep the caller's position.
CGraph::CGraph() : framePosition(0.0), mediaSession(nullptr), frameHolder(nullptr) {
    clearFacts(*this);
}

CGraph::~CGraph() {
    if (frameHolder) frameHolder->Release();
    if (mediaSession) mediaSession->Release();
}

// Works in stages: drop the old frame, check the arguments, reuse or open the session, take the
// facts, then decode one frame if there is video. mediaCode leaves MG_MEDIA_NONE only when a stage
// ends in MG_OK.
long CGraph::GetMediaInfo() {
    // What an earlier call found goes first; copies keep their share of it.
    if (frameHolder) frameHolder->Release();
    // Cleared before any return below, so that the destructor or the next call cannot release the
    // same holder twice.
    frameHolder = nullptr;
    clearFacts(*this);

    if (mediaPath.IsEmpty()) return MG_E_OPEN;
    std::string path;
    if (!Utf16ToUtf8(mediaPath.GetString(), path)) return MG_E_INVALID_ARG;
    // NaN compares false with 0, so the sign test alone would let it through.
    if (!std::isfinite(framePosition) || framePosition < 0) return MG_E_INVALID_ARG;
    try {
        MediaSession *session = heldSession(mediaSession, path);
        if (!session) {
            std::string reason;
            const MovigraphPluginApi *plugin = movigraph::mediaPlugin(&reason);
            if (!plugin) return MG_E_PLUGIN;
            const int opened = MediaSession::open(plugin, path, &session);
            // Reached only when the held session is for another path or there is none. The old one
            // is given up once the attempt to open has returned, whether or not it succeeded.
            if (mediaSession) mediaSession->Release();
            mediaSession = session;  // null when the file could not be opened
            if (opened != MG_OK) return opened;
        }
        // Taken before the frame is read, so when decoding fails the sizes, duration and stream
        // counts stay filled in beside a null frameBitmap.
        takeFacts(*this, session->facts());
        if (!session->facts().hasVideo) {
            mediaCode = MG_MEDIA_AUDIO;
            return MG_OK;
        }
        // Owns the buffer the plug-in decodes into, so it has to outlive the copy made by
        // deviceBitmapOf.
        FrameMemory memory;
        MovigraphFrame frame{};
        const int read = session->readFrame(framePosition, memory, &frame);
        if (read != MG_OK) return read;
        HBITMAP bitmap = deviceBitmapOf(frame);
        if (!bitmap) return MG_E_NO_MEMORY;
        FrameHolder *holder = new (std::nothrow) FrameHolder(bitmap);
        if (!holder) {
            // Nothing owns the bitmap until a holder exists, so this path deletes it by hand.
            DeleteObject(bitmap);
            return MG_E_NO_MEMORY;
        }
        // A new holder starts with one reference, which passes to this object without an AddRef.
        frameHolder = holder;
        frameBitmap = bitmap;
        frameWidth = frame.width;
        frameHeight = frame.height;
        frameTimeMs = frame.timeMs > INT32_MAX ? INT32_MAX : int32_t(frame.timeMs);
        mediaCode = MG_MEDIA_VIDEO;
        return MG_OK;
    } catch (const std::bad_alloc &) {
        return MG_E_NO_MEMORY;
    }
}

const char *movigraph_result_text(long result) {
    switch (result) {
        case MG_OK:
            return "success";
        case MG_E_PLUGIN:
            return "the media plug-in module cannot be loaded";
        case MG_E_INVALID_ARG:
            return "invalid argument";
        case MG_E_OPEN:
            return "the file cannot be opened";
        case MG_E_NOT_MEDIA:
            return "not a movie or sound file";
        case MG_E_NO_FRAME:
            return "no frame of the movie can be decoded";
        case MG_E_TOO_LARGE: {
            // The budget's figures, and what the thread's frame asked for.
            thread_local std::string text;
            // Built anew on each call in storage of the calling thread, so a call on another
            // thread cannot change the text behind the returned pointer.
            text = std::string("the movie's frames are larger than the library allows (") +
                   memoryBudgetText() + ")";
            return text.c_str();
        }
        case MG_E_NO_MEMORY:
            return "out of memory";
        default:
            return "unknown result";
    }
}
