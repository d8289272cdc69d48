// The binary form of a type tree, the inverse of TypeTree::Read for format versions 10 and 12
// on: node count, string-buffer size, the 24-byte nodes, the string buffer.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class TypeTree;

// Appends the tree to output in the given byte order.
void WriteTypeTreeBinary(const TypeTree& tree, bool bigEndian, dynamic_array<uint8_t>& output);
