// What a movie or sound file holds, read from its headers by the media
// plug-in without decoding a frame for the caller: enough to lay a movie
// out beside pictures before any of them is decoded.
#pragma once

#include <cstdint>
#include <string>

#include "movigraph_results.h"

struct MovieFacts {
    bool hasVideo = false;  // a video stream that can be decoded
    bool hasAudio = false;
    // The sides of its frames as shown: a clip stored on its side (a
    // phone's portrait clip) is counted upright, as its frames are read.
    int shownWidth = 0;
    int shownHeight = 0;
    int64_t durationMs = -1;   // -1 when unknown
    std::string creationTime;  // "YYYY-MM-DD HH:MM:SS" as the container records it, or empty
};

// MG_OK with *facts filled, or a failure below 0 (movigraph_result_text
// tells it) with *facts as constructed. `path` is UTF-8.
long movigraph_read_facts(const char *path, MovieFacts *facts);

// While it lives, the frames the calling thread reads (CGraph::GetMediaInfo)
// wait for the process's memory budget when other loads hold it, instead of
// failing, as pictures loaded with TK_LOAD_WAIT_FOR_MEMORY do: for work that
// reads movies on every core at once. A frame larger than the whole budget
// is still refused at once.
class MovieFramesWaitForMemory {
public:
    MovieFramesWaitForMemory();
    ~MovieFramesWaitForMemory();
    MovieFramesWaitForMemory(const MovieFramesWaitForMemory &) = delete;
    MovieFramesWaitForMemory &operator=(const MovieFramesWaitForMemory &) = delete;

private:
    bool saved_;
};
