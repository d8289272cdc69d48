// Fuzz target of the tolerant reader: a random stored type tree and random object data are read
// into a fixed class (TolerantReaderFuzzTarget.h gives the input form), optionally also with the
// layout reader. Any crash, sanitizer report, runaway allocation or unbalanced reader stack is a
// fault; reports of corrupt data are expected and silenced.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/Fuzz/TolerantReaderFuzzTarget.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    const uint8_t* objectData = input.objectData;
    const size_t objectSize = input.objectSize;

    {
        FuzzInputBlocks blocks(objectData, objectSize);
        tolerantfuzz::FuzzTarget value;
        TypeTreeBinaryReader reader(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
        reader.BeginReading(blocks.Cacher(), 0, objectSize);
        reader.Transfer(value, "Base");
        reader.EndReading();
        // A balanced transfer leaves nothing open: the next field is looked up from the root.
        if (reader.BeginTransfer("Base", "FuzzTarget", nullptr, true) != TypeTreeBinaryReader::kReadThroughTransfer)
            abort();
        reader.EndTransfer();
    }
    if (input.AlsoLayout())
    {
        FuzzInputBlocks blocks(objectData, objectSize);
        tolerantfuzz::FuzzTarget value;
        LayoutBinaryReader reader;
        reader.BeginReading(blocks.Cacher(), 0, objectSize);
        reader.Transfer(value, "Base");
        reader.EndReading();
    }
    ClearLogMessageOnceSet();
    return 0;
}
