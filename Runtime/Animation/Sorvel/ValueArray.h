// The typed value store of the animation runtime and its per-value companions. A ValueArray holds
// six arrays (positions, quaternions, scales, floats, ints, bools), laid out as a
// ValueArrayConstant describes: each value's kind picks the array, its m_Index the entry. A
// ValueArrayMask flags values (which an operation may touch, or which it has written); a
// ValueArrayWeight holds the weight a blend has accumulated per value. Creation and every
// operation are in ValueArrayOperations.h.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/MathRecords.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace sorvel
{
// 96 bytes in memory and in blobs. In files the six arrays are "vector" fields named after their
// pointers (the counts are their sizes), and the record ends aligned to 4.
struct ValueArray
{
    uint32_t m_PositionCount;
    OffsetPtr<float3> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<float3> m_ScaleValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount;
    OffsetPtr<bool> m_BoolValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_PositionCount, m_PositionValues);
        TRANSFER_OFFSET_ARRAY(m_QuaternionCount, m_QuaternionValues);
        TRANSFER_OFFSET_ARRAY(m_ScaleCount, m_ScaleValues);
        TRANSFER_OFFSET_ARRAY(m_FloatCount, m_FloatValues);
        TRANSFER_OFFSET_ARRAY(m_IntCount, m_IntValues);
        TRANSFER_OFFSET_ARRAY(m_BoolCount, m_BoolValues);
        transfer.Align();
    }
};

// One flag per position, quaternion, scale, float and int (bools have none).
struct ValueArrayMask
{
    uint32_t m_PositionCount;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount;
    OffsetPtr<bool> m_IntValues;
};

// One weight per position, quaternion, scale, int and float (ints before floats).
struct ValueArrayWeight
{
    uint32_t m_PositionCount;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
};

// One transform's entries in a value array: its position, quaternion and scale index, -1 where
// it has none.
struct ValueIndexTriple
{
    int32_t position;
    int32_t quaternion;
    int32_t scale;
};

// A record of three relative arrays, released with its arrays by DestroyThreeArrayRecord.
struct ThreeArrayRecord
{
    uint32_t m_FirstCount;
    OffsetPtr<uint8_t> m_FirstValues;
    uint32_t m_SecondCount;
    OffsetPtr<uint8_t> m_SecondValues;
    uint32_t m_ThirdCount;
    OffsetPtr<uint8_t> m_ThirdValues;
};
} // namespace sorvel
