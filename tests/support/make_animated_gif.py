"""Writes an animated GIF with Pillow, for the tests that play a file another
program wrote: three frames on a 40 x 30 screen.

  frame 0  red all over, 60 ms, left as it is
  frame 1  a blue 10 x 10 square at (10, 10), the rest transparent, 80 ms,
           disposed to the background
  frame 2  a green 5 x 5 square at (0, 0), the rest transparent, 100 ms

usage: make_animated_gif.py OUT.gif
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 40, 30
# Palette: 0 red, 1 blue, 2 green, 3 the transparent index.
PALETTE = [255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255] + [0, 0, 0] * 252
TRANSPARENT = 3


def frame(fill, square=None):
    image = Image.new("P", (WIDTH, HEIGHT), fill)
    image.putpalette(PALETTE)
    if square:
        index, left, top, size = square
        image.paste(index, (left, top, left + size, top + size))
    image.info["transparency"] = TRANSPARENT
    return image


frames = [frame(0), frame(TRANSPARENT, (1, 10, 10, 10)), frame(TRANSPARENT, (2, 0, 0, 5))]
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[60, 80, 100],
               disposal=[1, 2, 1], transparency=TRANSPARENT, loop=0, optimize=False)
