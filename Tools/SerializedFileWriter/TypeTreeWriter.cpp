#include "Tools/SerializedFileWriter/TypeTreeWriter.h"
#include <cstring>
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
template<typename T>
void Append(dynamic_array<uint8_t>& output, T value, bool bigEndian)
{
    if (bigEndian)
        SwapEndianBytesInPlace(value);
    const size_t at = output.size();
    output.resize_uninitialized(at + sizeof(T));
    std::memcpy(output.data() + at, &value, sizeof(T));
}
}

void WriteTypeTreeBinary(const TypeTree& tree, bool bigEndian, dynamic_array<uint8_t>& output)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    Append(output, uint32_t(nodes.size()), bigEndian);
    Append(output, uint32_t(strings.size()), bigEndian);
    for (const TypeTreeNode& node : nodes)
    {
        Append(output, node.m_Version, bigEndian);
        Append(output, node.m_Level, bigEndian);
        Append(output, node.m_IsArray, bigEndian);
        Append(output, node.m_TypeStrOffset, bigEndian);
        Append(output, node.m_NameStrOffset, bigEndian);
        Append(output, node.m_ByteSize, bigEndian);
        Append(output, node.m_Index, bigEndian);
        Append(output, node.m_MetaFlag, bigEndian);
    }
    const size_t at = output.size();
    output.resize_uninitialized(at + strings.size());
    if (!strings.empty())
        std::memcpy(output.data() + at, strings.data(), strings.size());
}
