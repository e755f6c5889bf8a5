/*
 * Does the scaler's weighted sums in fixed point, with rounding and saturation. One route sums
 * rows of bytes into 16-bit values scaled by 64, then filters those along the columns straight to
 * pixels. The other widens a single row, filters it along the columns but stays at the 64 scale,
 * then weighs several such rows into pixels. Vector loops take whole blocks, and scalar loops
 * finish the remainder with the same rounding and clamping, so a result does not depend on which
 * loop made it.
 */
#include "scaler_kernels.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Guards both the AVX2 routine and the call to it. The target attribute lets that one function use
// AVX2 while the rest of the file is built for the baseline processor.
#define EXTIMAGE_AVX2_ROWS 1
#endif

namespace raster {
namespace {

// Weights reach 2^14; values between the passes carry 6 fraction bits.
constexpr int kRowShift = kWeightBits - 6;    // bytes times weights to values
// With a full weight of 16384, byte 200 becomes (200 * 16384 + 128) >> 8 = 12800, which is 200 *
// 64. The second pass then gives (12800 * 16384 + 524288) >> 20 = 200 again.
constexpr int kPixelShift = kWeightBits + 6;  // values times weights to bytes
constexpr int kValueShift = kWeightBits;      // values times weights to values

// Clamps as _mm_packs_epi32 does. Byte 255 is 16320 at the 64 scale, so overshoot from negative
// weights has room up to nearly twice that.
inline int16_t saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }
inline uint8_t saturate8(int32_t v) { return uint8_t(std::clamp<int32_t>(v, 0, 255)); }

// With keep 0x00FFFFFF and fill 0xFF000000, pixel 0x12345678 becomes 0xFF345678.
inline uint32_t applyFourth(uint32_t pixel, FourthByte fourth) {
    return (pixel & fourth.keep) | fourth.fill;
}

#ifdef __SSE2__
// Two int16 weights side by side in every 32-bit lane, for _mm_madd_epi16.
inline __m128i weightPair(int16_t first, int16_t second) {
    // Going through uint16_t stops a negative first weight from sign-extending over the second: -1
    // and 2 give 0x0002FFFF.
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}
#endif

}  // namespace

#ifdef EXTIMAGE_AVX2_ROWS
namespace {

// Summing rows is most of the work of shrinking, and processors that have
// AVX2 do it 32 bytes at a time. The 128-bit halves are unpacked apart and
// put back in order when stored.
__attribute__((target("avx2"))) size_t sumRowsAvx2(const uint8_t *const *rows,
                                                   const int16_t *weights, uint32_t taps, size_t n,
                                                   int16_t *out) {
    const __m256i zero = _mm256_setzero_si256();
    // The arithmetic shift rounds down, so half a unit is added first to round to nearest.
    const __m256i half = _mm256_set1_epi32(1 << (kRowShift - 1));
    size_t k = 0;
    // Whole blocks only, so no load or store passes n; the caller finishes what is left.
    for (; k + 32 <= n; k += 32) {
        __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (uint32_t t = 0; t < taps; t += 2) {
            // With an odd number of taps the last row is paired with zeros at weight 0, and rows[t
            // + 1] is not read.
            const bool pair = t + 1 < taps;
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[t] + k));
            const __m256i q =
                pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[t + 1] + k))
                     : zero;
            const __m256i w = _mm256_set1_epi32(
                int32_t(uint32_t(uint16_t(weights[t])) |
                        (uint32_t(uint16_t(pair ? weights[t + 1] : int16_t(0))) << 16)));
            // Unpacking works inside each 128-bit half, so s0 gets values 0-3 and 16-19, s1 4-7
            // and 20-23, s2 8-11 and 24-27, s3 12-15 and 28-31.
            const __m256i pLow = _mm256_unpacklo_epi8(p, zero),
                          pHigh = _mm256_unpackhi_epi8(p, zero);
            const __m256i qLow = _mm256_unpacklo_epi8(q, zero),
                          qHigh = _mm256_unpackhi_epi8(q, zero);
            // Interleaving puts the two rows' samples for one column side by side, and madd
            // returns p * w0 + q * w1 in 32 bits. Samples 100 and 200 at 8192 each give 2457600,
            // which the shift by 8 turns into 9600, or 150 * 64.
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(pLow, qLow), w));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(pLow, qLow), w));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi16(pHigh, qHigh), w));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi16(pHigh, qHigh), w));
        }
        s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kRowShift);
        s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kRowShift);
        s2 = _mm256_srai_epi32(_mm256_add_epi32(s2, half), kRowShift);
        s3 = _mm256_srai_epi32(_mm256_add_epi32(s3, half), kRowShift);
        // Values 0-7 and 16-23, then 8-15 and 24-31.
        const __m256i low = _mm256_packs_epi32(s0, s1), high = _mm256_packs_epi32(s2, s3);
        // 0x20 joins the two lower halves (values 0-15), and 0x31 below joins the upper ones
        // (16-31).
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    // The count of values done, a multiple of 32, from which sumRows carries on.
    return k;
}

