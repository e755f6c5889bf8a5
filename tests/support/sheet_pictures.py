"""Writes the pictures of the contact-sheet tests with Pillow, so that the
sheet is made from files another program wrote:

  a_photo.jpg   1600 x 1200 JPEG, smooth colours (large enough that a reader
                that reduces while decoding does so)
  b_badge.png   300 x 200 PNG with alpha: opaque, with a transparent
                ellipse in the middle
  c_bands.gif   200 x 300 GIF (taller than wide), six bands of colour
  d_small.gif   50 x 30 GIF, smaller than a cell: placed at its own size
  e_ramp.png    160 x 60 PNG whose alpha rises from 0 at the left to 255 at
                the right inside an opaque frame: every level of soft edge
  f_clear.gif   60 x 40 GIF with a transparent colour: an opaque frame round
                a clear middle with an opaque bar across it

Every opaque pixel is bright (each channel 96 or more), so that a picture
stands out from a sheet's dark background to its last row and column.

usage: sheet_pictures.py DIR
"""
import os
import sys

from PIL import Image, ImageDraw


def ramp(width, height, low, high, across):
    """A band rising from low to high across (or down) the picture."""
    gradient = Image.linear_gradient("L")  # 0 at the top to 255 at the bottom
    if across:
        gradient = gradient.transpose(Image.Transpose.ROTATE_90).transpose(
            Image.Transpose.FLIP_LEFT_RIGHT)
    return gradient.resize((width, height), Image.Resampling.BILINEAR).point(
        lambda v: low + (high - low) * v // 255)


def photo():
    width, height = 1600, 1200
    return Image.merge("RGB", (ramp(width, height, 96, 246, True),
                               ramp(width, height, 96, 246, False),
                               ramp(width, height, 200, 100, True)))


def badge():
    width, height = 300, 200
    alpha = Image.new("L", (width, height), 255)
    ImageDraw.Draw(alpha).ellipse((90, 50, 210, 150), fill=0)
    return Image.merge("RGBA", (Image.new("L", (width, height), 255),
                                ramp(width, height, 160, 250, False),
                                ramp(width, height, 160, 250, True), alpha))


BANDS = [(250, 120, 120), (120, 250, 120), (120, 120, 250), (250, 250, 120), (120, 250, 250),
         (250, 120, 250)]


def bands():
    image = Image.new("P", (200, 300))
    image.putpalette([c for band in BANDS for c in band] + [0, 0, 0] * (256 - len(BANDS)))
    image.putdata([y // 50 for y in range(300) for x in range(200)])
    return image


def small():
    image = Image.new("P", (50, 30))
    image.putpalette([240, 200, 100, 100, 200, 240] + [0, 0, 0] * 254)
    image.putdata([0 if x < 25 else 1 for y in range(30) for x in range(50)])
    return image


def soft_ramp():
    width, height, frame = 160, 60, 3
    alpha = ramp(width, height, 255, 0, True)  # the gradient runs the other way
    ImageDraw.Draw(alpha).rectangle((0, 0, width - 1, height - 1), outline=255, width=frame)
    return Image.merge("RGBA", (Image.new("L", (width, height), 250),
                                ramp(width, height, 120, 250, False),
                                Image.new("L", (width, height), 110), alpha))


def clear_gif():
    image = Image.new("P", (60, 40), 1)
    image.putpalette([0, 0, 0, 250, 180, 120, 120, 220, 250] + [0, 0, 0] * 253)
    draw = ImageDraw.Draw(image)
    draw.rectangle((4, 4, 55, 35), fill=0)
    draw.rectangle((4, 18, 55, 21), fill=2)
    return image


def main():
    folder = sys.argv[1]
    photo().save(os.path.join(folder, "a_photo.jpg"), quality=92)
    badge().save(os.path.join(folder, "b_badge.png"))
    bands().save(os.path.join(folder, "c_bands.gif"))
    small().save(os.path.join(folder, "d_small.gif"))
    soft_ramp().save(os.path.join(folder, "e_ramp.png"))
    clear_gif().save(os.path.join(folder, "f_clear.gif"), transparency=0)


if __name__ == "__main__":
    main()
