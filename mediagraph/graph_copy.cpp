// The copy operations of the media library's CGraph, which this library
// carries. Strings are copied as strings and the plain values as they are
// (so copies name the same frame bitmap); each interface pointer is shared,
// with a reference taken for the copy, and the bitmap's holder deletes it
// when the last copy lets go.
#include "CGraph.h"

namespace {

// Takes a reference on the new pointer before giving up the old one, so
// that assigning an object to itself changes no count.
void share(IUnknown *&target, IUnknown *source) {
    if (source) source->AddRef();
    if (target) target->Release();
    target = source;
}

void copyPlainValues(CGraph &target, const CGraph &source) {
    target.videoWidth = source.videoWidth;
    target.videoHeight = source.videoHeight;
    target.durationMs = source.durationMs;
    target.bitRateKbps = source.bitRateKbps;
    target.mediaCode = source.mediaCode;
    target.frameBitmap = source.frameBitmap;
    target.framePosition = source.framePosition;
    target.frameRateNumerator = source.frameRateNumerator;
    target.frameRateDenominator = source.frameRateDenominator;
    target.audioSampleRate = source.audioSampleRate;
    target.audioChannels = source.audioChannels;
    target.videoStreamCount = source.videoStreamCount;
    target.audioStreamCount = source.audioStreamCount;
    target.frameTimeMs = source.frameTimeMs;
    target.frameWidth = source.frameWidth;
    target.frameHeight = source.frameHeight;
    target.reserved[0] = source.reserved[0];
    target.reserved[1] = source.reserved[1];
}

}  // namespace

CGraph::CGraph(const CGraph &other)
    : mediaPath(other.mediaPath),
      formatName(other.formatName),
      mediaSession(nullptr),
      frameHolder(nullptr) {
    copyPlainValues(*this, other);
    share(mediaSession, other.mediaSession);
    share(frameHolder, other.frameHolder);
}

CGraph &CGraph::operator=(const CGraph &other) {
    mediaPath = other.mediaPath;
    formatName = other.formatName;
    copyPlainValues(*this, other);
    share(mediaSession, other.mediaSession);
    share(frameHolder, other.frameHolder);
    return *this;
}
