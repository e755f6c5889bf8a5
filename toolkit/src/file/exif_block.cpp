// The Exif block of JPEG, TIFF, PNG and WebP files. The format is told by
// the codec registry from the file's first bytes, without opening its codec
// module, which a date read does not need; each container is then walked by
// its framing only (segment, chunk and box lengths), seeking past everything
// but the block, so that a date read never reads a whole photo.
// None of these framings is read by a codec of the toolkit, which leaves
// them to the codec libraries.
#include "file/exif_block.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "file/codecs/codec.h"
#include "file/file_source.h"
#include "toolkit_records.h"
#include "win_kernel.h"

namespace tk {

namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kExifHeaderSize = sizeof(kExifHeader);
// Bytes enough for the registry to tell every format.
constexpr size_t kSniffBytes = 64;
// A container with more segments or chunks than this before its Exif block
// is no file a writer produces; the walk stops there.
constexpr int kMaxParts = 1 << 16;

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reading with the outcome a walk needs: the bytes, the end of the file
// (the structure breaks off: no block), or a read error.
enum class Read { Done, End, Error };

Read readExact(FILE *file, void *target, size_t bytes) {
    if (bytes == 0) return Read::Done;
    if (std::fread(target, 1, bytes, file) == bytes) return Read::Done;
    return std::ferror(file) ? Read::Error : Read::End;
}

bool skip(FILE *file, uint64_t bytes) {
    if (bytes > uint64_t(INT64_MAX)) return false;
    return fseeko(file, off_t(bytes), SEEK_CUR) == 0;
}

int statusOf(Read read) { return read == Read::Error ? TK_ERR_FILE_READ : TK_SUCCESS; }

uint32_t bigEndian16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t bigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t littleEndian32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Reads `bytes` of TIFF-structured data from the file into the block, behind
// the header the parser expects. A block of the wrong size is no Exif block.
int takeTiffData(FILE *file, uint64_t bytes, std::vector<uint8_t> &block) {
    if (bytes < 8 || bytes > kMaxExifBlock - kExifHeaderSize) return TK_SUCCESS;
    block.assign(kExifHeader, kExifHeader + kExifHeaderSize);
    block.resize(kExifHeaderSize + size_t(bytes));
    const Read read = readExact(file, block.data() + kExifHeaderSize, size_t(bytes));
    if (read != Read::Done) block.clear();
    return statusOf(read);
}

// JPEG: markers from the start of the image to the start of the scan; the
// block is the first APP1 segment that begins with the Exif header.
int jpegBlock(FILE *file, std::vector<uint8_t> &block) {
    if (fseeko(file, 2, SEEK_SET) != 0) return TK_ERR_FILE_READ;  // past the start marker
    for (int part = 0; part < kMaxParts; ++part) {
        int byte = std::fgetc(file);
        if (byte != 0xFF) return std::ferror(file) ? TK_ERR_FILE_READ : TK_SUCCESS;
        while (byte == 0xFF) byte = std::fgetc(file);  // fill bytes
        if (byte == EOF) return std::ferror(file) ? TK_ERR_FILE_READ : TK_SUCCESS;
        const int marker = byte;
        if (marker == 0xD9 || marker == 0xDA) return TK_SUCCESS;             // end of image, scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        uint8_t length[2];
        if (Read read = readExact(file, length, 2); read != Read::Done) return statusOf(read);
        const uint32_t segmentLength = bigEndian16(length);
        if (segmentLength < 2) return TK_SUCCESS;
        uint32_t payload = segmentLength - 2;
        if (marker == 0xE1 && payload >= kExifHeaderSize) {
            uint8_t header[kExifHeaderSize];
            if (Read read = readExact(file, header, sizeof(header)); read != Read::Done)
                return statusOf(read);
            payload -= uint32_t(kExifHeaderSize);
            if (std::memcmp(header, kExifHeader, kExifHeaderSize) == 0)
                return takeTiffData(file, payload, block);
        }
        if (!skip(file, payload)) return TK_ERR_FILE_READ;
    }
    return TK_SUCCESS;
}

// TIFF: the file is itself the TIFF structure. Its directories may lie
// anywhere; those within the first bytes the parser takes are read.
int tiffBlock(FILE *file, std::vector<uint8_t> &block) {
    if (fseeko(file, 0, SEEK_END) != 0) return TK_ERR_FILE_READ;
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return TK_ERR_FILE_READ;
    const uint64_t limit = kMaxExifBlock - kExifHeaderSize;
    return takeTiffData(file, uint64_t(size) < limit ? uint64_t(size) : limit, block);
}

// PNG: chunks after the signature up to the image data; the block is the
// eXIf chunk's data.
int pngBlock(FILE *file, std::vector<uint8_t> &block) {
    if (fseeko(file, 8, SEEK_SET) != 0) return TK_ERR_FILE_READ;  // past the signature
    for (int part = 0; part < kMaxParts; ++part) {
        uint8_t head[8];
        if (Read read = readExact(file, head, sizeof(head)); read != Read::Done)
            return statusOf(read);
        const uint32_t length = bigEndian32(head);
        if (length > 0x7FFFFFFFu) return TK_SUCCESS;
        if (std::memcmp(head + 4, "eXIf", 4) == 0) return takeTiffData(file, length, block);
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0)
            return TK_SUCCESS;
        if (!skip(file, uint64_t(length) + 4)) return TK_ERR_FILE_READ;  // data and CRC
    }
    return TK_SUCCESS;
}

