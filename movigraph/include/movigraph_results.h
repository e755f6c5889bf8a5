// The results of the media library's calls, shared by the library and its
// plug-in module: 0 is success, every failure is below 0.
#pragma once

enum : int {
    MG_OK = 0,
    MG_E_PLUGIN = -2,       // the media plug-in module cannot be loaded
    MG_E_INVALID_ARG = -3,  // a path that is not well-formed, or a position below 0
    MG_E_OPEN = -4,         // the file cannot be opened
    MG_E_NOT_MEDIA = -5,    // not a movie or sound file that the library reads
    MG_E_NO_FRAME = -6,     // a video stream none of whose frames decodes
    MG_E_TOO_LARGE = -7,    // a frame larger than the picture size limits
    MG_E_NO_MEMORY = -8,
};

// What a file holds, as CGraph::mediaCode tells it.
enum : int {
    MG_MEDIA_NONE = 0,   // nothing could be read
    MG_MEDIA_VIDEO = 1,  // a video stream; frameBitmap holds one of its frames
    MG_MEDIA_AUDIO = 2,  // sound and no video: no picture
};
