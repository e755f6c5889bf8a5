#include "kernel/quarter_turn_blocks.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tk {

#if defined(__x86_64__)

namespace {

// Tiles of 1024 destination rows by 128 destination pixels: each block
// reads four source rows, a tile walks 128 of them in long runs of one
// stride that the hardware prefetcher follows, and the source and
// destination parts of a tile (384 KB each at 24 bits) stay in the
// second-level cache. Source columns are walked in rising addresses either
// way. (Measured on 6000 x 4000 24-bit pictures: 64 x 64 tiles took three
// times as long, falling addresses twice as long.)
constexpr int32_t kTileRows = 1024;
constexpr int32_t kTileColumns = 128;
// The rows a block reads are asked for one tile ahead: the rows the next
// tile across starts on. (Measured: 10 to 15 % faster than the hardware
// prefetcher alone.)
constexpr ptrdiff_t kPrefetchRows = kTileColumns;
// Destinations larger than this are written past the caches: a picture that
// does not fit in them would only push out what is there, and each of its
// lines would be read from memory before being overwritten.
constexpr uint64_t kStreamingBytes = uint64_t(16) << 20;

template <bool Streaming>
__attribute__((target("ssse3"))) inline void store12(uint8_t *out, __m128i row) {
    if (Streaming) {
        _mm_stream_si64(reinterpret_cast<long long *>(out), _mm_cvtsi128_si64(row));
        _mm_stream_si32(reinterpret_cast<int *>(out + 8),
                        _mm_cvtsi128_si32(_mm_srli_si128(row, 8)));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), row);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(row, 8));
        __builtin_memcpy(out + 8, &last, 4);
    }
}

template <bool Streaming>
__attribute__((target("ssse3"))) inline void store16(uint8_t *out, __m128i row) {
    if (Streaming) {
        _mm_stream_si64(reinterpret_cast<long long *>(out), _mm_cvtsi128_si64(row));
        _mm_stream_si64(reinterpret_cast<long long *>(out + 8),
                        _mm_cvtsi128_si64(_mm_srli_si128(row, 8)));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), row);
    }
}

// Transposes four rows of four 32-bit lanes: out[j] holds lane j of each row.
__attribute__((target("ssse3"))) inline void transpose(const __m128i in[4], __m128i out[4]) {
    const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]), t1 = _mm_unpackhi_epi32(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi32(in[2], in[3]), t3 = _mm_unpackhi_epi32(in[2], in[3]);
    out[0] = _mm_unpacklo_epi64(t0, t2);
    out[1] = _mm_unpackhi_epi64(t0, t2);
    out[2] = _mm_unpacklo_epi64(t1, t3);
    out[3] = _mm_unpackhi_epi64(t1, t3);
}

