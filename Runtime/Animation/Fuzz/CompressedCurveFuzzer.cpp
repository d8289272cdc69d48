// Fuzz target of the compressed rotation curve's readers and decoder: a random stored type tree
// and random data (the input form of Runtime/Testing/FuzzTarget.h) read into a
// CompressedAnimationCurve record with the tolerant reader and, with option bit 1, the layout
// reader, then decoded into a rotation curve. The decoder must read nothing past the packed
// data and write nothing past the keys, whatever the counts and bit sizes say; any crash or
// sanitizer report is a fault; reports of damaged records are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

void Decode(const CompressedAnimationCurve& record)
{
    AnimationCurveTpl<Quaternionf> curve;
    basic_string path;
    if (!record.DecompressQuatCurve(path, curve))
        return;
    for (int i = 1; i < curve.GetKeyCount(); ++i)
        if (!(curve.GetKey(i - 1).time < curve.GetKey(i).time))
            abort(); // decoded times always rise
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        s_Sink = curve.GetKey(i).value.w + curve.GetKey(i).outSlope.x;
}
} // namespace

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
        CompressedAnimationCurve record;
        TypeTreeBinaryReader reader(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(record, "Base");
        reader.EndReading();
        Decode(record);
    }
    if (input.AlsoLayout())
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        CompressedAnimationCurve record;
        LayoutBinaryReader reader;
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(record, "Base");
        reader.EndReading();
        Decode(record);
    }
    ClearLogMessageOnceSet();
    return 0;
}
