#include "kernel/handle_table.h"

#include <algorithm>
#include <new>

namespace platform_internal {
namespace {

// Bits 56..63 hold the marker, 52..55 the kind, 20..51 the generation and
// 0..19 the slot index. The kind is never 0, so even where the top byte of
// an address is ignored the value lies far above any mapping.
constexpr uintptr_t kMarker = 0xE5;
constexpr int kMarkerShift = 56;
constexpr int kKindShift = 52;
constexpr uintptr_t kKindMask = 0xF;
constexpr int kGenerationShift = 20;
constexpr uintptr_t kGenerationMask = 0xFFFFFFFF;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kGenerationShift) - 1;

static_assert(sizeof(uintptr_t) == 8, "handle values need 64 bits");
static_assert(HandleTable::kMaxSlots - 1 <= kIndexMask, "slot indices fit their field");

uintptr_t encode(HandleKind kind, uint32_t generation, uint32_t index) {
    return (kMarker << kMarkerShift) | (uintptr_t(kind) << kKindShift) |
           (uintptr_t(generation) << kGenerationShift) | uintptr_t(index);
}

bool decode(uintptr_t value, HandleKind &kind, uint32_t &generation, uint32_t &index) {
    if ((value >> kMarkerShift) != kMarker) return false;
    kind = HandleKind((value >> kKindShift) & kKindMask);
    generation = uint32_t((value >> kGenerationShift) & kGenerationMask);
    index = uint32_t(value & kIndexMask);
    return true;
}

}  // namespace

HandleTable::HandleTable(uint32_t maxSlots, uint32_t lastGeneration)
    : maxSlots_(std::min(maxSlots, kMaxSlots)), lastGeneration_(std::max(lastGeneration, 1u)) {}

uintptr_t HandleTable::add(HandleKind kind, std::shared_ptr<HandleObject> object) {
    if (!object) return 0;
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (slots_.size() >= maxSlots_) return 0;
        try {
            // Room for every slot on the free list, so that removing an
            // object never needs memory.
            freeSlots_.reserve(slots_.size() + 1);
            slots_.emplace_back();
        } catch (const std::bad_alloc &) {
            return 0;
        }
        index = uint32_t(slots_.size() - 1);
    }
    Slot &slot = slots_[index];
    slot.kind = kind;
    slot.object = std::move(object);
    return encode(kind, slot.generation, index);
}

const HandleTable::Slot *HandleTable::liveSlot(uintptr_t handle, HandleKind kind) const {
    HandleKind handleKind;
    uint32_t generation, index;
    if (!decode(handle, handleKind, generation, index)) return nullptr;
    if (handleKind != kind || index >= slots_.size()) return nullptr;
    const Slot &slot = slots_[index];
    if (!slot.object || slot.kind != kind || slot.generation != generation) return nullptr;
    return &slot;
}

std::shared_ptr<HandleObject> HandleTable::find(uintptr_t handle, HandleKind kind) const {
    const Slot *slot = liveSlot(handle, kind);
    return slot ? slot->object : nullptr;
}

bool HandleTable::kindOf(uintptr_t handle, HandleKind &kind) const {
    HandleKind handleKind;
    uint32_t generation, index;
    if (!decode(handle, handleKind, generation, index)) return false;
    if (!liveSlot(handle, handleKind)) return false;
    kind = handleKind;
    return true;
}

std::shared_ptr<HandleObject> HandleTable::remove(uintptr_t handle, HandleKind kind) {
    if (!liveSlot(handle, kind)) return nullptr;
    const uint32_t index = uint32_t(handle & kIndexMask);
    Slot &slot = slots_[index];
    std::shared_ptr<HandleObject> object = std::move(slot.object);
    slot.object.reset();
    // Generation 0 is never issued, so that a zeroed field never matches; a
    // slot that has issued its last generation is never used again.
    if (slot.generation >= lastGeneration_) return object;
    ++slot.generation;
    freeSlots_.push_back(index);
    return object;
}

std::mutex &platformMutex() {
    // Constant-initialised: costs nothing at start-up.
    static std::mutex mutex;
    return mutex;
}

HandleTable &handleTable() {
    // Made on first use and never destroyed, so that objects released by
    // other static destructors at exit still find it.
    static HandleTable *table = new HandleTable;
    return *table;
}

}  // namespace platform_internal
