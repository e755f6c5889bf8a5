// The poster frame of a movie, as the image library's own poster member
// takes it: the first frame that decodes, upright, asked of the media
// library. extimg poster and the contact sheet's movie cells share it.
#pragma once

#include <string>

class extImage;

// The movie's first frame into `image`; empty, or why there is none.
std::string movieFirstFrame(const unsigned short *movie, extImage &image);