bool hasAvx2() {
    // A function-local static, so the processor is asked once and later calls read the stored
    // answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace
#endif

// Each loop starts at the k where the one before stopped. With AVX2 and n = 60, the first does 32
// values, the SSE2 loop 16 and the scalar loop the last 12. Each row must have n readable bytes.
void sumRows(const uint8_t *const *rows, const int16_t *weights, uint32_t taps, size_t n,
             int16_t *out) {
    size_t k = 0;
#ifdef EXTIMAGE_AVX2_ROWS
    if (hasAvx2()) k = sumRowsAvx2(rows, weights, taps, n, out);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (kRowShift - 1));
    for (; k + 16 <= n; k += 16) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (uint32_t t = 0; t < taps; t += 2) {
            const bool pair = t + 1 < taps;
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t] + k));
            const __m128i q =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t + 1] + k)) : zero;
            const __m128i w = weightPair(weights[t], pair ? weights[t + 1] : int16_t(0));
            const __m128i pLow = _mm_unpacklo_epi8(p, zero), pHigh = _mm_unpackhi_epi8(p, zero);
            const __m128i qLow = _mm_unpacklo_epi8(q, zero), qHigh = _mm_unpackhi_epi8(q, zero);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(pLow, qLow), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(pLow, qLow), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(pHigh, qHigh), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(pHigh, qHigh), w));
        }
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), kRowShift);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), kRowShift);
        s2 = _mm_srai_epi32(_mm_add_epi32(s2, half), kRowShift);
        s3 = _mm_srai_epi32(_mm_add_epi32(s3, half), kRowShift);
        // Packing saturates to int16, and at 128 bits the values are already in order, so no
        // permute is needed.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packs_epi32(s0, s1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 8), _mm_packs_epi32(s2, s3));
    }
#endif
    // Does the whole row when there is no SSE2.
    for (; k < n; ++k) {
        int32_t sum = 0;
        for (uint32_t t = 0; t < taps; ++t) sum += int32_t(weights[t]) * rows[t][k];
        out[k] = saturate16((sum + (1 << (kRowShift - 1))) >> kRowShift);
    }
}

// Sums stay unrounded at full precision until finishSums, so splitting the work by rows adds no
// rounding error. A row at full weight adds at most 255 * 16384, about 4.2 million, well within 32
// bits.
void accumulateRow(const uint8_t *row, int32_t weight, size_t n, int32_t *sums) {
    for (size_t k = 0; k < n; ++k) sums[k] += weight * int32_t(row[k]);
}

// Must round and shift exactly as sumRows does, or the picture would change with the number of
// taps.
void finishSums(const int32_t *sums, size_t n, int16_t *out) {
    for (size_t k = 0; k < n; ++k)
        out[k] = saturate16((sums[k] + (1 << (kRowShift - 1))) >> kRowShift);
}

namespace {

// The four lanes of one destination pixel before the final shift.
#ifdef __SSE2__
inline __m128i columnSums(const int16_t *in, int channels, const int16_t *weights, uint32_t taps) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    uint32_t t = 0;
    for (; t + 1 < taps; t += 2) {
        // Loads four values even for three-channel input. The fourth is then the next pixel's
        // first channel, which has no meaning and must be replaced through FourthByte later. This
        // is also why the input needs readable values past its end.
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + t * channels));
        const __m128i b =
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + (t + 1) * channels));
        sum = _mm_add_epi32(
            sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weightPair(weights[t], weights[t + 1])));
    }
    // An odd last tap is paired with zero, so no pixel beyond the taps is weighed.
    if (t < taps) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + t * channels));
        sum = _mm_add_epi32(sum,
                            _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), weightPair(weights[t], 0)));
    }
    return sum;
}
#else
// Same lanes as the SSE2 form, including the read of a fourth value for three-channel input.
inline void columnSums(const int16_t *in, int channels, const int16_t *weights, uint32_t taps,
                       int32_t sums[4]) {
    sums[0] = sums[1] = sums[2] = sums[3] = 0;
    for (uint32_t t = 0; t < taps; ++t)
        for (int c = 0; c < 4; ++c) sums[c] += int32_t(weights[t]) * in[t * channels + c];
}
#endif

}  // namespace

