// Big-endian twins of object data. The engine has no big-endian writer; files of the other byte
// order are made from little-endian object data by reversing, as the object's type tree
// describes them, every 2-, 4- and 8-byte value and every array count. Bytes, characters and
// typeless data stay as they are, and so does the "rgba" of a packed colour: a big-endian
// writer stores its four bytes in memory order.
#pragma once
#include <cstddef>
#include <cstdint>

class TypeTree;

// Swaps data in place (the tree's root describes it from byte 0). False when the data does not
// follow the tree: a count or a value past the end, a negative count or size.
bool SwapObjectByteOrder(const TypeTree& tree, uint8_t* data, size_t size);
