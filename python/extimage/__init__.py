"""Pictures as arrays, thumbnails, contact sheets and photo dates.

    img = extimage.load("photo.jpg", size=(800, 600))
    pixels = numpy.asarray(img)        # height x width x 3 (or 4) uint8, no copy
    img.save("small.png")
"""

from ._error import Error
from ._extimage import Image, centred, date, load, sheet, sheet_layout, thumbnail

__all__ = ["Error", "Image", "centred", "date", "load", "sheet", "sheet_layout", "thumbnail"]
