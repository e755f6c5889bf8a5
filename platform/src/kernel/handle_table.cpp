#include "kernel/handle_table.h"

#include <algorithm>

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

uintptr_t encode(HandleKind kind, SlotKey key) {
    return (kMarker << kMarkerShift) | (uintptr_t(kind) << kKindShift) |
           (uintptr_t(key.generation) << kGenerationShift) | uintptr_t(key.index);
}

// The kind and key a value spells; false for a value no handle has. The
// table then checks that the slot's generation and kind match.
bool decode(uintptr_t value, HandleKind &kind, SlotKey &key) {
    if ((value >> kMarkerShift) != kMarker) return false;
    kind = HandleKind((value >> kKindShift) & kKindMask);
    key.generation = uint32_t((value >> kGenerationShift) & kGenerationMask);
    key.index = uint32_t(value & kIndexMask);
    return true;
}

// The key of a handle of the given kind; a null key for anything else.
SlotKey keyOf(uintptr_t handle, HandleKind kind) {
    HandleKind handleKind;
    SlotKey key;
    if (!decode(handle, handleKind, key) || handleKind != kind) return {};
    return key;
}

}  // namespace

HandleTable::HandleTable(uint32_t maxSlots, uint32_t lastGeneration)
    : slots_(std::min(maxSlots, kMaxSlots), lastGeneration) {}

uintptr_t HandleTable::add(HandleKind kind, std::shared_ptr<HandleObject> object) {
    const SlotKey key = slots_.add(std::move(object), uint8_t(kind));
    return key ? encode(kind, key) : 0;
}

std::shared_ptr<HandleObject> HandleTable::find(uintptr_t handle, HandleKind kind) const {
    const SlotKey key = keyOf(handle, kind);
    return key ? slots_.find(key, uint8_t(kind)) : nullptr;
}

bool HandleTable::kindOf(uintptr_t handle, HandleKind &kind) const {
    HandleKind handleKind;
    SlotKey key;
    if (!decode(handle, handleKind, key) || !slots_.contains(key, uint8_t(handleKind)))
        return false;
    kind = handleKind;
    return true;
}

std::shared_ptr<HandleObject> HandleTable::remove(uintptr_t handle, HandleKind kind) {
    const SlotKey key = keyOf(handle, kind);
    return key ? slots_.remove(key, uint8_t(kind)) : nullptr;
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
