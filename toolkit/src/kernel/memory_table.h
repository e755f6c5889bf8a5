// The pixel memories that bitmap handles name, and the table that names them.
//
// A handle names its memory by id and generation, a key of the toolkit's
// slot table (slot_table.h): removing a memory gives its slot a new
// generation, so every copy of the old handle is stale from then on, and a
// slot that has issued its last generation is retired, so no stale handle
// can ever match a live one.
//
// Memory is held by counted references: an operation takes one reference
// when it starts (resolve()) and works on the memory without the table's
// lock. A bitmap freed on another thread meanwhile stays alive until that
// operation drops its reference; the next operation on the freed handle is
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/region.h"
#include "slot_table.h"
#include "win_types.h"

namespace tk {

struct BitmapMemory {
    BitmapMemory() = default;
    ~BitmapMemory();  // frees the pixels
    BitmapMemory(const BitmapMemory &) = delete;
    BitmapMemory &operator=(const BitmapMemory &) = delete;

    uint8_t *pixels = nullptr;       // Height rows of BytesPerLine bytes, as ViewPerspective says
    size_t byteCount = 0;            // as allocated; never changes
    std::vector<RGBQUAD> palette;    // ColorsUsed entries for 1/4/8-bit pictures
    std::unique_ptr<Region> region;  // paint region, in picture coordinates (top row 0)
};

// A counted reference to a bitmap's memory, held for the length of one
// operation. Helpers that borrow the memory for a call take a plain pointer,
// which a held reference converts to; a temporary reference hands out no
// pointer (it would dangle once the temporary is gone), so
// `BitmapMemory *p = resolve(bitmap);` does not compile.
class MemoryRef {
public:
    MemoryRef() = default;
    explicit MemoryRef(std::shared_ptr<BitmapMemory> memory) : memory_(std::move(memory)) {}

    explicit operator bool() const { return memory_ != nullptr; }
    BitmapMemory *operator->() const & { return memory_.get(); }
    BitmapMemory *operator->() const && = delete;
    BitmapMemory &operator*() const & { return *memory_; }
    BitmapMemory &operator*() const && = delete;
    BitmapMemory *get() const & { return memory_.get(); }
    BitmapMemory *get() const && = delete;
    operator BitmapMemory *() const & { return memory_.get(); }
    operator BitmapMemory *() const && = delete;

    friend bool operator==(const MemoryRef &a, const MemoryRef &b) {
        return a.memory_ == b.memory_;
    }

private:
    std::shared_ptr<BitmapMemory> memory_;
};

// What a handle holds of its memory's name: MemoryId and MemoryGeneration.
struct MemoryKey {
    uint32_t id = 0;  // 0 names nothing
    uint32_t generation = 0;
};

class MemoryTable {
public:
    // Generations are 32 bits wide: a slot serves some four billion pictures
    // before it is retired.
    static constexpr uint32_t kLastGeneration = UINT32_MAX;

    // The process's table uses the full widths; a smaller one (for tests of a
    // full table and of retired slots) hands out ids up to `maxIds` and
    // retires each slot after generation `lastGeneration`.
    explicit MemoryTable(uint32_t maxIds = UINT32_MAX, uint32_t lastGeneration = kLastGeneration)
        : slots_(maxIds, lastGeneration) {}
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    // Files the memory under a new key; id 0 when no id is left or memory
    // runs out.
    MemoryKey add(std::shared_ptr<BitmapMemory> memory);
    // The memory filed under the key; null when the key is stale or names
    // nothing.
    MemoryRef find(MemoryKey key) const;
    // Whether the key names a memory in the table.
    bool contains(MemoryKey key) const;
    // Files the memory filed under `key` once more, under a key of its own
    // (a second name for the same pixels, removed on its own); id 0 when
    // the key names nothing, no id is left or memory runs out.
    MemoryKey alias(MemoryKey key);
    // Takes the memory out of the table (null when the key names nothing);
    // the caller drops it, outside the lock.
    std::shared_ptr<BitmapMemory> remove(MemoryKey key);
    // Memories in the table.
    uint32_t liveCount() const { return slots_.liveCount(); }

private:
    // Id n is slot n - 1, so that id 0 names nothing.
    SlotTable<BitmapMemory> slots_;
};

// The process's table, made on first use and never destroyed, so that
// handles freed by other static destructors at exit still find it.
MemoryTable &memoryTable();

}  // namespace tk