// tapStart counts source columns of the whole picture, while `in` begins at firstColumn. A
// tapStart of 12 with firstColumn 10 and three channels starts 6 values in.
void filterColumnsToPixels(const int16_t *in, int channels, int firstColumn,
                           const AxisMapping &columns, FourthByte fourth, uint8_t *out) {
    const int count = columns.destCount;
    const int16_t *weights = columns.weights.data();
    for (int i = 0; i < count; ++i) {
        const int16_t *p =
            in + size_t(columns.tapStart[size_t(i)] - firstColumn) * size_t(channels);
        const int16_t *w = weights + columns.weightOffset[size_t(i)];
        const uint32_t taps = columns.tapCount[size_t(i)];
        uint32_t pixel;
#ifdef __SSE2__
        __m128i v = _mm_srai_epi32(
            _mm_add_epi32(columnSums(p, channels, w, taps), _mm_set1_epi32(1 << (kPixelShift - 1))),
            kPixelShift);
        // The signed pack and then the unsigned one clamp to 0-255, so negative lobes end at 0.
        // The pixel's four bytes land in the low 32 bits.
        v = _mm_packs_epi32(v, v);
        pixel = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
        int32_t sums[4];
        columnSums(p, channels, w, taps, sums);
        uint8_t bytes[4];
        for (int c = 0; c < 4; ++c)
            bytes[c] = saturate8((sums[c] + (1 << (kPixelShift - 1))) >> kPixelShift);
        std::memcpy(&pixel, bytes, 4);
#endif
        // Needed for three-channel input, whose fourth lane holds a neighbour's value.
        pixel = applyFourth(pixel, fourth);
        std::memcpy(out + size_t(i) * 4, &pixel, 4);
    }
}

// Walks the taps as filterColumnsToPixels does, but shifts by the weight bits alone, so the result
// keeps the 64 scale. Overshoot below 0 or above 255 * 64 is kept for combineRows, which clamps
// once at the end.
void filterColumnsToValues(const int16_t *in, int channels, int firstColumn,
                           const AxisMapping &columns, int16_t *out) {
    const int count = columns.destCount;
    const int16_t *weights = columns.weights.data();
    for (int i = 0; i < count; ++i) {
        const int16_t *p =
            in + size_t(columns.tapStart[size_t(i)] - firstColumn) * size_t(channels);
        const int16_t *w = weights + columns.weightOffset[size_t(i)];
        const uint32_t taps = columns.tapCount[size_t(i)];
#ifdef __SSE2__
        const __m128i v = _mm_srai_epi32(
            _mm_add_epi32(columnSums(p, channels, w, taps), _mm_set1_epi32(1 << (kValueShift - 1))),
            kValueShift);
        // Both halves of the packed register are equal; the low one holds the pixel's four values.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(i) * 4), _mm_packs_epi32(v, v));
#else
        int32_t sums[4];
        columnSums(p, channels, w, taps, sums);
        for (int c = 0; c < 4; ++c)
            out[size_t(i) * 4 + size_t(c)] =
                saturate16((sums[c] + (1 << (kValueShift - 1))) >> kValueShift);
#endif
    }
}

// n counts values, and each value becomes one byte, so k indexes the rows and `out` alike. The
// fourth lane is weighed with the others and then settled by keep and fill.
void combineRows(const int16_t *const *rows, const int16_t *weights, uint32_t taps, size_t n,
                 FourthByte fourth, uint8_t *out) {
    size_t k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (kPixelShift - 1));
    const __m128i keep = _mm_set1_epi32(int32_t(fourth.keep));
    const __m128i fill = _mm_set1_epi32(int32_t(fourth.fill));
    for (; k + 8 <= n; k += 8) {
        __m128i s0 = zero, s1 = zero;
        for (uint32_t t = 0; t < taps; t += 2) {
            const bool pair = t + 1 < taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t] + k));
            const __m128i b =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t + 1] + k)) : zero;
            const __m128i w = weightPair(weights[t], pair ? weights[t + 1] : int16_t(0));
            // s0 gathers the four lanes of the first pixel of the block, s1 those of the second.
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), kPixelShift);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), kPixelShift);
        const __m128i words = _mm_packs_epi32(s0, s1);
        __m128i bytes = _mm_packus_epi16(words, words);
        // The masks repeat in each 32-bit lane, so both pixels get their fourth byte in one step.
        bytes = _mm_or_si128(_mm_and_si128(bytes, keep), fill);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), bytes);
    }
#endif
    // After the SSE2 loop at most one pixel is left: n = 12 leaves 4 values. Each turn handles
    // four values, so an n that is not a multiple of 4 would run past the rows and the output.
    for (; k < n; k += 4) {
        uint8_t bytes[4];
        for (size_t c = 0; c < 4; ++c) {
            int32_t sum = 0;
            for (uint32_t t = 0; t < taps; ++t) sum += int32_t(weights[t]) * rows[t][k + c];
            bytes[c] = saturate8((sum + (1 << (kPixelShift - 1))) >> kPixelShift);
        }
        uint32_t pixel;
        std::memcpy(&pixel, bytes, 4);
        pixel = applyFourth(pixel, fourth);
        std::memcpy(out + k, &pixel, 4);
    }
}

}  // namespace raster
