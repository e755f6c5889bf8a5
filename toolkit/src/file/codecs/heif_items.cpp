#include "file/codecs/heif_items.h"

#include <cstring>
#include <map>
#include <vector>

namespace tk::heif {

namespace {

// Big-endian fields read from a span; reading past its end marks the reader
// failed and yields zeros.
struct Reader {
    const uint8_t *at;
    const uint8_t *end;
    bool failed = false;

    size_t left() const { return size_t(end - at); }
    uint64_t read(size_t bytes) {
        // A failed read leaves nothing to read, so callers may read several fields and test
        // `failed` once. Asking for zero bytes succeeds and gives 0, which the optional fields of
        // 'iloc' rely on.
        if (left() < bytes) {
            failed = true;
            at = end;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i) value = value << 8 | *at++;
        return value;
    }
    void skip(size_t bytes) {
        if (left() < bytes) {
            failed = true;
            at = end;
        } else {
            at += bytes;
        }
    }
};

// A view into the bytes walked, owning nothing; `size` counts the contents without the header.
struct Box {
    char type[4];
    const uint8_t *body;
    size_t size;
    bool is(const char *name) const { return std::memcmp(type, name, 4) == 0; }
};

enum class Boxes { whole, endEarly, malformed };

// Visits the boxes one after another in [begin, end) until `visit` returns
// false. Tells whether every box fitted, or the span ends inside one (its
// header or its contents), or a box gives a size smaller than its header.
template <typename Visit>
Boxes forEachBox(const uint8_t *begin, const uint8_t *end, Visit visit) {
    Reader reader{begin, end};
    while (reader.left() > 0) {
        const uint8_t *start = reader.at;
        uint64_t size = reader.read(4);
        Box box{};
        for (char &c : box.type) c = char(reader.read(1));
        // A size of 1 means the real size follows the type as 64 bits, making the header 16 bytes
        // instead of 8.
        if (size == 1) size = reader.read(8);
        if (reader.failed) return Boxes::endEarly;
        if (size == 0) size = uint64_t(end - start);  // runs to the end
        const size_t header = size_t(reader.at - start);
        // Without this check a size of 5 under an 8-byte header would wrap `box.size` around and
        // move the walk back into the header.
        if (size < header) return Boxes::malformed;
        if (size > uint64_t(end - start)) return Boxes::endEarly;
        box.body = reader.at;
        box.size = size_t(size) - header;
        reader.at = start + size;
        // Stopping early still reports whole: the boxes after this one go unchecked.
        if (!visit(box)) break;
    }
    return Boxes::whole;
}

// A top-level box of the file: its type and where its body lies.
struct FileBox {
    char type[4];
    uint64_t body;
    uint64_t size;
    bool is(const char *name) const { return std::memcmp(type, name, 4) == 0; }
};

// A file of more top-level boxes than this is no file a writer makes; the
// walk stops there, as at the end of the file.
constexpr int kMaxTopBoxes = 1 << 16;
// The largest 'meta' box read: item tables, far below any real picture's.
constexpr uint64_t kMaxMetaBytes = uint64_t(64) << 20;

// forEachBox over the file's top level, reading only each box's header.
template <typename Visit>
Boxes forEachFileBox(Source &source, Visit visit) {
    uint64_t end = 0;
    if (!source.size(&end)) return Boxes::endEarly;
    uint64_t at = 0;
    for (int count = 0; at < end && count < kMaxTopBoxes; ++count) {
        uint8_t head[16];
        const size_t got = source.readAt(at, head, end - at < 16 ? size_t(end - at) : 16);
        Reader reader{head, head + got};
        uint64_t size = reader.read(4);
        FileBox box{};
        for (char &c : box.type) c = char(reader.read(1));
        if (size == 1) size = reader.read(8);
        if (reader.failed) return Boxes::endEarly;
        if (size == 0) size = end - at;  // runs to the end
        const uint64_t header = uint64_t(reader.at - head);
        if (size < header) return Boxes::malformed;
        if (size > end - at) return Boxes::endEarly;
        box.body = at + header;
        box.size = size - header;
        at += size;
        if (!visit(box)) break;
    }
    return Boxes::whole;
}

enum class ItemKind { grid, overlay, coded };

// The image items an 'iinf' box lists, by id: derived ones and coded ones.
bool readItemKinds(const Box &iinf, std::map<uint32_t, ItemKind> *kinds) {
    Reader reader{iinf.body, iinf.body + iinf.size};
    const uint64_t version = reader.read(1);
    reader.skip(3);
    // The count is 2 bytes wide in version 0 and 4 in later ones.
    reader.skip(version == 0 ? 2 : 4);  // entry count: the boxes that follow tell
    if (reader.failed) return false;
    return Boxes::whole == forEachBox(reader.at, reader.end, [&](const Box &infe) {
               if (!infe.is("infe")) return true;
               Reader entry{infe.body, infe.body + infe.size};
               const uint64_t entryVersion = entry.read(1);
               entry.skip(3);
               if (entryVersion < 2) return true;  // no item type: not an image
               const uint32_t id = uint32_t(entry.read(entryVersion == 2 ? 2 : 4));
               entry.skip(2);  // protection index
               char type[4] = {};
               for (char &c : type) c = char(entry.read(1));
               // An entry too short for its type is passed over and the rest of the list is still
               // read.
               if (entry.failed) return true;
               if (std::memcmp(type, "grid", 4) == 0)
                   (*kinds)[id] = ItemKind::grid;
               else if (std::memcmp(type, "iovl", 4) == 0)
                   (*kinds)[id] = ItemKind::overlay;
               else if (std::memcmp(type, "hvc1", 4) == 0 || std::memcmp(type, "av01", 4) == 0)
                   (*kinds)[id] = ItemKind::coded;
               return true;
           });
}

// Where an item's data lies, as its 'iloc' entry gives it.
struct Location {
    uint64_t constructionMethod = 0;  // 0 in the file, 1 in the 'idat' box
    uint64_t offset = 0;              // base offset plus the first extent's offset
    uint64_t firstLength = 0;         // 0 runs to the end
    uint64_t totalLength = 0;         // of all extents
    bool hasExtents = false;
};

bool readLocations(const Box &iloc, std::map<uint32_t, Location> *locations) {
    Reader reader{iloc.body, iloc.body + iloc.size};
    const uint64_t version = reader.read(1);
    reader.skip(3);
    const uint64_t sizes = reader.read(2);
    // Each size is four bits wide: 0x4400 gives 4-byte offsets and lengths and no base offset.
    const size_t offsetSize = size_t(sizes >> 12), lengthSize = size_t(sizes >> 8 & 0xF);
    const size_t baseOffsetSize = size_t(sizes >> 4 & 0xF);
    const size_t indexSize = version == 0 ? 0 : size_t(sizes & 0xF);
    // A width of 0 means the field is absent. Refusing widths above 8 keeps each field within the
    // 64 bits `read` returns.
    for (size_t size : {offsetSize, lengthSize, baseOffsetSize, indexSize})
        if (size != 0 && size != 4 && size != 8) return false;
    if (version > 2) return false;
    const uint64_t count = reader.read(version < 2 ? 2 : 4);
    // The count comes from the file, so the loop also ends once the bytes run out.
    for (uint64_t i = 0; i < count && !reader.failed; ++i) {
        Location location;
        const uint32_t id = uint32_t(reader.read(version < 2 ? 2 : 4));
        if (version > 0) location.constructionMethod = reader.read(2) & 0xF;
        reader.skip(2);  // data reference index
        const uint64_t base = reader.read(baseOffsetSize);
        const uint64_t extents = reader.read(2);
        for (uint64_t e = 0; e < extents && !reader.failed; ++e) {
            reader.skip(indexSize);
            const uint64_t offset = reader.read(offsetSize);
            const uint64_t length = reader.read(lengthSize);
            if (e == 0) {
                location.offset = base + offset;
                location.firstLength = length;
                location.hasExtents = true;
            }
            location.totalLength += length;
        }
        // An entry cut short is not stored; a repeated id replaces the earlier entry.
        if (!reader.failed) (*locations)[id] = location;
    }
    return !reader.failed;
}

// A grid's or an overlay's data is a few bytes; no more of it is read.
constexpr size_t kMaxCanvasData = 64;

// The bytes an item's first extent holds (as far as a canvas needs them),
// from the file or from the 'idat' box; `held` keeps those of the file.
bool dataOf(const Location &location, Source &source, const Box *idat, std::vector<uint8_t> *held,
            ByteSpan *data) {
    if (location.constructionMethod == 0) {
        if (!location.hasExtents) return false;
        const uint64_t length = location.firstLength == 0 || location.firstLength > kMaxCanvasData
                                    ? kMaxCanvasData
                                    : location.firstLength;
        held->resize(size_t(length));
        held->resize(source.readAt(location.offset, held->data(), held->size()));
        if (held->empty() && length > 0) return false;
        *data = ByteSpan{held->data(), held->size()};
        return true;
    }
    ByteSpan within;
    if (location.constructionMethod == 1 && idat)
        within = ByteSpan{idat->body, idat->size};
    else
        return false;
    if (!location.hasExtents || location.offset > within.size) return false;
    const size_t left = within.size - size_t(location.offset);
    const size_t length = location.firstLength == 0 || location.firstLength > left
                              ? left
                              : size_t(location.firstLength);
    *data = ByteSpan{within.data + location.offset, length};
    return true;
}

// A grid's or an overlay's canvas size from its data.
bool readCanvas(uint32_t item, ItemKind kind, ByteSpan data, Canvas *canvas) {
    Reader reader{data.data, data.data + data.size};
    reader.skip(1);  // version
    // The lowest flag bit selects 32-bit sides. Grid data 00 00 01 01 04 00 03 00 has it clear and
    // gives 1024 by 768.
    const bool wide = (reader.read(1) & 1) != 0;
    reader.skip(kind == ItemKind::grid ? 2 : 8);  // rows and columns, or the fill colour
    canvas->item = item;
    canvas->width = uint32_t(reader.read(wide ? 4 : 2));
    canvas->height = uint32_t(reader.read(wide ? 4 : 2));
    return !reader.failed;
}

}  // namespace

bool endsInsideABox(Source &source) {
    return forEachFileBox(source, [](const FileBox &) { return true; }) == Boxes::endEarly;
}

int readItemLayout(Source &source, ItemLayout *layout) {
    *layout = ItemLayout{};
    FileBox metaBox{};
    bool hasMeta = false;
    if (forEachFileBox(source, [&](const FileBox &box) {
            if (!box.is("meta")) return true;
            metaBox = box;
            hasMeta = true;
            return false;
        }) != Boxes::whole)
        return TK_ERR_FILE_FORMAT;
    if (!hasMeta || metaBox.size < 4) return TK_SUCCESS;
    if (metaBox.size > kMaxMetaBytes) return TK_ERR_FILE_FORMAT;
    std::vector<uint8_t> metaBytes(static_cast<size_t>(metaBox.size));
    if (!source.readExact(metaBox.body, metaBytes.data(), metaBytes.size()))
        return TK_ERR_FILE_FORMAT;
    const Box meta{{}, metaBytes.data(), metaBytes.size()};

    Box iinf{}, iloc{}, idat{};
    bool hasItems = false, hasLocations = false, hasData = false;
    if (forEachBox(meta.body + 4, meta.body + meta.size, [&](const Box &box) {
            if (box.is("iinf")) {
                iinf = box;
                hasItems = true;
            } else if (box.is("iloc")) {
                iloc = box;
                hasLocations = true;
            } else if (box.is("idat")) {
                idat = box;
                hasData = true;
            }
            return true;
        }) != Boxes::whole)
        return TK_ERR_FILE_FORMAT;
    if (!hasItems) return TK_SUCCESS;
    std::map<uint32_t, ItemKind> kinds;
    std::map<uint32_t, Location> locations;
    if (!readItemKinds(iinf, &kinds) || (hasLocations && !readLocations(iloc, &locations)))
        return TK_ERR_FILE_FORMAT;
    for (const auto &[item, kind] : kinds) {
        const auto location = locations.find(item);
        if (kind == ItemKind::coded) {
            if (location == locations.end() || location->second.totalLength == 0)
                layout->emptyCodedImage = true;
            continue;
        }
        ByteSpan data;
        std::vector<uint8_t> held;
        Canvas canvas;
        if (location == locations.end() ||
            !dataOf(location->second, source, hasData ? &idat : nullptr, &held, &data) ||
            !readCanvas(item, kind, data, &canvas))
            return TK_ERR_FILE_FORMAT;
        layout->canvases.push_back(canvas);
    }
    return TK_SUCCESS;
}

}  // namespace tk::heif
