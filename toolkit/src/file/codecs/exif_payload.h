// The Exif block as the capture-date reader takes it from every codec: the
// six bytes "Exif\0\0" (as a JPEG file's APP1 segment begins), then the
// TIFF header and its directories. Each codec finds the TIFF-structured
// bytes through its own library and hands them over through takeExifBlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tk {

inline constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
inline constexpr size_t kExifHeaderSize = sizeof(kExifHeader);
// The most bytes of an Exif block handed to the Exif parser: what one JPEG
// segment can carry (a 16-bit length that counts itself).
inline constexpr size_t kMaxExifBlock = 65533;
inline constexpr size_t kMaxExifTiffBytes = kMaxExifBlock - kExifHeaderSize;

inline bool startsWithExifHeader(const uint8_t *data, size_t size) {
    return size >= kExifHeaderSize && std::memcmp(data, kExifHeader, kExifHeaderSize) == 0;
}

// What a block larger than the parser takes becomes: none (a block that
// stands alone in a chunk or segment is whole or nothing), or its first
// bytes (a TIFF file, whose directories may lie anywhere, and a HEIF item).
enum class ExifFit { Whole, FirstBytes };

// Sets `exif` to the block of the `size` TIFF-structured bytes at `tiff`;
// leaves it empty when they are too few to hold a TIFF header and a
// directory, or too many for one block and `fit` is Whole.
inline void takeExifBlock(const uint8_t *tiff, size_t size, ExifFit fit,
                          std::vector<uint8_t> *exif) {
    exif->clear();
    if (size < 8) return;
    if (size > kMaxExifTiffBytes) {
        if (fit == ExifFit::Whole) return;
        size = kMaxExifTiffBytes;
    }
    exif->reserve(kExifHeaderSize + size);
    exif->assign(kExifHeader, kExifHeader + kExifHeaderSize);
    exif->insert(exif->end(), tiff, tiff + size);
}

// The TIFF-structured bytes of a block as takeExifBlock makes it, for the
// writers whose chunk holds them without the header (PNG eXIf, WebP EXIF);
// empty for a block that is not one.
inline std::span<const uint8_t> exifTiffBytes(const std::vector<uint8_t> &exif) {
    if (exif.size() < kExifHeaderSize + 8 || exif.size() > kMaxExifBlock ||
        !startsWithExifHeader(exif.data(), exif.size()))
        return {};
    return std::span<const uint8_t>(exif).subspan(kExifHeaderSize);
}

}  // namespace tk
