#include "kernel/handle_table.h"

namespace platform_internal {
namespace {

// Bits 56..63 hold the marker, 48..51 the kind, 24..47 the generation and
// 0..23 the slot index.
constexpr uintptr_t kMarker = 0xE5;
constexpr int kMarkerShift = 56;
constexpr int kKindShift = 48;
constexpr int kGenerationShift = 24;
constexpr uintptr_t kFieldMask = 0xFFFFFF;

uintptr_t encode(HandleKind kind, uint32_t generation, uint32_t index) {
    return (kMarker << kMarkerShift) | (uintptr_t(kind) << kKindShift) |
           ((uintptr_t(generation) & kFieldMask) << kGenerationShift) | (uintptr_t(index));
}

bool decode(uintptr_t value, HandleKind &kind, uint32_t &generation, uint32_t &index) {
    if ((value >> kMarkerShift) != kMarker) return false;
    if (((value >> (kKindShift + 4)) & 0xF) != 0) return false;
    kind = HandleKind((value >> kKindShift) & 0xF);
    generation = uint32_t((value >> kGenerationShift) & kFieldMask);
    index = uint32_t(value & kFieldMask);
    return true;
}

}  // namespace

uintptr_t HandleTable::add(HandleKind kind, std::shared_ptr<HandleObject> object) {
    if (!object) return 0;
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (slots_.size() >= kMaxSlots) return 0;
        slots_.emplace_back();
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
    Slot &slot = slots_[handle & kFieldMask];
    std::shared_ptr<HandleObject> object = std::move(slot.object);
    slot.object.reset();
    // Generation 0 is never issued, so that a zeroed field never matches.
    slot.generation = (slot.generation + 1) & kFieldMask;
    if (slot.generation == 0) slot.generation = 1;
    freeSlots_.push_back(uint32_t(handle & kFieldMask));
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
