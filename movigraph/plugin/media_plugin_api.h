// The table between the media library and its plug-in module (module.h),
// the code that faces FFmpeg. The module is opened on first use, so that
// programs linking the library do not load FFmpeg's hundred-odd libraries at
// start-up. Plain C types only: the two sides share no C++ object.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "module.h"

#ifdef __cplusplus
extern "C" {
#endif

// The module's kind and file; its version is raised when a call's meaning
// changes, and the library refuses other versions.
#define MOVIGRAPH_PLUGIN_KIND "media"
#define MOVIGRAPH_PLUGIN_VERSION 3
#define MOVIGRAPH_PLUGIN_FILE "movigraph_ffmpeg.so"

// What an opened file holds.
typedef struct MovigraphFacts {
    int32_t hasVideo;  // a video stream that can be decoded
    int32_t hasAudio;
    int32_t width;  // of the video stream, as stored
    int32_t height;
    // Clockwise quarter turns (0 to 3) that show the stored frames upright,
    // from the stream's display matrix (phones store portrait clips on
    // their side). Frames read are already turned.
    int32_t quarterTurns;
    int64_t durationMs;  // -1 when unknown
    int64_t bitRate;     // bits per second, 0 when unknown
    int32_t frameRateNumerator;
    int32_t frameRateDenominator;
    int32_t audioSampleRate;
    int32_t audioChannels;
    int32_t videoStreamCount;
    int32_t audioStreamCount;
    char formatName[64];  // zero-terminated
    // When the file was made, as its container records it (UTC in the
    // common containers): "YYYY-MM-DD HH:MM:SS", or empty.
    char creationTime[20];
} MovigraphFacts;

// A decoded frame, upright (turned as the facts' quarterTurns say): rows of
// width x 4 bytes (blue, green, red, 255), top row first, in memory the
// caller's allocator gave.
typedef struct MovigraphFrame {
    int32_t width;
    int32_t height;
    int64_t timeMs;
    uint8_t *pixels;
} MovigraphFrame;

// Gives `bytes` of memory for a frame's pixels, or null to refuse.
typedef uint8_t *(*MovigraphAllocate)(void *context, size_t bytes);

typedef struct MovigraphMedia MovigraphMedia;  // an open file

typedef struct MovigraphPluginApi {
    ExtimageModule header;
    // Opens a file by its UTF-8 path. MG_OK with *media and *facts filled,
    // or a failure below 0 with *media null.
    int (*open)(const char *path, MovigraphMedia **media, MovigraphFacts *facts);
    // Decodes the frame shown at `seconds` from the start (0: the first that
    // decodes; past the end: the last). MG_OK with *frame filled, or a
    // failure below 0. One call at a time for one media.
    int (*readFrame)(MovigraphMedia *media, double seconds, MovigraphAllocate allocate,
                     void *context, MovigraphFrame *frame);
    void (*close)(MovigraphMedia *media);
} MovigraphPluginApi;

#ifdef __cplusplus
}
#endif