// WebP: the RIFF chunks; the block is the EXIF chunk's data, which some
// writers begin with the Exif header and others with the TIFF header.
int webpBlock(FILE *file, std::vector<uint8_t> &block) {
    if (fseeko(file, 12, SEEK_SET) != 0) return TK_ERR_FILE_READ;  // past the RIFF header
    for (int part = 0; part < kMaxParts; ++part) {
        uint8_t head[8];
        if (Read read = readExact(file, head, sizeof(head)); read != Read::Done)
            return statusOf(read);
        const uint32_t length = littleEndian32(head + 4);
        if (std::memcmp(head, "EXIF", 4) == 0) {
            if (length >= kExifHeaderSize) {
                uint8_t header[kExifHeaderSize];
                if (Read read = readExact(file, header, sizeof(header)); read != Read::Done)
                    return statusOf(read);
                if (std::memcmp(header, kExifHeader, kExifHeaderSize) == 0)
                    return takeTiffData(file, length - kExifHeaderSize, block);
                if (fseeko(file, -off_t(kExifHeaderSize), SEEK_CUR) != 0) return TK_ERR_FILE_READ;
            }
            return takeTiffData(file, length, block);
        }
        if (!skip(file, uint64_t(length) + (length & 1))) return TK_ERR_FILE_READ;  // padded
    }
    return TK_SUCCESS;
}

struct ExifContainer {
    int32_t format;
    int (*findBlock)(FILE *file, std::vector<uint8_t> &block);
};

constexpr ExifContainer kContainers[] = {
    {TK_FMT_JPEG, &jpegBlock},
    {TK_FMT_TIFF, &tiffBlock},
    {TK_FMT_PNG, &pngBlock},
    {TK_FMT_WEBP, &webpBlock},
};

}  // namespace

// Formats whose boxes only their codec walks (HEIC, AVIF) hand their Exif
// block over through the codec.
int readCodecExif(const unsigned short *path, int32_t format, std::vector<uint8_t> &block) {
    const Codec *codec = codecForFormat(format);
    if (!codec || !codec->readExif) return TK_SUCCESS;
    FileSource source;
    if (int status = source.open(path); status != TK_SUCCESS) return status;
    if (int status = source.require(UINT64_MAX); status != TK_SUCCESS) return status;
    const int status = codec->readExif(source.bytes(), &block);
    if (status != TK_SUCCESS) {
        // A file whose structure breaks off holds no date that can be read.
        block.clear();
        return status == TK_ERR_NO_CODEC ? status : TK_SUCCESS;
    }
    if (block.size() > kMaxExifBlock) block.resize(kMaxExifBlock);
    return TK_SUCCESS;
}

int readExifBlock(const unsigned short *path, std::vector<uint8_t> &block) {
    block.clear();
    static const WCHAR kReadBinary[] = {u'r', u'b', 0};
    FilePtr file(path ? _wfopen(path, kReadBinary) : nullptr);
    if (!file) return TK_ERR_FILE_OPEN;
    uint8_t first[kSniffBytes];
    const size_t got = std::fread(first, 1, sizeof(first), file.get());
    if (std::ferror(file.get())) return TK_ERR_FILE_READ;
    const int32_t format = formatOfBytes(ByteSpan{first, got});
    if (format == 0) return TK_ERR_FILE_FORMAT;
    if (format == TK_FMT_HEIF) return readCodecExif(path, format, block);
    for (const ExifContainer &container : kContainers)
        if (container.format == format) return container.findBlock(file.get(), block);
    return TK_SUCCESS;  // a picture format that holds no Exif block
}

}  // namespace tk
