#!/usr/bin/env bash
# Makes the HEIC and AVIF test pictures under tests/data/heif/ and the seed
# corpus of the HEIF reader's fuzz target. The valid pictures are written by
# libheif's encoders (x265, aom) through scripts/heif_fixture_writer.cpp,
# which says what each shows; the malformed ones are valid files with bytes
# cut or changed, made by the Python part below. Run by hand; the files are
# small and committed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/tests/data/heif"
corpus="$root/fuzz/corpus/heif_reader"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for tool in c++ pkg-config python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup)" >&2; exit 1; }
done

mkdir -p "$data/valid" "$data/malformed" "$corpus"
c++ -std=c++20 -O1 "$root/scripts/heif_fixture_writer.cpp" \
  $(pkg-config --cflags --libs libheif) -o "$work/heif_fixture_writer"
"$work/heif_fixture_writer" "$data/valid"

python3 - "$data" <<'EOF'
import struct, sys

data = sys.argv[1]
valid, malformed = data + "/valid/", data + "/malformed/"

def read(name):
    with open(valid + name, "rb") as f:
        return bytearray(f.read())

def write(name, content):
    with open(malformed + name, "wb") as f:
        f.write(content)

def boxes(content, start, end):
    """(offset, size, type) of the boxes between start and end, and inside
    the containers that describe the images."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", content[at:at + 8])
        yield at, size, kind
        if kind == b"meta":
            yield from boxes(content, at + 12, at + size)
        elif kind in (b"iprp", b"ipco"):
            yield from boxes(content, at + 8, at + size)
        at += size

def find(content, kind):
    return [(at, size) for at, size, k in boxes(content, 0, len(content)) if k == kind]

def set_sizes(content, width, height):
    """Every image spatial extent (ispe) box gives width x height."""
    for at, _ in find(content, b"ispe"):
        content[at + 12:at + 20] = struct.pack(">II", width, height)
    return content

def locations(content):
    """The entries of the 'iloc' box (version 0 or 1, one extent each): item
    id, where the entry lies, its base offset field, whether its data lies
    in the file (not in 'idat') and where."""
    at, size = find(content, b"iloc")[0]
    version = content[at + 8]
    sizes = struct.unpack(">H", content[at + 12:at + 14])[0]
    offset_size, length_size = sizes >> 12, sizes >> 8 & 0xF
    base_size, index_size = sizes >> 4 & 0xF, (sizes & 0xF if version else 0)
    count = struct.unpack(">H", content[at + 14:at + 16])[0]
    field = lambda at, n: int.from_bytes(content[at:at + n], "big") if n else 0
    entries, pos = [], at + 16
    for _ in range(count):
        entry = {"at": pos, "id": field(pos, 2), "base_size": base_size,
                 "length_size": length_size,
                 "in_file": not version or field(pos + 2, 2) & 0xF == 0}
        pos += 2 + (2 if version else 0) + 2
        entry["base_at"], base = pos, field(pos, base_size)
        pos += base_size
        extents = field(pos, 2)
        assert extents == 1, "one extent per item"
        pos += 2 + index_size
        entry["offset"] = base + field(pos, offset_size)
        entry["length"] = field(pos + offset_size, length_size)
        pos += offset_size + length_size
        entry["end"] = pos
        entries.append(entry)
    return entries

def entry_shift(content, entry, by):
    """Moves an entry's data by `by` bytes through its base offset."""
    n, at = entry["base_size"], entry["base_at"]
    value = int.from_bytes(content[at:at + n], "big") + by
    content[at:at + n] = value.to_bytes(n, "big")

quad_heic, quad_avif = read("quad.heic"), read("quad.avif")
meta_at, meta_size = find(quad_heic, b"meta")[0]
mdat_at, mdat_size = find(quad_heic, b"mdat")[0]

