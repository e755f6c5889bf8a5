// The process-wide table behind every handle the platform issues.
//
// A handle value encodes a marker, the kind of object, the slot's generation
// and the slot's index in the platform's slot table (slot_table.h), which
// refuses stale handles and retires slots whose generations are used up. The
// marker puts the value outside the canonical address range, so a handle
// never equals a real pointer and a stray dereference of one faults at once
// instead of reading memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "slot_table.h"

namespace platform_internal {

enum class HandleKind : uint8_t {
    DeviceContext = 1,
    Bitmap = 2,
    Palette = 3,
    Window = 4,
    GlobalMemory = 5,
};

// Base of every object a handle can name.
struct HandleObject {
    virtual ~HandleObject() = default;
};

// Every call is made under platformMutex(), which the platform holds from a
// lookup to the end of its change to the object; the table takes no lock of
// its own, so a lookup on every GDI call costs no second lock.
class HandleTable {
public:
    // Slots are numbered in 20 bits: about a million live handles at most.
    static constexpr uint32_t kMaxSlots = 1u << 20;
    // Generations are 32 bits wide: a slot serves some four billion objects
    // before it is retired.
    static constexpr uint32_t kLastGeneration = UINT32_MAX;

    // The process's table uses the full widths; a smaller table (for tests of
    // a full table and of retired slots) takes at most `maxSlots` slots and
    // retires each after generation `lastGeneration`.
    explicit HandleTable(uint32_t maxSlots = kMaxSlots, uint32_t lastGeneration = kLastGeneration);

    // A new handle for the object, or 0 when the table is full.
    uintptr_t add(HandleKind kind, std::shared_ptr<HandleObject> object);
    // The object named by a live handle of the given kind, or null.
    std::shared_ptr<HandleObject> find(uintptr_t handle, HandleKind kind) const;
    // The kind of a live handle; false for anything else.
    bool kindOf(uintptr_t handle, HandleKind &kind) const;
    // Removes a live handle of the given kind and returns its object (null
    // when the handle was not live).
    std::shared_ptr<HandleObject> remove(uintptr_t handle, HandleKind kind);

    template <class T>
    std::shared_ptr<T> findAs(uintptr_t handle, HandleKind kind) const {
        return std::static_pointer_cast<T>(find(handle, kind));
    }

private:
    SlotTable<HandleObject, LockHeldByCaller> slots_;
};

// Every handle operation and every change to an object's state (selections,
// modes, lock counts) happens under this one lock. Pixel work runs outside
// it on surfaces held by shared ownership.
std::mutex &platformMutex();
// The table; the caller holds platformMutex().
HandleTable &handleTable();

inline uintptr_t handleValue(const void *handle) { return reinterpret_cast<uintptr_t>(handle); }
template <class H>
H handleFromValue(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

}  // namespace platform_internal
