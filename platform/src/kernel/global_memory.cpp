// Global memory blocks. A handle names a block in the handle table; the
// block's address is only handed out by GlobalLock, and GlobalHandle maps
// any address inside a block back to its handle.
#include <cstdlib>
#include <cstring>
#include <map>

#include "kernel/handle_table.h"
#include "win_kernel.h"

using namespace platform_internal;

namespace {

struct GlobalBlock : HandleObject {
    ~GlobalBlock() override { std::free(memory); }
    void *memory = nullptr;
    size_t bytes = 0;
    UINT flags = 0;
    unsigned lockCount = 0;
};

// Block addresses and their handles, for GlobalHandle; guarded by
// platformMutex().
std::map<uintptr_t, uintptr_t> &blocksByAddress() {
    static auto *blocks = new std::map<uintptr_t, uintptr_t>;
    return *blocks;
}

std::shared_ptr<GlobalBlock> findBlock(HGLOBAL memory) {
    return handleTable().findAs<GlobalBlock>(handleValue(memory), HandleKind::GlobalMemory);
}

// Larger requests are refused before they reach the allocator.
constexpr size_t kMaxGlobalBytes = size_t(1) << 40;

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    if (bytes > kMaxGlobalBytes) return nullptr;
    std::shared_ptr<GlobalBlock> block;
    try {
        block = std::make_shared<GlobalBlock>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // A zero-byte block still has an address of its own.
    const size_t allocation = bytes == 0 ? 1 : bytes;
    block->memory = (flags & GMEM_ZEROINIT) ? std::calloc(allocation, 1) : std::malloc(allocation);
    if (!block->memory) return nullptr;
    block->bytes = bytes;
    block->flags = flags;

    std::lock_guard lock(platformMutex());
    const uintptr_t handle = handleTable().add(HandleKind::GlobalMemory, block);
    if (handle == 0) return nullptr;
    try {
        blocksByAddress()[reinterpret_cast<uintptr_t>(block->memory)] = handle;
    } catch (const std::bad_alloc &) {
        handleTable().remove(handle, HandleKind::GlobalMemory);
        return nullptr;
    }
    return handleFromValue<HGLOBAL>(handle);
}

void *GlobalLock(HGLOBAL memory) {
    std::lock_guard lock(platformMutex());
    auto block = findBlock(memory);
    if (!block) return nullptr;
    // Fixed blocks keep no lock count.
    if (block->flags & GMEM_MOVEABLE) block->lockCount++;
    return block->memory;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard lock(platformMutex());
    auto block = findBlock(memory);
    if (!block || block->lockCount == 0) return FALSE;
    // TRUE while the block stays locked.
    return --block->lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory) return nullptr;
    std::lock_guard lock(platformMutex());
    auto block = findBlock(memory);
    if (!block) return memory;
    blocksByAddress().erase(reinterpret_cast<uintptr_t>(block->memory));
    handleTable().remove(handleValue(memory), HandleKind::GlobalMemory);
    return nullptr;
}

size_t GlobalSize(HGLOBAL memory) {
    std::lock_guard lock(platformMutex());
    auto block = findBlock(memory);
    return block ? block->bytes : 0;
}

HGLOBAL GlobalHandle(const void *address) {
    if (!address) return nullptr;
    std::lock_guard lock(platformMutex());
    const auto &blocks = blocksByAddress();
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    auto it = blocks.upper_bound(value);
    if (it == blocks.begin()) return nullptr;
    --it;
    auto block = findBlock(handleFromValue<HGLOBAL>(it->second));
    if (!block) return nullptr;
    const size_t span = block->bytes == 0 ? 1 : block->bytes;
    if (value - it->first >= span) return nullptr;
    return handleFromValue<HGLOBAL>(it->second);
}
