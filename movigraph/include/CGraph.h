// The media library's graph object: what a movie or sound file holds, and a
// picture of one of its frames as a device bitmap compatible with the screen.
//
// Set mediaPath (and framePosition) and call GetMediaInfo. Its result is
// MG_OK or a failure below 0 (movigraph_results.h); mediaCode then tells
// what the file holds. The frame's device bitmap belongs to the object and
// to its copies together: it is deleted when the last of them lets it go
// (its destruction, or its next GetMediaInfo), so callers never delete it.
//
// The members keep the order that code copying the object relies on: two
// strings, four 32-bit values, mediaCode, frameBitmap, a double, eleven
// 32-bit values and two reference-counted interface pointers.
#pragma once

#include <cstdint>

#include "afx_framework.h"
#include "movigraph_results.h"
#include "win_com.h"
#include "win_types.h"

class CGraph {
public:
    CGraph();
    ~CGraph();
    // Copies share the frame's device bitmap and the open file: each copy
    // takes a reference on the two interface pointers.
    CGraph(const CGraph &other);
    CGraph &operator=(const CGraph &other);

    // Opens mediaPath (a file, never a network address or a playlist) and
    // fills the members below; decodes the frame at framePosition when the
    // file has video. Calling it again for the same path reuses the open file.
    long GetMediaInfo();

    CStringT mediaPath;  // the movie or sound file, set by the caller
    CStringT
        formatName;  // the container format read ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", ...)
    int32_t videoWidth;  // of the video stream as stored, in pixels (0 without video)
    int32_t videoHeight;
    int32_t durationMs;          // of the whole file, in milliseconds (-1 when unknown)
    int32_t bitRateKbps;         // of the whole file, in kilobits per second (0 when unknown)
    int32_t mediaCode;           // MG_MEDIA_*
    HBITMAP frameBitmap;         // the frame's picture when mediaCode is MG_MEDIA_VIDEO, else null
    double framePosition;        // seconds from the start; 0.0: the first frame that decodes
    int32_t frameRateNumerator;  // frames per second as a fraction (0/1 when unknown)
    int32_t frameRateDenominator;
    int32_t audioSampleRate;  // of the first sound stream (0 without sound)
    int32_t audioChannels;
    int32_t videoStreamCount;  // streams of each kind (cover pictures of sound files not counted)
    int32_t audioStreamCount;
    int32_t frameTimeMs;  // the time of the frame in frameBitmap, in milliseconds
    int32_t frameWidth;   // the size of the frame in frameBitmap, upright (a clip stored on
                          // its side, as phones store portrait clips, is turned)
    int32_t frameHeight;
    int32_t reserved[2];     // zero
    IUnknown *mediaSession;  // the open file (null before GetMediaInfo opens one)
    IUnknown *frameHolder;   // keeps frameBitmap alive (null without a frame)
};

// A short text for a result of GetMediaInfo, for messages. The text of
// MG_E_TOO_LARGE names the memory budget and what the calling thread's last
// refused frame asked for of it; it stays valid until the thread's next call.
const char *movigraph_result_text(long result);
