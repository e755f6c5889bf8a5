// Reducing a picture by a whole factor while its rows are decoded, for the
// formats that have no reduced decode of their own: each output pixel is
// the average of a factor x factor box of source pixels, summed row by row
// as the decoder delivers them, so the full-size picture is never held.
// The load then resizes the reduced picture the rest of the way.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codecs/codec.h"

namespace tk {

// The factor of a box reduction for a picture of that size wanted at about
// the request's size: the largest whole factor that leaves at least twice
// the size wanted on both sides (so the final resize still has detail to
// filter), or 1 where no reduction is worth it.
int32_t boxReductionFactor(int32_t width, int32_t height, const DecodeRequest &request);

// The reduced side of `side` source pixels: boxes at the edge may be partial.
inline int32_t reducedSide(int32_t side, int32_t factor) { return (side + factor - 1) / factor; }

class RowBoxReduction {
public:
    // Reduces rows of `width` pixels of `channels` samples each, of 8 bits
    // or (`wideSamples`) 16 bits in the machine's order, into `sink`, which
    // holds the reduced picture already. With `alphaLast` the last sample of
    // each pixel is its (straight) alpha: colours are averaged weighted by
    // it, as if premultiplied, and divided by the box's alpha again, so a
    // clear pixel's colour never tints its box; a box with no opacity at
    // all is clear black.
    RowBoxReduction(BitmapSink &sink, int32_t width, int32_t height, int32_t channels,
                    bool wideSamples, int32_t factor, bool alphaLast = false);
    // Bytes this reduction holds beside the sink's picture.
    static uint64_t workingBytes(int32_t width, int32_t channels, int32_t factor);

    // Adds source row `y` (rows come in order, top first); a finished band
    // of rows becomes one row of the sink.
    void addRow(int32_t y, const uint8_t *row);

private:
    template <class Sample>
    void add(const Sample *row);
    template <class Sample>
    void finishBand(Sample *out, int32_t rowsInBand);

    BitmapSink &sink_;
    int32_t width_, height_, channels_, factor_;
    bool wideSamples_, alphaLast_;
    std::vector<uint64_t> sums_;  // per output pixel and channel, the band so far
};

}  // namespace tk
