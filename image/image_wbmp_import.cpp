// Opening WBMP files, which the toolkit does not read, through the library's
// own codec.
#include "CExtWbmp.h"
#include "extImage.h"
#include "toolkit.h"

bool extImage::importWbmp(CStringT &path, int *conversion) {
    CExtWbmp codec;
    if (!codec.Decode(path)) return false;
    HDC screen = GetDC(nullptr);
    *conversion = toolkit().convertDeviceBitmap(screen, &bitmap, sizeof(struct_TK_Bitmap),
                                                codec.conversionBitmap, nullptr);
    if (*conversion == TK_SUCCESS) magicNumber = kLoadedMarker;
    ReleaseDC(nullptr, screen);
    // The device bitmap's last use was the conversion: it is released here,
    // once, and the codec no longer names it.
    if (codec.conversionBitmap) {
        DeleteObject(codec.conversionBitmap);
        codec.conversionBitmap = nullptr;
    }
    return true;
}

int extImage::CreateWBMPImage(CStringT &path) {
    int conversion = TK_FAILURE;
    return importWbmp(path, &conversion) ? 1 : 0;
}
