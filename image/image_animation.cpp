// Animated pictures: loading every frame with the first one shown, playing a
// file into a window, and letting the frames go.
//
// Every toolkit result is checked: a file that cannot be read leaves the
// object empty, and a playback that fails ends the loop. A frame list or
// playback object is destroyed once, and its field cleared with it; what the
// object held is released before a new handle takes its place.
#include <cstring>

#include "extImage.h"
#include "load_options.h"
#include "toolkit.h"
#include "win_gdi.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr uint32_t kInfoRecordSize = sizeof(struct_file_information);
constexpr uint32_t kOrdinaryMemory = 1;
// Frames at the toolkit's frame depth, in the toolkit's first colour order.
constexpr int32_t kFrameDepth = 0;
constexpr int32_t kFrameOrder = 0;
constexpr uint32_t kClearUpdate = 1;
constexpr uint32_t kKeepLastFrame = TK_PLAYBACK_END_KEEP;

// The canvas every frame is drawn on: frame 0's size and format, no palette
// and no pixels of its own yet.
int makeCanvas(struct_TK_Bitmap *canvas, const struct_TK_Bitmap &frame) {
    return toolkit().createBitmap(canvas, kBitmapRecordSize, kOrdinaryMemory, frame.Width,
                                  frame.Height, frame.BitsPerPixel, frame.Order, nullptr,
                                  frame.ViewPerspective, nullptr, 0);
}

// Paints the part of the canvas the playback changed into the window: the
// whole canvas mapped onto the destination, clipped to the update. False
// when the window gives no device context (it is gone).
bool paintUpdate(HWND window, HPLAYBACK playback, struct_TK_Bitmap *canvas, HPALETTE palette,
                 const RECT &destination) {
    RECT update{0, 0, 0, 0};
    toolkit().getPlaybackUpdateRect(playback, &update, kClearUpdate);
    HDC dc = GetDC(window);
    if (!dc) return false;
    HPALETTE previous = nullptr;
    if (palette) {
        previous = SelectPalette(dc, palette, TRUE);
        RealizePalette(dc);
    }
    toolkit().paintBitmap(dc, canvas, nullptr, &update, &destination, nullptr, SRCCOPY);
    if (palette && previous) SelectPalette(dc, previous, TRUE);
    ReleaseDC(window, dc);
    return true;
}

}  // namespace

void extImage::releaseAnimation() {
    if (playback) toolkit().destroyPlayback(playback, nullptr);
    playback = 0;
    if (bitmapList) toolkit().destroyFrameList(bitmapList);
    bitmapList = 0;
}

void extImage::replacePalette(HPALETTE made) {
    if (palette && palette != made) DeleteObject(palette);
    palette = made;
}

int extImage::AniLoadFile(HDC dc, unsigned short *path) {
    // What the object held goes first, so that whatever happens below no
    // earlier handle is left behind or overwritten.
    releaseAnimation();
    replacePalette(nullptr);
    toolkit().freeBitmap(&bitmap);
    toolkit().freeBitmap(&alphaBitmap);
    magicNumber = kLoadedMarker;

    // The information read and the frame list read the job's one source, so
    // an animation from a pipe or FIFO is read once for both.
    const TkSource source(path);
    struct_load_options options = imageloading::makeLoadOptions(true);
    source.useIn(&options);
    fileInfo.uStructSize = kInfoRecordSize;
    int status = toolkit().readFileInfo(path, &fileInfo, kInfoRecordSize, 0, &options);
    if (status == TK_SUCCESS)
        status = toolkit().loadFrameList(path, &bitmapList, kFrameDepth, kFrameOrder, nullptr,
                                         &fileInfo);
    struct_TK_Bitmap first;
    std::memset(&first, 0, sizeof(first));
    if (status == TK_SUCCESS)
        status = toolkit().getFrameListItem(bitmapList, 0, &first, kBitmapRecordSize);
    if (status == TK_SUCCESS) {
        replacePalette(toolkit().makePaintPalette(dc, &first));
        status = makeCanvas(&bitmap, first);
    }
    if (status == TK_SUCCESS) {
        if (fileInfo.Flags & TK_INFO_BACKGROUND) bitmap.BackgroundColor = fileInfo.BackgroundColor;
        status = toolkit().bitmapCopy(&bitmap, &first);
    }
    if (status != TK_SUCCESS) {
        // The object ends empty, holding nothing of the file.
        replacePalette(nullptr);
        Delete();
        return status;
    }
    return 0;
}

void extImage::PlayAnimate(unsigned short *path, HWND window, CRect destination) {
    HBITMAPLIST list = 0;
    if (toolkit().loadFrameList(path, &list, kFrameDepth, kFrameOrder, nullptr, nullptr) !=
        TK_SUCCESS)
        return;
    releaseAnimation();
    bitmapList = list;

    struct_TK_Bitmap first;
    std::memset(&first, 0, sizeof(first));
    struct_TK_Bitmap canvas;
    std::memset(&canvas, 0, sizeof(canvas));
    HPLAYBACK player = 0;
    bool ready = toolkit().getFrameListItem(bitmapList, 0, &first, kBitmapRecordSize) == TK_SUCCESS;
    if (ready) {
        HDC dc = GetDC(window);
        ready = dc != nullptr;
        if (ready) {
            replacePalette(toolkit().makePaintPalette(dc, &first));
            ReleaseDC(window, dc);
        }
    }
    if (ready) ready = makeCanvas(&canvas, first) == TK_SUCCESS;
    if (ready) {
        // The canvas takes the picture's place.
        toolkit().freeBitmap(&bitmap);
        toolkit().freeBitmap(&alphaBitmap);
        bitmap = canvas;
        ready = toolkit().bitmapCopy(&bitmap, &first) == TK_SUCCESS &&
                toolkit().createPlayback(&player, &bitmap, bitmapList, 0) == TK_SUCCESS;
    }

    // The playback sleeps out each frame's delay itself; this loop waits
    // for nothing and ends on the end state or on any failure.
    while (ready) {
        uint32_t state = 0;
        if (toolkit().processPlayback(player, &state) != TK_SUCCESS) break;
        if (state == TK_PLAYBACK_POST_CLEAR || state == TK_PLAYBACK_POST_RENDER) {
            if (!paintUpdate(window, player, &bitmap, palette, destination)) break;
        } else if (state == TK_PLAYBACK_WAIT_INPUT) {
            toolkit().cancelPlaybackWait(player);
        } else if (state == TK_PLAYBACK_END) {
            toolkit().endPlayback(player, kKeepLastFrame);
            break;
        }
    }

    if (player) toolkit().destroyPlayback(player, nullptr);
    releaseAnimation();
}

int extImage::AniDelete() {
    if (magicNumber == kLoadedMarker) releaseAnimation();
    return 0;
}
