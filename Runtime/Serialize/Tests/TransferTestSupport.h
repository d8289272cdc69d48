// Shared by the transfer-kind tests: object data written by the content builder's layout
// writer, read back through memory blocks small enough that values straddle them, type trees
// of test values, and a compact text form of trees.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"

namespace transfertest
{
typedef std::vector<uint8_t> Bytes;

// Object data held in blocks of blockSize bytes.
class MemoryData
{
public:
    explicit MemoryData(const Bytes& bytes, size_t blockSize = 32)
        : m_Bytes(bytes.empty() ? Bytes(1, 0) : bytes)
    {
        for (size_t at = 0; at < m_Bytes.size(); at += blockSize)
            m_Blocks.push_back(m_Bytes.data() + at);
        m_Cacher.reset(new MemoryCacherReadBlocks(m_Blocks.data(), bytes.size(), blockSize));
    }

    MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }

private:
    Bytes m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    std::unique_ptr<MemoryCacherReadBlocks> m_Cacher;
};

// The value between a lone byte and an int, so that a read that consumes too little or too much
// shows in the int.
template<class T>
struct Holder
{
    uint8_t lead = 0x5A;
    T value{};
    int32_t tail = 0x12345678;

    static const char* GetTypeString() { return "Holder"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lead, "lead");
        transfer.Transfer(value, "value");
        transfer.Align();
        transfer.Transfer(tail, "tail");
    }
};

template<class T>
Bytes Write(T& value, uint32_t flags = kNoTransferFlags)
{
    dynamic_array<uint8_t> output(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(value, output, flags);
    return Bytes(output.begin(), output.end());
}

template<class T>
void BuildTree(T& value, TypeTree& tree, uint32_t flags = kNoTransferFlags)
{
    tree.Reset();
    TypeTreeBuilder builder(tree, flags);
    builder.SetObjectRange(&value, sizeof(T));
    builder.Transfer(value, "Base");
}

// Reads value from bytes with the layout reader (creating animation records from allocator);
// returns the bytes consumed.
template<class T>
uint64_t ReadLayout(const Bytes& bytes, T& value, uint32_t flags = kNoTransferFlags, RuntimeBaseAllocator* allocator = nullptr)
{
    MemoryData data(bytes);
    LayoutBinaryReader reader(flags);
    reader.SetAllocator(allocator);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.EndReading();
}

// Reads value from bytes stored with the tree's layout (animation records from allocator).
template<class T>
void ReadTolerant(const TypeTree& stored, const Bytes& bytes, T& value, uint32_t flags = kNoTransferFlags, RuntimeBaseAllocator* allocator = nullptr)
{
    MemoryData data(bytes);
    TypeTreeBinaryReader reader(stored.Root(), flags);
    reader.SetAllocator(allocator);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.Transfer(value, "Base");
    reader.EndReading();
}

// The data of value and the tree it was written with; with bigEndian, the swapper's twin.
template<class T>
Bytes WriteWithTree(T& value, TypeTree& tree, bool bigEndian = false)
{
    BuildTree(value, tree);
    Bytes bytes = Write(value);
    if (bigEndian)
    {
        EXPECT_TRUE(SwapObjectByteOrder(tree, bytes.data(), bytes.size()));
    }
    return bytes;
}

// Bytes of a stored form laid out by hand, field by field, in the machine's byte order.
class ByteLayout
{
public:
    template<class T>
    ByteLayout& Put(T value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    ByteLayout& Pad(size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    // A 32-bit length, the characters, then zeros up to a multiple of 4.
    ByteLayout& PutString(const std::string& text)
    {
        Put(int32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Pad((4 - text.size() % 4) % 4);
    }
    // A reference as the layout holds it: the file ID (an instance ID in memory), then the path ID.
    ByteLayout& Reference(int32_t instanceID) { return Put<int32_t>(instanceID).Put<int64_t>(0); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

template<class T>
T Load(const Bytes& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// The first node below parent with that name (the end iterator when there is none).
inline TypeTreeIterator FindChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    }
    return TypeTreeIterator();
}

// The names of a node's children, space separated.
inline std::string ChildNames(const TypeTreeIterator& node)
{
    std::string names;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        if (!names.empty())
            names += ' ';
        names.append(child.Name());
    }
    return names;
}

// One line per node: depth-indented "name:type size [v<version>] [meta]".
inline std::string DescribeTree(const TypeTree& tree)
{
    std::string text;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const TypeTreeNode& data = node.GetNode();
        char line[256];
        std::snprintf(line, sizeof(line), "%*s%s:%s %d%s v%d m%x\n", int(data.m_Level) * 2, "", node.Name(), node.Type(),
            int(data.m_ByteSize), data.m_IsArray ? " array" : "", int(data.m_Version), unsigned(data.m_MetaFlag));
        text += line;
    }
    return text;
}
}
