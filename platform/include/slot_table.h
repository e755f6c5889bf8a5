// A table of shared objects named by slot and generation: the one table
// behind every id the libraries hand out (platform handles, the toolkit's
// pixel memories, frame lists and playbacks).
//
// A key names a slot and the generation the slot had when the object was
// filed. Removing the object gives the slot a new generation, so every copy
// of the old key is stale from then on, even once the slot holds another
// object. A slot that has issued its last generation is retired instead of
// starting over, so no stale key can ever match a live one. Each object is
// filed with a small kind, and a lookup names the kind it expects, so that
// a key of one kind of object is never taken for another.
//
// Objects are held by shared ownership: a lookup hands out an owner (or runs
// a callback on the object under the lock), never a bare pointer that a
// remove on another thread could leave dangling. A removed object is handed
// back to the caller, who drops it outside the lock.
//
//     SlotTable<Picture> pictures;
//     const SlotKey key = pictures.add(std::make_shared<Picture>());
//     if (!key) ...                                  // full, or out of memory
//     if (std::shared_ptr<Picture> p = pictures.find(key)) ...
//     pictures.remove(key);                          // `key` names nothing now
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "vector_room.h"

// Where an object is filed. Generation 0 is never issued, so a zeroed key
// names nothing.
struct SlotKey {
    uint32_t index = 0;
    uint32_t generation = 0;

    explicit operator bool() const { return generation != 0; }
    friend bool operator==(const SlotKey &, const SlotKey &) = default;
};

// The lock of a table whose every call is made under a lock its caller
// already holds, across the lookup and the caller's own work on the object
// (the platform keeps all of its objects under one such lock). The table
// then takes no second lock of its own.
struct LockHeldByCaller {
    void lock() {}
    void unlock() {}
};

template <class T, class Mutex = std::mutex>
class SlotTable {
public:
    // Generations are 32 bits wide: a slot serves some four billion objects
    // before it is retired.
    static constexpr uint32_t kLastGeneration = UINT32_MAX;

    // At most `maxSlots` slots are ever made (live, free or retired), so at
    // most that many objects live at once; each slot is retired after
    // generation `lastGeneration`. Callers that pack keys into narrower ids
    // pass the widths of their fields; tests pass small ones.
    explicit SlotTable(uint32_t maxSlots = UINT32_MAX, uint32_t lastGeneration = kLastGeneration)
        : maxSlots_(maxSlots), lastGeneration_(lastGeneration < 1 ? 1 : lastGeneration) {}
    SlotTable(const SlotTable &) = delete;
    SlotTable &operator=(const SlotTable &) = delete;

    // Files the object under a new key; a null key when the object is null,
    // every slot is taken or retired, or memory runs out.
    SlotKey add(std::shared_ptr<T> object, uint8_t kind = 0) {
        if (!object) return {};
        std::lock_guard<Mutex> lock(mutex_);
        uint32_t index;
        if (!freeSlots_.empty()) {
            index = freeSlots_.back();
            freeSlots_.pop_back();
        } else {
            if (slots_.size() >= maxSlots_) return {};
            try {
                // Room for every slot on the free list, so that removing an
                // object never needs memory.
                reserveRoom(freeSlots_, slots_.size() + 1);
                slots_.emplace_back();
            } catch (const std::bad_alloc &) {
                return {};
            }
            index = uint32_t(slots_.size() - 1);
        }
        Slot &slot = slots_[index];
        slot.kind = kind;
        slot.object = std::move(object);
        ++live_;
        return SlotKey{index, slot.generation};
    }

    // An owner of the object filed under the key with that kind; null when
    // the key is stale, of another kind or names nothing.
    std::shared_ptr<T> find(SlotKey key, uint8_t kind = 0) const {
        std::lock_guard<Mutex> lock(mutex_);
        const Slot *slot = liveSlot(key, kind);
        return slot ? slot->object : nullptr;
    }

    // Runs `work(object)` under the table's lock when the key names a live
    // object of that kind; false (and nothing run) otherwise. For short work
    // that must not race with a remove; `work` must not call the table.
    template <class Work>
    bool visit(SlotKey key, uint8_t kind, Work &&work) const {
        std::lock_guard<Mutex> lock(mutex_);
        const Slot *slot = liveSlot(key, kind);
        if (!slot) return false;
        std::forward<Work>(work)(*slot->object);
        return true;
    }

    // Whether the key names a live object of that kind.
    bool contains(SlotKey key, uint8_t kind = 0) const {
        std::lock_guard<Mutex> lock(mutex_);
        return liveSlot(key, kind) != nullptr;
    }

    // Takes the object out of the table and hands it back (null when the key
    // names nothing live of that kind); the caller drops it, outside the lock.
    // Never needs memory.
    std::shared_ptr<T> remove(SlotKey key, uint8_t kind = 0) {
        std::lock_guard<Mutex> lock(mutex_);
        if (!liveSlot(key, kind)) return nullptr;
        Slot &slot = slots_[key.index];
        std::shared_ptr<T> object = std::move(slot.object);
        slot.object.reset();
        --live_;
        // A slot that has issued its last generation is never used again.
        if (slot.generation < lastGeneration_) {
            ++slot.generation;
            freeSlots_.push_back(key.index);
        }
        return object;
    }

    // Objects in the table.
    uint32_t liveCount() const {
        std::lock_guard<Mutex> lock(mutex_);
        return live_;
    }

private:
    struct Slot {
        uint32_t generation = 1;
        uint8_t kind = 0;
        std::shared_ptr<T> object;  // null while the slot is free or retired
    };

    // The caller holds the lock.
    const Slot *liveSlot(SlotKey key, uint8_t kind) const {
        if (key.index >= slots_.size()) return nullptr;
        const Slot &slot = slots_[key.index];
        if (!slot.object || slot.generation != key.generation || slot.kind != kind) return nullptr;
        return &slot;
    }

    const uint32_t maxSlots_;
    const uint32_t lastGeneration_;
    mutable Mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;  // slots that are empty and not retired
    uint32_t live_ = 0;
};
