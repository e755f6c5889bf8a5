"""Writes a wide-gamut RGB colour profile (ProPhoto's primaries, gamma 1.8,
D50 white) as an ICC version 2 matrix/curve profile, for benchmarks of
photos that carry one.

usage: make_profile.py OUT.icc
"""
import struct
import sys


def s15f16(value):
    return struct.pack(">i", int(round(value * 65536)))


def xyz_tag(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15f16(x) + s15f16(y) + s15f16(z)


def curve_tag(gamma):
    # One entry: a gamma in u8Fixed8.
    return b"curv" + b"\0" * 4 + struct.pack(">I", 1) + struct.pack(">H", int(round(gamma * 256)))


def text_tag(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def desc_tag(text):
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(ascii_text)) + ascii_text
            + struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + b"\0" * 67)


def profile():
    tags = [
        (b"desc", desc_tag("Wide gamut RGB for benchmarks")),
        (b"cprt", text_tag("No copyright, use freely")),
        (b"wtpt", xyz_tag(0.9642, 1.0, 0.8249)),
        (b"rXYZ", xyz_tag(0.7977, 0.2880, 0.0)),
        (b"gXYZ", xyz_tag(0.1352, 0.7119, 0.0)),
        (b"bXYZ", xyz_tag(0.0313, 0.0001, 0.8249)),
        (b"rTRC", curve_tag(1.8)),
        (b"gTRC", curve_tag(1.8)),
        (b"bTRC", curve_tag(1.8)),
    ]
    table = struct.pack(">I", len(tags))
    data = b""
    offset = 128 + 4 + 12 * len(tags)
    for signature, body in tags:
        while len(body) % 4:
            body += b"\0"
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = 128 + len(table) + len(data)
    header = (struct.pack(">I", size) + b"none" + struct.pack(">I", 0x02100000) + b"mntr"
              + b"RGB " + b"XYZ " + b"\0" * 12 + b"acsp" + b"\0" * 4 + struct.pack(">I", 0)
              + b"\0" * 8 + b"\0" * 8 + struct.pack(">I", 0)
              + s15f16(0.9642) + s15f16(1.0) + s15f16(0.8249) + b"\0" * 4 + b"\0" * 16
              + b"\0" * 28)
    assert len(header) == 128, len(header)
    return header + table + data


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(profile())
