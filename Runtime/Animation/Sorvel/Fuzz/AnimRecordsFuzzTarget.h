// The record tree the animation-records fuzz target reads: every form the relative-pointer
// transfers know (a pointer to a record with arrays, a pointer to a 16-aligned record, arrays of
// float3, float4, ints, floats and bools, an array of pointers to records that hold pointers and
// arrays themselves, and small records stored in a row), each followed by a plain field so that
// a reader that loses its place shows. The input form is Runtime/Testing/FuzzTarget.h's.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

namespace animfuzz
{
struct Node
{
    uint32_t m_ID;
    OffsetPtr<sorvel::xform> m_X;
    uint32_t m_WeightCount;
    OffsetPtr<float> m_Weights;

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_X);
        TRANSFER_OFFSET_ARRAY(m_WeightCount, m_Weights);
    }
};

struct FuzzRecord
{
    OffsetPtr<sorvel::ValueArray> m_Values;
    OffsetPtr<sorvel::ValueArrayConstant> m_Constant;
    uint32_t m_NodeCount;
    OffsetPtr<OffsetPtr<Node>> m_Nodes;
    OffsetPtr<sorvel::Skeleton> m_Skeleton;
    sorvel::xform m_Root;
    uint32_t m_FlagCount;
    OffsetPtr<bool> m_Flags;
    int32_t m_Tail;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Values);
        TRANSFER(m_Constant);
        TRANSFER_OFFSET_ARRAY(m_NodeCount, m_Nodes);
        TRANSFER(m_Skeleton);
        TRANSFER(m_Root);
        TRANSFER_OFFSET_ARRAY(m_FlagCount, m_Flags);
        TRANSFER(m_Tail);
    }
};

// A filled tree, its records from the allocator: the seeds are its tree and data.
inline void Populate(FuzzRecord& record, RuntimeBaseAllocator& allocator)
{
    sorvel::ValueArrayConstant* constant = sorvel::CreateValueArrayConstant(sorvel::kFloatValueType, 6, allocator);
    const uint32_t types[6] = {sorvel::kPositionValueType, sorvel::kQuaternionValueType, sorvel::kScaleValueType, sorvel::kFloatValueType,
        sorvel::kIntValueType, sorvel::kTriggerValueType};
    for (uint32_t i = 0; i < 6; ++i)
        constant->m_ValueArray[i] = sorvel::ValueConstant{7 * i + 1, types[i], 0};
    sorvel::ValueArray* values = sorvel::CreateValueArray(*constant, allocator);
    values->m_FloatValues[0] = 0.5f;
    values->m_IntValues[0] = -3;
    values->m_BoolValues[0] = true;
    record.m_Values.Set(values);
    record.m_Constant.Set(constant);

    OffsetPtr<Node>* nodes = NewRuntimeRecordArray<OffsetPtr<Node>>(&allocator, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        Node* node = NewRuntimeRecord<Node>(&allocator);
        node->m_ID = 100 + i;
        sorvel::xform* x = NewRuntimeRecord<sorvel::xform>(&allocator);
        *x = sorvel::IdentityXform();
        node->m_X.Set(x);
        node->m_WeightCount = i + 1;
        node->m_Weights.Set(NewRuntimeRecordArray<float>(&allocator, i + 1));
        nodes[i].Set(node);
    }
    record.m_NodeCount = 2;
    record.m_Nodes.Set(nodes);
    const int32_t parents[3] = {-1, 0, 1};
    const uint32_t ids[3] = {5, 6, 7};
    record.m_Skeleton.Set(sorvel::CreateSkeleton(3, parents, ids, allocator));
    record.m_Root = sorvel::IdentityXform();
    bool* flags = NewRuntimeRecordArray<bool>(&allocator, 3);
    flags[1] = true;
    record.m_FlagCount = 3;
    record.m_Flags.Set(flags);
    record.m_Tail = 0x5EED;
}
} // namespace animfuzz
