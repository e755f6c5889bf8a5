// The embedded ICC colour profile as every codec hands it over: the whole
// profile, header first. Profiles are small (a few hundred bytes to a few
// hundred kilobytes); one that claims more than the cap is not taken, so a
// damaged file cannot make a reader hold megabytes for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

inline constexpr size_t kMaxIccProfileBytes = size_t(4) << 20;
// A profile's fixed header; anything shorter is not one.
inline constexpr size_t kIccHeaderBytes = 128;

// Sets `profile` to the `size` bytes at `data` when they can be a profile
// and are within the cap; else leaves it empty.
inline void takeIccProfile(const uint8_t *data, size_t size, std::vector<uint8_t> *profile) {
    profile->clear();
    if (!data || size < kIccHeaderBytes || size > kMaxIccProfileBytes) return;
    profile->assign(data, data + size);
}

}  // namespace tk