# Ends inside the boxes that describe the images, and inside the coded data.
write("cut_in_meta.heic", quad_heic[:meta_at + meta_size // 2])
write("cut_in_data.heic", quad_heic[:mdat_at + mdat_size // 2])
avif_mdat_at, avif_mdat_size = find(quad_avif, b"mdat")[0]
write("cut_in_data.avif", quad_avif[:avif_mdat_at + avif_mdat_size // 2])

# An ISO media file of another kind: its brands name no HEIF.
other = bytearray(quad_heic)
ftyp_size = struct.unpack(">I", other[0:4])[0]
other[8:12] = b"isom"
for at in range(16, ftyp_size, 4):
    other[at:at + 4] = b"mp41"
write("wrong_brand.heic", other)

# Sides beyond the limits, and sides within them whose product is not.
write("huge_sides.avif", set_sizes(bytearray(quad_avif), 70000, 70000))
write("too_many_pixels.avif", set_sizes(bytearray(quad_avif), 30000, 20000))
# Within the size limits, but decoding it would take more memory than one
# load may.
write("over_memory_budget.avif", set_sizes(bytearray(quad_avif), 16000, 16000))

# A grid whose canvas is far larger than its one 64 x 48 tile and beyond
# the pixel limit (the grid's data in 'idat': version, flags, rows and
# columns less one, then 16-bit width and height).
big_grid = bytearray(quad_heic)
idat_at, _ = find(big_grid, b"idat")[0]
big_grid[idat_at + 12:idat_at + 16] = struct.pack(">HH", 25444, 29539)
write("huge_grid_canvas.heic", big_grid)

# The grid's tile declared an overlay: its canvas size is read from what
# is really coded picture data.
nested = bytearray(quad_heic)
iinf_at, _ = find(nested, b"iinf")[0]
tile_type = nested.index(b"hvc1", iinf_at)
nested[tile_type:tile_type + 4] = b"iovl"
write("tile_as_overlay.heic", nested)

# The one image item's one extent holds no bytes (the last field of 'iloc').
empty = bytearray(quad_avif)
iloc_at, iloc_size = find(empty, b"iloc")[0]
empty[iloc_at + iloc_size - 4:iloc_at + iloc_size] = bytes(4)
write("empty_data.avif", empty)

# The item locations ('iloc') list the one image twice, the first time
# without data: libheif takes the first entry and hands its AV1 decoder
# empty data.
twice = bytearray(quad_avif)
iloc_at, iloc_size = find(twice, b"iloc")[0]
entry = locations(twice)[0]
first = bytearray(twice[entry["at"]:entry["end"]])
first[-entry["length_size"]:] = bytes(entry["length_size"])
twice[iloc_at:iloc_at + 4] = struct.pack(">I", iloc_size + len(first))
count_at = iloc_at + 14
twice[count_at:count_at + 2] = struct.pack(">H", 2)
twice[entry["at"]:entry["at"]] = first
for at, size in find(twice, b"meta"):
    twice[at:at + 4] = struct.pack(">I", size + len(first))
for entry in locations(twice):
    entry_shift(twice, entry, len(first))
write("duplicate_location.avif", twice)

# The stored 64 x 48 thumbnail's coded data (that of the one tile of its
# grid) is zeros after its first NAL unit's length; the 256 x 192 picture
# itself is intact.
damaged = read("quad_thumbnail.heic")
pitm_at, _ = find(damaged, b"pitm")[0]
primary = struct.unpack(">H", damaged[pitm_at + 12:pitm_at + 14])[0]
for entry in locations(damaged):
    if entry["id"] != primary and entry["in_file"]:
        start = entry["offset"] + 4
        damaged[start:entry["offset"] + entry["length"]] = bytes(entry["length"] - 4)
write("damaged_thumbnail.heic", damaged)

# The primary item names an item the file does not hold.
no_primary = bytearray(quad_heic)
pitm_at, _ = find(no_primary, b"pitm")[0]
no_primary[pitm_at + 12:pitm_at + 14] = struct.pack(">H", 99)
write("missing_primary.heic", no_primary)

# The decoder's configuration (parameter sets) is noise.
bad_config = bytearray(quad_heic)
hvcc_at, hvcc_size = find(bad_config, b"hvcC")[0]
for i in range(hvcc_at + 8 + 23, hvcc_at + hvcc_size):
    bad_config[i] = (i * 151) & 0xFF
write("corrupt_config.heic", bad_config)

# Coded data the decoders refuse: zeros after the first NAL unit's length
# (HEVC), and bytes of all ones (AV1).
zeroed = bytearray(quad_heic)
zeroed[mdat_at + 12:] = bytes(len(zeroed) - mdat_at - 12)
write("zeroed_data.heic", zeroed)
noise = bytearray(quad_avif)
noise[avif_mdat_at + 8:] = b"\xff" * (len(noise) - avif_mdat_at - 8)
write("noise_data.avif", noise)
EOF

# The fixtures seed the corpus; the regression inputs kept beside them stay.
cp "$data"/valid/* "$data"/malformed/* "$corpus/"
