// Type trees: the serialized layout of one class, one node per field in the order the class's
// transfer visits them (depth first: a node, all its descendants, then its next sibling). Files
// carry one per type record; the player compares a stored tree with the running layout and
// walks it while reading old data.
//
// Names are stored as offsets: with bit 31 set into the common-string block shared by every
// file, otherwise into the tree's own string buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

// Exactly the 24 bytes of a node in the binary form of a tree.
struct TypeTreeNode
{
    uint16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are 24 bytes in files");

// The meta flag that makes readers align to 4 bytes after a field.
constexpr uint32_t kTypeTreeMetaAlign = 0x4000;

class TypeTree;

// A (tree, node index) pair; one without a tree is the end iterator.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    const TypeTreeNode& GetNode() const;
    const char* Name() const;
    const char* Type() const;

    // The first child: the next node when it is exactly one level deeper.
    TypeTreeIterator Children() const;
    // The next node of the same level before any shallower one.
    TypeTreeIterator Next() const;
    TypeTreeIterator Father() const;
    // The last sibling reached by Next (this one when it has no next sibling).
    TypeTreeIterator Last() const;
    // -1 when the offset was never set.
    int32_t GetByteOffset() const;

    bool operator==(const TypeTreeIterator& other) const { return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index); }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

class TypeTree
{
public:
    // Deeper nested-form nodes and wider child lists refuse the tree.
    static constexpr int32_t kMaxNestedChildCount = 5000;
    static constexpr int32_t kMaxNestedDepth = 50;

    // A tree holding its root node: version 1, level 0, byte size -1, index -1.
    explicit TypeTree(MemLabelId label);
    TypeTree(const TypeTree&) = delete;
    TypeTree& operator=(const TypeTree&) = delete;

    MemLabelId GetLabel() const { return m_Label; }
    // Back to the tree the constructor makes: its root node alone, no strings, no offsets.
    void Reset();
    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }

    // Building, depth first.
    TypeTreeIterator AddChildNode(const TypeTreeIterator& parent);
    void SetType(const TypeTreeIterator& node, const char* name);
    void SetName(const TypeTreeIterator& node, const char* name);
    // The common-string offset with bit 31 for a common name; otherwise the offset of the same
    // text in the string buffer, appended once.
    uint32_t InternString(const char* name);
    void SetByteOffset(const TypeTreeIterator& node, int32_t offset);
    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }

    // Reads the tree stored at position, which must not pass end (the end of the metadata):
    // the binary form for format version 10 and 12 on, the nested form otherwise. Everything
    // read is checked against end and against the tree itself; false on failure (the nested
    // form's limits also report "Fatal error while reading file. Header is invalid!").
    bool Read(const uint8_t*& position, const uint8_t* end, int32_t formatVersion, bool swapBytes);

    // Same byte sizes, versions, field and type names, MetaAlign bits and children, in order.
    static bool Equal(const TypeTreeIterator& a, const TypeTreeIterator& b);

    // The running layout's name of a stored type name: files name the 32-bit integers "SInt32"
    // and "UInt32" where the running layout says "int" and "unsigned int". Any other name is
    // itself.
    static const char* RunningTypeName(const char* storedTypeName);

    // The text of a stored name offset; "" for an offset that names nothing.
    const char* GetString(uint32_t offset) const;

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

private:
    bool ReadBinary(const uint8_t*& position, const uint8_t* end, bool swapBytes);
    template<bool kSwap>
    bool ReadNestedNode(const uint8_t*& position, const uint8_t* end, int32_t formatVersion, size_t index, int32_t level);
    bool ValidateBinary() const;
    bool ValidOffset(uint32_t offset) const;

    MemLabelId m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};
