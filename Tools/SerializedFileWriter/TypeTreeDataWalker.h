// Object data walked along its type tree: the layout rules of the stored form in one place. A
// leaf takes its node's byte size, an array a 4-byte count and then its elements, a compound its
// children in order; a node whose meta flags carry MetaAlign is followed by padding up to the
// next multiple of 4 from the start of the object. Arrays of 1-byte leaves (strings, byte
// buffers) are handed over whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeDataVisitor
{
public:
    virtual ~TypeTreeDataVisitor() = default;
    // Around a node's data (before its padding); depth 0 is the node the walk started on.
    virtual void BeginNode(const TypeTreeIterator& node, size_t position, int depth) {}
    virtual void EndNode(const TypeTreeIterator& node, size_t position, int depth) {}
    // A leaf of size bytes at position.
    virtual void Leaf(const TypeTreeIterator& node, size_t position, int32_t size) {}
    // An array's count, stored at position; its elements follow.
    virtual void ArrayCount(const TypeTreeIterator& arrayNode, size_t position, int32_t count) {}
    // The elements of an array of 1-byte leaves: count bytes at position.
    virtual void Bytes(const TypeTreeIterator& arrayNode, size_t position, int32_t count) {}
};

// The kind of a leaf's value, from its type name (the 32-bit integers under their running and
// stored names) and, for a script's booleans stored as bytes, its meta flags.
enum TypeTreeScalarKind
{
    kTypeTreeScalarNone,
    kTypeTreeScalarBool,
    kTypeTreeScalarSigned,
    kTypeTreeScalarUnsigned,
    kTypeTreeScalarFloat,
};
TypeTreeScalarKind TypeTreeScalarKindOf(const TypeTreeIterator& node);

// Walks the data of node that starts at position; data stays as it is unless the visitor
// changes it (a count is read before ArrayCount sees it). The position after the node's data
// (padding included), or false when the data does not follow the tree: a value or count past
// the end, a negative count or size, more elements than bytes left.
bool WalkTypeTreeData(const TypeTreeIterator& node, const uint8_t* data, size_t size, size_t& position, TypeTreeDataVisitor& visitor);
// The same without visitor: where the node's data ends.
bool SkipTypeTreeData(const TypeTreeIterator& node, const uint8_t* data, size_t size, size_t& position);
