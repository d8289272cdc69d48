#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"
#include <algorithm>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/TypeTreeDataWalker.h"

namespace
{
class ByteSwapper : public TypeTreeDataVisitor
{
public:
    explicit ByteSwapper(uint8_t* data) : m_Data(data) {}

    void BeginNode(const TypeTreeIterator& node, size_t, int) override
    {
        if (!node.Children().IsNull())
            m_InPackedColour = CommonStringEquals(node.Type(), "ColorRGBA");
    }
    void EndNode(const TypeTreeIterator&, size_t, int) override { m_InPackedColour = false; }

    void Leaf(const TypeTreeIterator& node, size_t position, int32_t size) override
    {
        // The four bytes of a packed colour are stored in memory order.
        if (m_InPackedColour && CommonStringEquals(node.Name(), "rgba"))
            return;
        if (size == 2 || size == 4 || size == 8)
            std::reverse(m_Data + position, m_Data + position + size);
    }

    void ArrayCount(const TypeTreeIterator&, size_t position, int32_t) override { std::reverse(m_Data + position, m_Data + position + 4); }

private:
    uint8_t* m_Data;
    bool m_InPackedColour = false;
};
}

bool SwapObjectByteOrder(const TypeTree& tree, uint8_t* data, size_t size)
{
    ByteSwapper swapper(data);
    size_t position = 0;
    return WalkTypeTreeData(tree.Root(), data, size, position, swapper);
}
