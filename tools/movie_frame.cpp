/*
 * Asks the media library about the movie at position 0, which yields both the kind of media and
 * the frame's bitmap; the kind is checked before the bitmap becomes the image.
 */
#include "movie_frame.h"

#include "CGraph.h"
#include "extImage.h"

std::string movieFirstFrame(const unsigned short *movie, extImage &image) {
    CGraph graph;
    graph.mediaPath = movie;
    graph.framePosition = 0.0;
    const long result = graph.GetMediaInfo();
    if (result < 0) return movigraph_result_text(result);
    if (graph.mediaCode == MG_MEDIA_AUDIO) return "it has sound and no video";
    if (graph.mediaCode != MG_MEDIA_VIDEO) return "it holds no video";
    if (!image.CreateFromHBITMAP(graph.frameBitmap, nullptr))
        return "its frame cannot be turned into a picture";
    return {};
}
