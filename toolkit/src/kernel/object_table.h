// A table of toolkit-side objects (frame lists, playbacks) named by 32-bit
// ids. Ids count up from 1 and are never given out twice: once the last id
// is spent the table makes no more objects, so a handle of an object that
// is gone can never name another one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace tk {

template <class T>
class ObjectTable {
public:
    // Files the object under a new id; 0 when no id is left or memory runs out.
    uint32_t add(std::shared_ptr<T> object) {
        if (!object) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ == 0) return 0;
        try {
            objects_.emplace(next_, std::move(object));
        } catch (const std::bad_alloc &) {
            return 0;
        }
        return next_++;
    }

    // The object filed under the id, or null.
    std::shared_ptr<T> find(uint32_t id) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = objects_.find(id);
        return found == objects_.end() ? nullptr : found->second;
    }

    // Takes the object out of the table (null when the id names none); the
    // caller drops it, outside the lock.
    std::shared_ptr<T> remove(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = objects_.find(id);
        if (found == objects_.end()) return nullptr;
        std::shared_ptr<T> object = std::move(found->second);
        objects_.erase(found);
        return object;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, std::shared_ptr<T>> objects_;
    uint32_t next_ = 1;  // 0 once every id is spent
};

}  // namespace tk
