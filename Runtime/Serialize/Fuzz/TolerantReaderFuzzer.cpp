// Fuzz target of the tolerant reader: a random stored type tree and random object data are read
// into a fixed class (TolerantReaderFuzzTarget.h gives the input form), optionally also with the
// layout reader. Any crash, sanitizer report, runaway allocation or unbalanced reader stack is a
// fault; reports of corrupt data are expected and silenced.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/Fuzz/TolerantReaderFuzzTarget.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
constexpr uint64_t kBlockSize = 64;

// The object's data in blocks, the last one ending exactly at the data's end.
class Blocks
{
public:
    Blocks(const uint8_t* data, size_t size)
        : m_Bytes(data, data + size)
    {
        if (m_Bytes.empty())
            m_Bytes.push_back(0);
        for (size_t at = 0; at < m_Bytes.size(); at += kBlockSize)
            m_Pointers.push_back(m_Bytes.data() + at);
        m_Cacher = new MemoryCacherReadBlocks(m_Pointers.data(), size, kBlockSize);
    }
    ~Blocks() { delete m_Cacher; }
    MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Pointers;
    MemoryCacherReadBlocks* m_Cacher;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t options = data[0];
    uint32_t treeLength = 0;
    std::memcpy(&treeLength, data + 1, 4);
    if (treeLength > size - 5)
        return 0;
    const uint8_t* position = data + 5;
    const uint8_t* treeEnd = position + treeLength;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    if (!tree.Read(position, treeEnd, 17, false))
        return 0;
    const uint8_t* objectData = treeEnd;
    const size_t objectSize = size_t(data + size - treeEnd);

    {
        Blocks blocks(objectData, objectSize);
        tolerantfuzz::FuzzTarget value;
        TypeTreeBinaryReader reader(tree.Root(), (options & 1) != 0 ? kTransferSwapEndianess : kNoTransferFlags);
        reader.BeginReading(blocks.Cacher(), 0, objectSize);
        reader.Transfer(value, "Base");
        reader.EndReading();
        // A balanced transfer leaves nothing open: the next field is looked up from the root.
        if (reader.BeginTransfer("Base", "FuzzTarget", nullptr, true) != TypeTreeBinaryReader::kReadThroughTransfer)
            abort();
        reader.EndTransfer();
    }
    if ((options & 2) != 0)
    {
        Blocks blocks(objectData, objectSize);
        tolerantfuzz::FuzzTarget value;
        LayoutBinaryReader reader;
        reader.BeginReading(blocks.Cacher(), 0, objectSize);
        reader.Transfer(value, "Base");
        reader.EndReading();
    }
    ClearLogMessageOnceSet();
    return 0;
}
