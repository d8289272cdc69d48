#include "Runtime/Serialize/TypeTree.h"
#include <cstring>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/BoundedRead.h"

namespace
{
TypeTreeNode MakeNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

// A NUL-terminated string that ends before end.
bool ReadString(const uint8_t*& position, const uint8_t* end, const char*& text)
{
    size_t length = 0;
    return ReadCString(position, end, text, length);
}

void ReportInvalidHeader()
{
    ErrorString("Fatal error while reading file. Header is invalid!");
}

}

// ---------------------------------------------------------------------------------------------
// TypeTreeIterator

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(m_Index);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const size_t next = m_Index + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Index].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level == level)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = m_Index; i-- > 0;)
    {
        if (nodes[i].m_Level + 1 == level)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    const int32_t index = GetNode().m_Index;
    if (index < 0 || size_t(index) >= offsets.size())
        return -1;
    return offsets[size_t(index)];
}

// ---------------------------------------------------------------------------------------------
// TypeTree: building

TypeTree::TypeTree(MemLabelId label)
    : m_Label(label)
    , m_Nodes(label)
    , m_StringBuffer(label)
    , m_ByteOffsets(label)
{
    m_Nodes.push_back(MakeNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(MakeNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

TypeTreeIterator TypeTree::AddChildNode(const TypeTreeIterator& parent)
{
    const uint8_t level = uint8_t(m_Nodes[parent.GetIndex()].m_Level + 1);
    m_Nodes.push_back(MakeNode(level));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

void TypeTree::SetType(const TypeTreeIterator& node, const char* name)
{
    const uint32_t offset = InternString(name);
    m_Nodes[node.GetIndex()].m_TypeStrOffset = offset;
}

void TypeTree::SetName(const TypeTreeIterator& node, const char* name)
{
    const uint32_t offset = InternString(name);
    m_Nodes[node.GetIndex()].m_NameStrOffset = offset;
}

uint32_t TypeTree::InternString(const char* name)
{
    if (name == nullptr)
        name = "";
    const int32_t common = CommonString::GetOffset(name);
    if (common >= 0)
        return uint32_t(common) | CommonString::kOffsetFlag;

    const size_t length = std::strlen(name);
    const char* buffer = m_StringBuffer.data();
    const size_t size = m_StringBuffer.size();
    for (size_t at = 0; at < size;)
    {
        const char* text = buffer + at;
        const void* nul = std::memchr(text, 0, size - at);
        const size_t textLength = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : size - at;
        if (textLength == length && std::memcmp(text, name, length) == 0 && nul != nullptr)
            return uint32_t(at);
        at += textLength + 1;
    }
    const size_t offset = m_StringBuffer.size();
    m_StringBuffer.resize_uninitialized(offset + length + 1);
    std::memcpy(m_StringBuffer.data() + offset, name, length + 1);
    return uint32_t(offset);
}

void TypeTree::SetByteOffset(const TypeTreeIterator& node, int32_t offset)
{
    const int32_t index = m_Nodes[node.GetIndex()].m_Index;
    if (index < 0)
        return;
    if (size_t(index) >= m_ByteOffsets.size())
        m_ByteOffsets.resize_initialized(size_t(index) + 1, -1);
    m_ByteOffsets[size_t(index)] = offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if ((offset & CommonString::kOffsetFlag) != 0)
    {
        const uint32_t common = offset & ~CommonString::kOffsetFlag;
        return common < CommonString::kBufferSize ? CommonString::GetBuffer() + common : "";
    }
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

// ---------------------------------------------------------------------------------------------
// TypeTree: comparing

bool TypeTree::Equal(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& left = a.GetNode();
    const TypeTreeNode& right = b.GetNode();
    if (left.m_ByteSize != right.m_ByteSize || left.m_Version != right.m_Version ||
        (left.m_MetaFlag & kTypeTreeMetaAlign) != (right.m_MetaFlag & kTypeTreeMetaAlign))
        return false;
    if (!CommonStringEquals(a.Name(), b.Name()) || !CommonStringEquals(a.Type(), b.Type()))
        return false;
    TypeTreeIterator leftChild = a.Children();
    TypeTreeIterator rightChild = b.Children();
    while (!leftChild.IsNull() && !rightChild.IsNull())
    {
        if (!Equal(leftChild, rightChild))
            return false;
        leftChild = leftChild.Next();
        rightChild = rightChild.Next();
    }
    return leftChild.IsNull() && rightChild.IsNull();
}

// ---------------------------------------------------------------------------------------------
// TypeTree: reading

bool TypeTree::Read(const uint8_t*& position, const uint8_t* end, int32_t formatVersion, bool swapBytes)
{
    if (position == nullptr || end == nullptr || position > end)
        return false;
    if (formatVersion == 10 || formatVersion >= 12)
        return ReadBinary(position, end, swapBytes);

    m_Nodes.clear();
    m_Nodes.push_back(MakeNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    return swapBytes ? ReadNestedNode<true>(position, end, formatVersion, 0, 0)
                     : ReadNestedNode<false>(position, end, formatVersion, 0, 0);
}

bool TypeTree::ReadBinary(const uint8_t*& position, const uint8_t* end, bool swapBytes)
{
    const uint8_t* at = position;
    uint32_t nodeCount = 0;
    uint32_t bufferSize = 0;
    const bool counted = swapBytes ? (ReadBounded<true>(at, end, nodeCount) && ReadBounded<true>(at, end, bufferSize))
                                   : (ReadBounded<false>(at, end, nodeCount) && ReadBounded<false>(at, end, bufferSize));
    if (!counted || nodeCount == 0)
        return false;
    // 64-bit arithmetic: nodeCount * 24 alone can pass 32 bits.
    const uint64_t needed = uint64_t(nodeCount) * sizeof(TypeTreeNode) + uint64_t(bufferSize);
    if (needed > uint64_t(end - at))
        return false;

    m_Nodes.resize_uninitialized(nodeCount, true);
    std::memcpy(m_Nodes.data(), at, size_t(nodeCount) * sizeof(TypeTreeNode));
    at += size_t(nodeCount) * sizeof(TypeTreeNode);
    m_StringBuffer.resize_uninitialized(bufferSize, true);
    if (bufferSize != 0)
        std::memcpy(m_StringBuffer.data(), at, bufferSize);
    at += bufferSize;
    m_ByteOffsets.clear();

    if (swapBytes)
    {
        for (TypeTreeNode& node : m_Nodes)
        {
            SwapEndianBytesInPlace(node.m_Version);
            SwapEndianBytesInPlace(node.m_TypeStrOffset);
            SwapEndianBytesInPlace(node.m_NameStrOffset);
            SwapEndianBytesInPlace(node.m_ByteSize);
            SwapEndianBytesInPlace(node.m_Index);
            SwapEndianBytesInPlace(node.m_MetaFlag);
        }
    }
    if (!ValidateBinary())
        return false;
    position = at;
    return true;
}

bool TypeTree::ValidOffset(uint32_t offset) const
{
    if ((offset & CommonString::kOffsetFlag) != 0)
        return CommonString::GetString(offset & ~CommonString::kOffsetFlag) != nullptr;
    const size_t size = m_StringBuffer.size();
    if (offset >= size)
        return false;
    // A buffer ending in NUL terminates every string in it.
    if (m_StringBuffer[size - 1] == '\0')
        return true;
    return std::memchr(m_StringBuffer.data() + offset, 0, size - offset) != nullptr;
}

bool TypeTree::ValidateBinary() const
{
    // One root at level 0; every later node one level below some ancestor chain: no jumps.
    if (m_Nodes[0].m_Level != 0)
        return false;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        if (i != 0 && (node.m_Level == 0 || node.m_Level > m_Nodes[i - 1].m_Level + 1))
            return false;
        if (!ValidOffset(node.m_TypeStrOffset) || !ValidOffset(node.m_NameStrOffset))
            return false;
    }
    return true;
}

const char* TypeTree::RunningTypeName(const char* storedTypeName)
{
    if (CommonStringEquals(storedTypeName, "SInt32"))
        return "int";
    if (CommonStringEquals(storedTypeName, "UInt32"))
        return "unsigned int";
    return storedTypeName;
}

template<bool kSwap>
bool TypeTree::ReadNestedNode(const uint8_t*& position, const uint8_t* end, int32_t formatVersion, size_t index, int32_t level)
{
    const char* typeName = nullptr;
    const char* fieldName = nullptr;
    if (!ReadString(position, end, typeName))
        return false;
    const uint32_t typeOffset = InternString(RunningTypeName(typeName));
    if (!ReadString(position, end, fieldName))
        return false;
    const uint32_t nameOffset = InternString(fieldName);

    int32_t byteSize = 0;
    int32_t nodeIndex = -1;
    int32_t typeFlags = 0;
    int32_t version = 0;
    uint32_t metaFlags = 0;
    if (!ReadBounded<kSwap>(position, end, byteSize))
        return false;
    if (formatVersion == 2)
    {
        if (end - position < 4)
            return false;
        position += 4;
    }
    if (formatVersion != 3 && !ReadBounded<kSwap>(position, end, nodeIndex))
        return false;
    if (!ReadBounded<kSwap>(position, end, typeFlags) || !ReadBounded<kSwap>(position, end, version))
        return false;
    if (formatVersion != 3 && !ReadBounded<kSwap>(position, end, metaFlags))
        return false;

    TypeTreeNode& node = m_Nodes[index];
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    node.m_ByteSize = byteSize;
    node.m_Index = nodeIndex;
    node.m_IsArray = uint8_t(typeFlags & 0xFF);
    node.m_Version = uint16_t(version & 0xFFFF);
    node.m_MetaFlag = metaFlags;

    int32_t childCount = 0;
    if (!ReadBounded<kSwap>(position, end, childCount))
        return false;
    if (childCount < 0 || childCount > kMaxNestedChildCount || level >= kMaxNestedDepth)
    {
        ReportInvalidHeader();
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        const TypeTreeIterator child = AddChildNode(TypeTreeIterator(this, index));
        if (!ReadNestedNode<kSwap>(position, end, formatVersion, child.GetIndex(), level + 1))
            return false;
    }
    return true;
}
