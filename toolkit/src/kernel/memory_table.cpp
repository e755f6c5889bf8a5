/*
 * Keeps bitmap memories in numbered slots and checks a key's id and generation under one mutex
 * before touching a slot. Adding reuses the most recently freed id before it grows the slot list;
 * removing empties the slot, raises its generation and puts the id back on the free list. Lookups
 * hand out counted references, so the pixels are freed only when the last holder lets go.
 */
#include "kernel/memory_table.h"

#include <algorithm>
#include <new>

#include "kernel/large_block.h"

namespace tk {

BitmapMemory::~BitmapMemory() { freeBlock(pixels, byteCount); }

// The last generation is raised to at least 1 because every slot starts at generation 1.
MemoryTable::MemoryTable(uint32_t maxIds, uint32_t lastGeneration)
    : maxIds_(maxIds), lastGeneration_(std::max(lastGeneration, 1u)) {}

MemoryKey MemoryTable::add(std::shared_ptr<BitmapMemory> memory) {
    if (!memory) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t id;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        if (slots_.size() >= maxIds_) return {};
        try {
            // Room for every id on the free list, so that removing a memory
            // never needs memory.
            freeIds_.reserve(slots_.size() + 1);
            slots_.emplace_back();
        } catch (const std::bad_alloc &) {
            return {};
        }
        id = uint32_t(slots_.size());
    }
    Slot &slot = slots_[id - 1];
    slot.memory = std::move(memory);
    ++live_;
    return MemoryKey{id, slot.generation};
}

MemoryRef MemoryTable::find(MemoryKey key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key.id == 0 || key.id > slots_.size()) return MemoryRef();
    const Slot &slot = slots_[key.id - 1];
    if (slot.generation != key.generation) return MemoryRef();
    return MemoryRef(slot.memory);
}

MemoryKey MemoryTable::alias(MemoryKey key) {
    // The lock must be released before add(), which takes the same non-recursive mutex. This local
    // reference keeps the pixels alive in between, even if another thread removes the key.
    std::shared_ptr<BitmapMemory> memory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (key.id == 0 || key.id > slots_.size()) return {};
        const Slot &slot = slots_[key.id - 1];
        if (slot.generation != key.generation) return {};
        memory = slot.memory;
    }
    return add(std::move(memory));
}

std::shared_ptr<BitmapMemory> MemoryTable::remove(MemoryKey key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key.id == 0 || key.id > slots_.size()) return nullptr;
    Slot &slot = slots_[key.id - 1];
    if (!slot.memory || slot.generation != key.generation) return nullptr;
    // Moved out and returned, so that a last reference frees its pixels in the caller and not
    // under the mutex.
    std::shared_ptr<BitmapMemory> memory = std::move(slot.memory);
    slot.memory.reset();
    --live_;
    // A slot that has issued its last generation is never used again.
    if (slot.generation < lastGeneration_) {
        ++slot.generation;
        freeIds_.push_back(key.id);
    }
    return memory;
}

uint32_t MemoryTable::liveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

MemoryTable &memoryTable() {
    static MemoryTable *table = new MemoryTable;
    return *table;
}

}  // namespace tk
