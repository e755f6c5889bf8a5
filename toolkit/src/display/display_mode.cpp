#include "display/display_mode.h"

#include <atomic>

namespace tk {
namespace {

// Constant-initialised to 0; paints on several threads read and change it
// without a lock.
std::atomic<uint32_t> g_displayMode{0};

}  // namespace

uint32_t getDisplayMode() { return g_displayMode.load(std::memory_order_relaxed); }

int setDisplayMode(uint32_t mask, uint32_t value) {
    uint32_t word = g_displayMode.load(std::memory_order_relaxed);
    while (!g_displayMode.compare_exchange_weak(word, (word & ~mask) | (value & mask),
                                                std::memory_order_relaxed)) {
    }
    return TK_SUCCESS;
}

ScaleMode scaleModeOf(uint32_t displayMode) {
    if (displayMode & TK_DISPLAY_BICUBIC) return ScaleMode::Bicubic;
    if (displayMode & TK_DISPLAY_RESAMPLE) return ScaleMode::Resample;
    return ScaleMode::Nearest;
}

}  // namespace tk
