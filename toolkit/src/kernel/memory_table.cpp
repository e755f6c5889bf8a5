/*
 * Turns the keys that bitmap handles carry into slot table keys and back, so that each lookup,
 * filing or removal here is one on the slot table.
 */
#include "kernel/memory_table.h"

#include "kernel/large_block.h"

namespace tk {

namespace {

SlotKey slotOf(MemoryKey key) {
    // Id 0 names nothing: its slot key is the null key.
    if (key.id == 0) return {};
    // Id 1 is slot 0; without the check above, id 0 would wrap round to slot 4294967295.
    return SlotKey{key.id - 1, key.generation};
}

MemoryKey keyFromSlot(SlotKey key) {
    if (!key) return {};
    return MemoryKey{key.index + 1, key.generation};
}

}  // namespace

BitmapMemory::~BitmapMemory() { freeBlock(pixels, byteCount); }

MemoryKey MemoryTable::add(std::shared_ptr<BitmapMemory> memory) {
    return keyFromSlot(slots_.add(std::move(memory)));
}

MemoryRef MemoryTable::find(MemoryKey key) const { return MemoryRef(slots_.find(slotOf(key))); }

bool MemoryTable::contains(MemoryKey key) const { return slots_.contains(slotOf(key)); }

MemoryKey MemoryTable::alias(MemoryKey key) {
    // The counted reference found here keeps the memory alive until add has filed it under its
    // second key.
    std::shared_ptr<BitmapMemory> memory = slots_.find(slotOf(key));
    return memory ? add(std::move(memory)) : MemoryKey{};
}

std::shared_ptr<BitmapMemory> MemoryTable::remove(MemoryKey key) {
    return slots_.remove(slotOf(key));
}

MemoryTable &memoryTable() {
    static MemoryTable *table = new MemoryTable;
    return *table;
}

}  // namespace tk
