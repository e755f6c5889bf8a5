#!/usr/bin/python3
"""Makes the portrait sample pictures in samples/ (run by hand; the files are
small and committed). Needs Debian's python3-pil. The pictures are drawn from
simple shapes and gradients, so they are the project's own."""
import math
import os
import random

from PIL import Image, ImageDraw, ImageFilter

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
rng = random.Random(7)


def gradient(size, top, bottom):
    w, h = size
    im = Image.new("RGB", size)
    d = ImageDraw.Draw(im)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return im


def lighthouse():
    im = gradient((200, 300), (40, 90, 170), (250, 190, 120))
    d = ImageDraw.Draw(im)
    d.ellipse([120, 60, 170, 110], fill=(255, 235, 160))
    d.rectangle([0, 220, 200, 300], fill=(20, 60, 110))
    for i in range(40):
        x = rng.randrange(0, 200)
        y = rng.randrange(225, 300)
        d.line([(x, y), (x + 12, y)], fill=(120, 170, 220))
    d.polygon([(70, 220), (90, 90), (110, 90), (130, 220)], fill=(235, 235, 235))
    for y in (120, 160, 200):
        d.rectangle([80, y, 120, y + 12], fill=(200, 30, 40))
    d.rectangle([84, 72, 116, 90], fill=(255, 250, 200))
    d.polygon([(80, 72), (100, 55), (120, 72)], fill=(60, 30, 30))
    im.save(os.path.join(here, "lighthouse.jpg"), quality=88)


def tower():
    im = gradient((180, 320), (10, 10, 40), (70, 40, 110)).convert("RGBA")
    d = ImageDraw.Draw(im)
    for _ in range(60):
        x, y = rng.randrange(180), rng.randrange(200)
        d.point((x, y), fill=(255, 255, 255, 255))
    for i in range(9):
        x0 = 10 + i * 18
        h = rng.randrange(80, 240)
        d.rectangle([x0, 320 - h, x0 + 14, 320], fill=(30 + i * 8, 30, 60, 255))
        for wy in range(320 - h + 6, 316, 12):
            if rng.random() < 0.6:
                d.rectangle([x0 + 3, wy, x0 + 7, wy + 4], fill=(250, 220, 120, 255))
    # A see-through corner shows the alpha channel when painted.
    for y in range(40):
        for x in range(40):
            if x + y < 40:
                im.putpixel((x, y), (0, 0, 0, 0))
    im.save(os.path.join(here, "tower.png"), optimize=True)


def forest():
    im = gradient((160, 240), (170, 210, 230), (60, 120, 60))
    d = ImageDraw.Draw(im)
    for i in range(14):
        x = rng.randrange(-10, 160)
        base = rng.randrange(150, 240)
        h = rng.randrange(60, 120)
        green = (20, rng.randrange(80, 140), 40)
        d.polygon([(x, base), (x + 18, base - h), (x + 36, base)], fill=green)
        d.rectangle([x + 15, base, x + 21, base + 10], fill=(90, 60, 30))
    im.save(os.path.join(here, "forest.tif"), compression="tiff_lzw")


def bloom():
    im = Image.new("RGB", (180, 270), (30, 70, 40))
    d = ImageDraw.Draw(im)
    cx, cy = 90, 110
    for k in range(12):
        a = k * math.pi / 6
        x, y = cx + 45 * math.cos(a), cy + 45 * math.sin(a)
        d.ellipse([x - 24, y - 24, x + 24, y + 24], fill=(240, 110 + k * 8, 160))
    d.ellipse([cx - 22, cy - 22, cx + 22, cy + 22], fill=(250, 210, 60))
    d.line([(cx, cy + 40), (cx, 270)], fill=(40, 140, 50), width=6)
    im = im.filter(ImageFilter.SMOOTH)
    im.save(os.path.join(here, "bloom.webp"), quality=85)


def dunes():
    im = gradient((360, 220), (250, 200, 140), (200, 120, 60))
    d = ImageDraw.Draw(im)
    for band in range(5):
        pts = [(x, 120 + band * 22 + 10 * math.sin(x / 30 + band)) for x in range(0, 361, 8)]
        d.polygon(pts + [(360, 220), (0, 220)], fill=(220 - band * 25, 150 - band * 18, 80 - band * 10))
    d.ellipse([280, 30, 320, 70], fill=(255, 250, 220))
    im.save(os.path.join(here, "dunes.jpg"), quality=88, progressive=True)


for make in (lighthouse, tower, forest, bloom, dunes):
    make()
