// A value layout of the given types and the value arrays, masks and weights made from it, for
// the tests of the value operations.
#pragma once
#include <initializer_list>
#include <vector>
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

namespace sorvel
{
// A value layout of the given types (each kind indexed from 0 in order) and the records made
// from it, all released at the end of the test.
class TestValueLayout
{
public:
    explicit TestValueLayout(std::initializer_list<uint32_t> types)
    {
        m_Constant = CreateValueArrayConstant(kUnsetValueType, uint32_t(types.size()), m_Allocator);
        uint32_t next[11] = {};
        uint32_t i = 0;
        for (uint32_t type : types)
        {
            const uint32_t kind = type == kTriggerValueType ? uint32_t(kBoolValueType) : type;
            m_Constant->m_ValueArray[i] = ValueConstant{1000 + i, type, next[kind]++};
            ++i;
        }
    }
    ~TestValueLayout()
    {
        for (ValueArray* values : m_Values)
            DestroyValueArray(values, m_Allocator);
        for (ValueArrayMask* mask : m_Masks)
            DestroyValueArrayMask(mask, m_Allocator);
        for (ValueArrayWeight* weights : m_Weights)
            DestroyValueArrayWeight(weights, m_Allocator);
        DestroyValueArrayConstant(m_Constant, m_Allocator);
    }

    const ValueArrayConstant& Constant() const { return *m_Constant; }
    ValueArray& Values()
    {
        m_Values.push_back(CreateValueArray(*m_Constant, m_Allocator));
        return *m_Values.back();
    }
    ValueArrayMask& Mask(bool value)
    {
        m_Masks.push_back(CreateValueArrayMask(*m_Constant, m_Allocator));
        SetValueArrayMask(*m_Masks.back(), value);
        return *m_Masks.back();
    }
    ValueArrayWeight& Weights()
    {
        m_Weights.push_back(CreateValueArrayWeight(*m_Constant, m_Allocator));
        return *m_Weights.back();
    }

private:
    recordtest::CheckedAllocator m_Allocator;
    ValueArrayConstant* m_Constant;
    std::vector<ValueArray*> m_Values;
    std::vector<ValueArrayMask*> m_Masks;
    std::vector<ValueArrayWeight*> m_Weights;
};
} // namespace sorvel
