// The controller constant's value table: one ValueConstant per value of a value layout (the
// controller's parameters, or the values an animator's bindings produce), giving its id, kind and
// place in the ValueArray array of that kind. Records of the relative-pointer convention
// (Runtime/Serialize/OffsetPtrTransfer.h), read from the owning asset's chained allocator.
#pragma once
#include <cstdint>
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace sorvel
{
// The kinds of ValueConstant::m_Type; bools and triggers share the bool array.
enum ValueType : uint32_t
{
    kFloatValueType = 1,
    kIntValueType = 3,
    kBoolValueType = 4,
    kPositionValueType = 6,
    kQuaternionValueType = 7,
    kScaleValueType = 8,
    kTriggerValueType = 9,
    // A record just created: no kind yet, no storage.
    kUnsetValueType = 10,
};

struct ValueConstant
{
    // The value's id: the name hash of a parameter, or a binding's path or attribute hash.
    uint32_t m_ID = 0;
    uint32_t m_Type = kUnsetValueType;
    // Position in the ValueArray array of its kind.
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_Count, m_ValueArray);
    }
};
} // namespace sorvel
