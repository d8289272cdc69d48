// Fuzz target of the animation event record's readers: a random stored type tree and random data
// (the input form of Runtime/Testing/FuzzTarget.h) read into an event with the tolerant reader
// and, with option bit 1, the layout reader. Any crash, sanitizer report or unbalanced reader
// stack is a fault; reports of corrupt data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile size_t s_Sink;
}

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
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        AnimationEvent event;
        TypeTreeBinaryReader reader(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(event, "Base");
        reader.EndReading();
        if (reader.BeginTransfer("Base", "AnimationEvent", nullptr, true) != TypeTreeBinaryReader::kReadThroughTransfer)
            abort();
        reader.EndTransfer();
        s_Sink = event.functionName.size() + event.data.size();
    }
    if (input.AlsoLayout())
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        AnimationEvent event;
        LayoutBinaryReader reader;
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(event, "Base");
        reader.EndReading();
        s_Sink = event.functionName.size() + event.data.size();
    }
    ClearLogMessageOnceSet();
    return 0;
}
