#include "Tools/SerializedFileWriter/TypeTreeWriter.h"
#include <cstring>
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Common/ByteAppend.h"

void WriteTypeTreeBinary(const TypeTree& tree, bool bigEndian, dynamic_array<uint8_t>& output)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    AppendValue(output, uint32_t(nodes.size()), bigEndian);
    AppendValue(output, uint32_t(strings.size()), bigEndian);
    for (const TypeTreeNode& node : nodes)
    {
        AppendValue(output, node.m_Version, bigEndian);
        AppendValue(output, node.m_Level, bigEndian);
        AppendValue(output, node.m_IsArray, bigEndian);
        AppendValue(output, node.m_TypeStrOffset, bigEndian);
        AppendValue(output, node.m_NameStrOffset, bigEndian);
        AppendValue(output, node.m_ByteSize, bigEndian);
        AppendValue(output, node.m_Index, bigEndian);
        AppendValue(output, node.m_MetaFlag, bigEndian);
    }
    AppendBytes(output, strings.data(), strings.size());
}
