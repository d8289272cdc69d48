// Fuzz target of the relative-pointer transfers of the animation records: a random stored type
// tree and random data are read into a fixed record tree (AnimRecordsFuzzTarget.h) with the
// tolerant reader and, with option bit 1, the layout reader, each creating its records from a
// chained allocator of its own. Afterwards every array is walked element by element, the tree is
// packed into a relocatable blob, and the allocator's blocks are checked against a budget
// proportional to the input. Any crash, sanitizer report, count that disagrees with its array,
// runaway allocation or unbalanced reader stack is a fault; reports of corrupt data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/Fuzz/AnimRecordsFuzzTarget.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

// Reads every element an array claims; a count without its block is a fault.
template<class T>
float Walk(uint32_t count, const OffsetPtr<T>& data)
{
    if (count != 0 && data.IsNull())
        abort();
    float sum = 0.0f;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.Get());
    for (size_t i = 0; i < size_t(count) * sizeof(T); ++i)
        sum += float(bytes[i]);
    return sum;
}

float Walk(const animfuzz::FuzzRecord& record)
{
    float sum = 0.0f;
    if (const sorvel::ValueArray* v = record.m_Values.Get())
    {
        sum += Walk(v->m_PositionCount, v->m_PositionValues) + Walk(v->m_QuaternionCount, v->m_QuaternionValues) +
               Walk(v->m_ScaleCount, v->m_ScaleValues) + Walk(v->m_FloatCount, v->m_FloatValues) + Walk(v->m_IntCount, v->m_IntValues) +
               Walk(v->m_BoolCount, v->m_BoolValues);
    }
    if (const sorvel::ValueArrayConstant* constant = record.m_Constant.Get())
        sum += Walk(constant->m_Count, constant->m_ValueArray);
    sum += Walk(record.m_NodeCount, record.m_Nodes);
    for (uint32_t i = 0; i < record.m_NodeCount; ++i)
    {
        if (const animfuzz::Node* node = record.m_Nodes[i].Get())
        {
            sum += Walk(node->m_WeightCount, node->m_Weights);
            if (!node->m_X.IsNull() && reinterpret_cast<uintptr_t>(node->m_X.Get()) % 16 != 0)
                abort();
        }
    }
    if (const sorvel::Skeleton* skeleton = record.m_Skeleton.Get())
        sum += Walk(skeleton->m_NodeCount, skeleton->m_Node) + Walk(skeleton->m_IDCount, skeleton->m_ID) + Walk(skeleton->m_AxesCount, skeleton->m_AxesArray);
    return sum + Walk(record.m_FlagCount, record.m_Flags);
}

size_t ChainBytes(const sorvel::memory::ChainedAllocator& chain)
{
    size_t total = 0;
    for (const sorvel::memory::ChainedAllocator::Block* block = chain.GetFirstBlock(); block != nullptr; block = block->next)
        total += block->capacity;
    return total;
}

// What a read made: walked, packed into a blob, and within the budget.
void Check(const animfuzz::FuzzRecord& record, const sorvel::memory::ChainedAllocator& chain, size_t inputSize)
{
    s_Sink = Walk(record);
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    size_t blobSize = 0;
    void* blob = sorvel::CopyBlob(const_cast<animfuzz::FuzzRecord&>(record), heap, blobSize);
    s_Sink = Walk(*static_cast<const animfuzz::FuzzRecord*>(blob));
    heap.Deallocate(blob);
    // Every count is checked against the bytes left before it sizes anything: the records a
    // byte can create stay a small multiple of the input.
    if (ChainBytes(chain) > 512 * inputSize + 64 * 1024)
        abort();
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
        sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
        animfuzz::FuzzRecord record{};
        TypeTreeBinaryReader reader(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
        reader.SetAllocator(&chain);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(record, "Base");
        reader.EndReading();
        // A balanced transfer leaves nothing open: the next field is looked up from the root.
        if (reader.BeginTransfer("Base", "FuzzRecord", nullptr, true) != TypeTreeBinaryReader::kReadThroughTransfer)
            abort();
        reader.EndTransfer();
        Check(record, chain, size);
    }
    if (input.AlsoLayout())
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
        animfuzz::FuzzRecord record{};
        LayoutBinaryReader reader;
        reader.SetAllocator(&chain);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        reader.Transfer(record, "Base");
        reader.EndReading();
        Check(record, chain, size);
    }
    ClearLogMessageOnceSet();
    return 0;
}
