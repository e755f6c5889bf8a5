// A table of toolkit-side objects (frame lists, playbacks) named by 32-bit
// ids: a key of the toolkit's slot table (slot_table.h) packed into one
// word, the generation in the high half and the slot in the low half. A
// slot is retired once its generations are used up, so an id is never given
// out twice and the handle of an object that is gone never names another.
#pragma once

#include <cstdint>
#include <memory>

#include "slot_table.h"

namespace tk {

template <class T>
class ObjectTable {
public:
    // 65536 objects of a kind live at once; each slot serves 65535 of them.
    static constexpr int kIndexBits = 16;
    static constexpr uint32_t kMaxSlots = 1u << kIndexBits;
    static constexpr uint32_t kLastGeneration = (1u << (32 - kIndexBits)) - 1;

    // Files the object under a new id; 0 when no id is left or memory runs out.
    uint32_t add(std::shared_ptr<T> object) {
        const SlotKey key = slots_.add(std::move(object));
        // The generation is never 0, so neither is the id.
        return key ? (key.generation << kIndexBits) | key.index : 0;
    }

    // The object filed under the id, or null.
    std::shared_ptr<T> find(uint32_t id) const { return slots_.find(keyOf(id)); }

    // Takes the object out of the table (null when the id names none); the
    // caller drops it, outside the lock.
    std::shared_ptr<T> remove(uint32_t id) { return slots_.remove(keyOf(id)); }

private:
    static SlotKey keyOf(uint32_t id) { return SlotKey{id & (kMaxSlots - 1), id >> kIndexBits}; }

    SlotTable<T> slots_{kMaxSlots, kLastGeneration};
};

}  // namespace tk