// One pass over the destination's whole blocks. Block (x, y) of the
// destination takes, clockwise, source rows H - 1 - x down to H - 4 - x at
// columns y to y + 3; counter-clockwise, source rows x to x + 3 at columns
// W - 4 - y to W - 1 - y, whose lanes land in the destination rows in
// reverse.
template <int32_t PixelBytes, bool Streaming, bool Clockwise>
__attribute__((target("ssse3"))) void turnBlocks(RowView src, int32_t srcWidth, int32_t srcHeight,
                                                 RowView dst, TurnedArea area) {
    constexpr bool clockwise = Clockwise;
    // 24-bit: 16 bytes are loaded for 12. Clockwise they start at the
    // block's first pixel, counter-clockwise 4 bytes before it, so that no
    // load reaches past either end of a row.
    const __m128i expandForward =
        _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i expandBackward =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i expand = clockwise ? expandForward : expandBackward;
    constexpr ptrdiff_t loadOffset = PixelBytes == 3 && !clockwise ? -4 : 0;
    const ptrdiff_t rowStep = clockwise ? -src.step : src.step;

    for (int32_t ty = 0; ty < area.rows; ty += kTileRows) {
        const int32_t yEnd = std::min(ty + kTileRows, area.rows);
        for (int32_t tx = 0; tx < area.columns; tx += kTileColumns) {
            const int32_t xEnd = std::min(tx + kTileColumns, area.columns);
            for (int32_t step = 0; step < yEnd - ty; step += 4) {
                const int32_t y = clockwise ? ty + step : yEnd - 4 - step;
                const int32_t column = clockwise ? y : srcWidth - 4 - y;
                for (int32_t x = tx; x < xEnd; x += 4) {
                    const uint8_t *in = (clockwise ? src.row(srcHeight - 1 - x) : src.row(x)) +
                                        ptrdiff_t(column) * PixelBytes + loadOffset;
                    // An address only: a hint past the picture's last row is
                    // dropped, never read, so it is formed without pointer
                    // arithmetic.
                    const uintptr_t ahead =
                        reinterpret_cast<uintptr_t>(in) + uintptr_t(kPrefetchRows * rowStep);
                    for (int k = 0; k < 4; ++k)
                        _mm_prefetch(reinterpret_cast<const char *>(ahead + uintptr_t(k * rowStep)),
                                     _MM_HINT_T0);
                    __m128i rows[4], lanes[4];
                    for (int k = 0; k < 4; ++k, in += rowStep) {
                        rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
                        if (PixelBytes == 3) rows[k] = _mm_shuffle_epi8(rows[k], expand);
                    }
                    transpose(rows, lanes);
                    uint8_t *out = dst.row(y) + ptrdiff_t(x) * PixelBytes;
                    for (int j = 0; j < 4; ++j, out += dst.step) {
                        const __m128i lane = lanes[clockwise ? j : 3 - j];
                        if (PixelBytes == 3)
                            store12<Streaming>(out, _mm_shuffle_epi8(lane, pack));
                        else
                            store16<Streaming>(out, lane);
                    }
                }
            }
        }
    }
    if (Streaming) _mm_sfence();  // streamed lines are in memory before anyone reads them
}

template <int32_t PixelBytes>
void turnBlocksOf(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, TurnedArea area,
                  bool clockwise) {
    const bool streaming = uint64_t(srcWidth) * uint64_t(srcHeight) * PixelBytes > kStreamingBytes;
    if (streaming && clockwise)
        turnBlocks<PixelBytes, true, true>(src, srcWidth, srcHeight, dst, area);
    else if (streaming)
        turnBlocks<PixelBytes, true, false>(src, srcWidth, srcHeight, dst, area);
    else if (clockwise)
        turnBlocks<PixelBytes, false, true>(src, srcWidth, srcHeight, dst, area);
    else
        turnBlocks<PixelBytes, false, false>(src, srcWidth, srcHeight, dst, area);
}

bool hasVectorShuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

}  // namespace

TurnedArea turnQuarterBlocks(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst,
                             int32_t bitsPerPixel, bool clockwise) {
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || !hasVectorShuffles()) return TurnedArea{};
    // Destination rows are source columns. A 24-bit block's 16-byte loads
    // reach 4 bytes beyond its 12: it needs two more columns after it.
    const int32_t spareColumns = bitsPerPixel == 24 ? 2 : 0;
    TurnedArea area;
    area.rows = srcWidth > spareColumns ? (srcWidth - spareColumns) / 4 * 4 : 0;
    area.columns = srcHeight / 4 * 4;
    if (area.rows == 0 || area.columns == 0) return TurnedArea{};
    if (bitsPerPixel == 24)
        turnBlocksOf<3>(src, srcWidth, srcHeight, dst, area, clockwise);
    else
        turnBlocksOf<4>(src, srcWidth, srcHeight, dst, area, clockwise);
    return area;
}

#else

TurnedArea turnQuarterBlocks(RowView, int32_t, int32_t, RowView, int32_t, bool) {
    return TurnedArea{};
}

#endif

}  // namespace tk
