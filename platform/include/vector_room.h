// Room for more items in a vector before they are added, growing its storage
// geometrically.
//
// Reserving room first lets a later push_back not fail (a table that must
// not lose an object half-filed, a list whose item must not leak), but
// `reserve(size() + 1)` before every push_back gives exactly that much room
// each time, so n additions copy the vector n times: quadratic. Growing by
// at least twice the room keeps n additions linear.
#pragma once

#include <algorithm>
#include <cstddef>

// Makes room for `count` items in all; throws std::bad_alloc as reserve does.
template <class Vector>
void reserveRoom(Vector &items, size_t count) {
    if (count <= items.capacity()) return;
    items.reserve(std::max(count, items.capacity() * 2));
}
