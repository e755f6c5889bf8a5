// Movies on a contact sheet: a camera's folder holds clips beside its
// photos. A movie is told by its first bytes, laid out by the sides its
// frames are shown with, shown by its poster frame (the one extimg poster
// takes) and marked as a movie with its running time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when the file's first bytes are those of a movie container: an
// ISO base media file (MP4, QuickTime, 3GP, M4V; HEIF and AVIF photos,
// which share the layout, are not movies) or a Matroska / WebM file. Only
// the first bytes are read; whether the file then plays is not asked.
// Sound-only files in these containers (M4A) are movies here too: their
// header says they hold no video. Anything but a regular file is no movie.
bool looksLikeMovie(const std::string &path);

struct MovieHeader {
    bool hasVideo = false;
    int width = 0, height = 0;  // its frames as shown: upright
    double seconds = 0;         // running time, 0 when unknown
    std::string captureDate;    // "YYYY-MM-DD HH:MM:SS" when the container has one
    std::string error;          // why the file cannot be read as a movie (else empty)
};

// The movie's header through the media library, without decoding a frame
// for the caller. A damaged or hostile file gives an error: the media
// library bounds what it reads and decodes while it probes.
MovieHeader readMovieHeader(const std::string &path);

// The movie's poster frame, upright, resized to exactly `width` x `height`
// (the size its cell fits it to) as the sheet's cells are, into `bgr`:
// 24-bit blue, green, red rows, top row first, `width` * 3 bytes a row.
// False with the reason in `error`. Safe to call on many threads at once: a
// frame that does not fit the memory budget beside other loads waits for
// them.
bool loadMoviePoster(const std::string &path, int width, int height, std::vector<uint8_t> *bgr,
                     std::string *error);

// The height of the strip markMovie draws along the bottom of a cell of
// `height` rows; rows above it are left as they are.
int movieMarkHeight(int height);

// Marks a cell (24-bit B, G, R rows, `stride` bytes apart) as a movie: the
// bottom strip is darkened, with a white play triangle at its left and the
// running time ("0:07", "1:23", "1:02:03") at its right when the label
// module can draw it. Nothing outside the strip changes.
void markMovie(uint8_t *bgr, ptrdiff_t stride, int width, int height, double seconds);

// The running time as the mark shows it: minutes and seconds, with hours
// in front from an hour on; seconds are rounded down.
std::string movieDurationText(double seconds);
