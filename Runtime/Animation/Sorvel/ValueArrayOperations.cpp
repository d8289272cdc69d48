#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace sorvel
{
namespace
{
typedef math::float4 Lanes;

inline uint32_t Common(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

inline size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// ---- creation ----

struct ValueCounts
{
    uint32_t position, quaternion, scale, floats, ints, bools;
};

ValueCounts CountValues(const ValueArrayConstant& constant)
{
    ValueCounts counts = {};
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; entries != nullptr && i < constant.m_Count; ++i)
    {
        switch (entries[i].m_Type)
        {
            case kPositionValueType: ++counts.position; break;
            case kQuaternionValueType: ++counts.quaternion; break;
            case kScaleValueType: ++counts.scale; break;
            case kFloatValueType: ++counts.floats; break;
            case kIntValueType: ++counts.ints; break;
            case kBoolValueType:
            case kTriggerValueType: ++counts.bools; break;
            default: break;
        }
    }
    return counts;
}

// The record and its arrays in one 64-aligned block, in the record's order.
ValueArray* CreateValueArrayBlock(const ValueCounts& counts, RuntimeBaseAllocator& allocator)
{
    size_t size = sizeof(ValueArray);
    const size_t positions = size = RoundUp(size, alignof(float3));
    const size_t quaternions = size += size_t(counts.position) * sizeof(float3);
    const size_t scales = size += size_t(counts.quaternion) * sizeof(float4);
    const size_t floats = size += size_t(counts.scale) * sizeof(float3);
    const size_t ints = size += size_t(counts.floats) * sizeof(float);
    const size_t bools = size += size_t(counts.ints) * sizeof(int32_t);
    size += counts.bools;

    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 64));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    ValueArray* values = new (block) ValueArray();
    values->m_PositionCount = counts.position;
    values->m_PositionValues.Set(counts.position != 0 ? reinterpret_cast<float3*>(block + positions) : nullptr);
    values->m_QuaternionCount = counts.quaternion;
    values->m_QuaternionValues.Set(counts.quaternion != 0 ? reinterpret_cast<float4*>(block + quaternions) : nullptr);
    values->m_ScaleCount = counts.scale;
    values->m_ScaleValues.Set(counts.scale != 0 ? reinterpret_cast<float3*>(block + scales) : nullptr);
    values->m_FloatCount = counts.floats;
    values->m_FloatValues.Set(counts.floats != 0 ? reinterpret_cast<float*>(block + floats) : nullptr);
    values->m_IntCount = counts.ints;
    values->m_IntValues.Set(counts.ints != 0 ? reinterpret_cast<int32_t*>(block + ints) : nullptr);
    values->m_BoolCount = counts.bools;
    values->m_BoolValues.Set(counts.bools != 0 ? reinterpret_cast<bool*>(block + bools) : nullptr);

    for (uint32_t i = 0; i < counts.quaternion; ++i)
        values->m_QuaternionValues[i] = IdentityQuaternion();
    for (uint32_t i = 0; i < counts.scale; ++i)
        values->m_ScaleValues[i] = MakeFloat3(1.0f, 1.0f, 1.0f, 0.0f);
    return values;
}

// A record of five arrays of T sharing one buffer, in the record's order.
template<class Record, class T>
Record* CreateSharedBufferRecord(const uint32_t (&counts)[5], RuntimeBaseAllocator& allocator)
{
    Record* record = NewRuntimeRecord<Record>(&allocator);
    if (record == nullptr)
        return nullptr;
    size_t total = 0;
    for (uint32_t count : counts)
        total += count;
    T* buffer = NewRuntimeRecordArray<T>(&allocator, total);
    if (total != 0 && buffer == nullptr)
    {
        DeleteRuntimeRecord(record, allocator);
        return nullptr;
    }
    uint32_t* countFields[5] = {&record->m_PositionCount, &record->m_QuaternionCount, &record->m_ScaleCount, nullptr, nullptr};
    OffsetPtr<T>* pointerFields[5] = {&record->m_PositionValues, &record->m_QuaternionValues, &record->m_ScaleValues, nullptr, nullptr};
    if constexpr (std::is_same_v<Record, ValueArrayWeight>)
    {
        countFields[3] = &record->m_IntCount;
        pointerFields[3] = &record->m_IntValues;
        countFields[4] = &record->m_FloatCount;
        pointerFields[4] = &record->m_FloatValues;
    }
    else
    {
        countFields[3] = &record->m_FloatCount;
        pointerFields[3] = &record->m_FloatValues;
        countFields[4] = &record->m_IntCount;
        pointerFields[4] = &record->m_IntValues;
    }
    size_t at = 0;
    for (int k = 0; k < 5; ++k)
    {
        *countFields[k] = counts[k];
        pointerFields[k]->Set(counts[k] != 0 ? buffer + at : nullptr);
        at += counts[k];
    }
    return record;
}

// The shared buffer starts at the first array that has elements.
template<class Record>
void DestroySharedBufferRecord(Record* record, RuntimeBaseAllocator& allocator)
{
    if (record == nullptr)
        return;
    const void* arrays[5] = {record->m_PositionValues.Get(), record->m_QuaternionValues.Get(), record->m_ScaleValues.Get(),
        std::is_same_v<Record, ValueArrayWeight> ? static_cast<const void*>(record->m_IntValues.Get()) : record->m_FloatValues.Get(),
        std::is_same_v<Record, ValueArrayWeight> ? static_cast<const void*>(record->m_FloatValues.Get()) : record->m_IntValues.Get()};
    for (const void* buffer : arrays)
    {
        if (buffer != nullptr)
        {
            allocator.Deallocate(const_cast<void*>(buffer));
            break;
        }
    }
    DeleteRuntimeRecord(record, allocator);
}

// ---- per-value kernels shared by the array, float and transform forms ----

inline Lanes LoadScaled(float w, Lanes v)
{
    return _mm_mul_ps(math::Splat(w), v);
}

inline void AccumulateVector(float3& accumulator, float& weight, bool& touched, const float3& source, float w)
{
    if (!touched)
    {
        weight = 0.0f;
        accumulator = float3{0.0f, 0.0f, 0.0f, 0.0f};
        touched = true;
    }
    weight += w;
    Store(accumulator, _mm_add_ps(Load(accumulator), LoadScaled(w, Load(source))));
}

inline void AccumulateQuaternion(float4& accumulator, float& weight, bool& touched, const float4& source, float w)
{
    if (!touched)
    {
        weight = 0.0f;
        accumulator = float4{0.0f, 0.0f, 0.0f, 0.0f};
        touched = true;
    }
    weight += w;
    const Lanes sum = Load(accumulator);
    Lanes v = Load(source);
    // Nothing to align against while the sum is still zero.
    if (_mm_movemask_ps(_mm_cmpneq_ps(sum, math::Zero())) != 0)
        v = QuatSignAlign(v, sum);
    Store(accumulator, _mm_add_ps(sum, LoadScaled(w, v)));
}

inline void AccumulateFloat(float& accumulator, float& weight, bool& touched, float source, float w)
{
    if (!touched)
    {
        weight = 0.0f;
        accumulator = 0.0f;
        touched = true;
    }
    weight += w;
    accumulator += w * source;
}

inline void AccumulateInt(int32_t& accumulator, float& weight, bool& touched, int32_t source, float w)
{
    if (!touched)
    {
        weight = -1.0f;
        accumulator = 0;
        touched = true;
    }
    if (w > weight)
    {
        weight = w;
        accumulator = source;
    }
}

inline void CompleteVector(float3& accumulator, float weight, const float3* fallback)
{
    if (fallback != nullptr && weight < 1.0f)
        Store(accumulator, _mm_add_ps(Load(accumulator), LoadScaled(1.0f - weight, Load(*fallback))));
}

inline void CompleteQuaternion(float4& accumulator, float weight, const float4* fallback)
{
    Lanes value = Load(accumulator);
    if (fallback != nullptr && weight < 1.0f)
        value = _mm_add_ps(value, LoadScaled(1.0f - weight, QuatSignAlign(Load(*fallback), value)));
    Store(accumulator, math::QuatNormalize(value));
}

inline void CompleteFloat(float& accumulator, float weight, const float* fallback)
{
    if (fallback != nullptr && weight < 1.0f)
        accumulator += (1.0f - weight) * *fallback;
}

inline Lanes BlendVector(Lanes u, Lanes v, bool additive, float w)
{
    if (additive)
        return _mm_add_ps(u, LoadScaled(w, v));
    if (w >= 1.0f)
        return v;
    return _mm_add_ps(u, LoadScaled(w, _mm_sub_ps(v, u)));
}

inline Lanes BlendQuaternion(Lanes u, Lanes v, bool additive, float w)
{
    if (additive)
        return math::QuatMul(u, QuatWeighted(v, w));
    if (w >= 1.0f)
        return v;
    return math::QuatNormalize(_mm_add_ps(u, LoadScaled(w, _mm_sub_ps(QuatSignAlign(v, u), u))));
}

inline float BlendFloat(float u, float v, bool additive, float w)
{
    if (additive)
        return w * v + u;
    if (w >= 1.0f)
        return v;
    return w * v + (1.0f - w) * u;
}

inline Lanes SubtractQuaternion(Lanes reference, Lanes q)
{
    return math::QuatNormalize(math::QuatMul(math::QuatConjugate(reference), q));
}

inline Lanes AddQuaternionDifference(Lanes q, Lanes a, Lanes b, float w)
{
    return math::QuatNormalize(math::QuatMul(q, QuatWeighted(math::QuatMul(math::QuatConjugate(b), a), w)));
}

// An index of a triple that names an entry below count.
inline bool Present(int32_t index, uint32_t count)
{
    return index >= 0 && uint32_t(index) < count;
}

// ---- one kind of a blend over whole arrays ----

void AccumulateFloats(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    const uint32_t n = Common(Common(accumulator.m_FloatCount, source.m_FloatCount), Common(Common(mask.m_FloatCount, touched.m_FloatCount), weights.m_FloatCount));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask.m_FloatValues[i])
            AccumulateFloat(accumulator.m_FloatValues[i], weights.m_FloatValues[i], touched.m_FloatValues[i], source.m_FloatValues[i], w);
    }
}

void CompleteFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults == nullptr)
        return;
    const uint32_t n = Common(Common(accumulator.m_FloatCount, defaults->m_FloatCount), Common(mask.m_FloatCount, weights.m_FloatCount));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask.m_FloatValues[i])
            CompleteFloat(accumulator.m_FloatValues[i], weights.m_FloatValues[i], &defaults->m_FloatValues[i]);
    }
}

void LayerBlendFloats(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result, ValueArrayMask& written, float w)
{
    const uint32_t n = Common(Common(layer.m_FloatCount, mask.m_FloatCount), Common(Common(result.m_FloatCount, below.m_FloatCount), written.m_FloatCount));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask.m_FloatValues[i])
            continue;
        const float u = written.m_FloatValues[i] ? result.m_FloatValues[i] : below.m_FloatValues[i];
        result.m_FloatValues[i] = BlendFloat(u, layer.m_FloatValues[i], additive, w);
        written.m_FloatValues[i] = true;
    }
}

void SubtractFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    const uint32_t n = Common(Common(values.m_FloatCount, reference.m_FloatCount), mask.m_FloatCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
    }
}

void AddFloatDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    const uint32_t n = Common(Common(values.m_FloatCount, mask.m_FloatCount), Common(a.m_FloatCount, b.m_FloatCount));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w;
    }
}

template<class T>
void CopyCommon(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount)
{
    const uint32_t n = Common(sourceCount, destinationCount);
    if (n != 0)
        std::memcpy(static_cast<void*>(destination.Get()), source.Get(), size_t(n) * sizeof(T));
}

template<class T>
void CopyFlagged(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount,
    const OffsetPtr<bool>& flags, uint32_t flagCount)
{
    const uint32_t n = Common(Common(sourceCount, destinationCount), flagCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (flags[i])
            destination[i] = source[i];
    }
}

// The value of entry `from` of the source into entry `to` of the destination when both are of
// the same type and inside their arrays.
void CopyMappedEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    if (from.m_Type != to.m_Type)
        return;
    const uint32_t s = from.m_Index;
    const uint32_t d = to.m_Index;
    switch (to.m_Type)
    {
        case kFloatValueType:
            if (s < source.m_FloatCount && d < destination.m_FloatCount)
                destination.m_FloatValues[d] = source.m_FloatValues[s];
            break;
        case kIntValueType:
            if (s < source.m_IntCount && d < destination.m_IntCount)
                destination.m_IntValues[d] = source.m_IntValues[s];
            break;
        case kBoolValueType:
        case kTriggerValueType:
            if (s < source.m_BoolCount && d < destination.m_BoolCount)
                destination.m_BoolValues[d] = source.m_BoolValues[s];
            break;
        case kPositionValueType:
            if (s < source.m_PositionCount && d < destination.m_PositionCount)
                destination.m_PositionValues[d] = source.m_PositionValues[s];
            break;
        case kQuaternionValueType:
            if (s < source.m_QuaternionCount && d < destination.m_QuaternionCount)
                destination.m_QuaternionValues[d] = source.m_QuaternionValues[s];
            break;
        case kScaleValueType:
            if (s < source.m_ScaleCount && d < destination.m_ScaleCount)
                destination.m_ScaleValues[d] = source.m_ScaleValues[s];
            break;
        default: break;
    }
}

template<class Operation>
void ForEachFlagArray(ValueArrayMask& mask, Operation&& operation)
{
    operation(mask.m_PositionValues, mask.m_PositionCount);
    operation(mask.m_QuaternionValues, mask.m_QuaternionCount);
    operation(mask.m_ScaleValues, mask.m_ScaleCount);
    operation(mask.m_FloatValues, mask.m_FloatCount);
    operation(mask.m_IntValues, mask.m_IntCount);
}

template<class Operation>
void ForEachFlagArrayPair(const ValueArrayMask& source, ValueArrayMask& destination, Operation&& operation)
{
    operation(source.m_PositionValues, destination.m_PositionValues, Common(source.m_PositionCount, destination.m_PositionCount));
    operation(source.m_QuaternionValues, destination.m_QuaternionValues, Common(source.m_QuaternionCount, destination.m_QuaternionCount));
    operation(source.m_ScaleValues, destination.m_ScaleValues, Common(source.m_ScaleCount, destination.m_ScaleCount));
    operation(source.m_FloatValues, destination.m_FloatValues, Common(source.m_FloatCount, destination.m_FloatCount));
    operation(source.m_IntValues, destination.m_IntValues, Common(source.m_IntCount, destination.m_IntCount));
}
} // namespace

// ---- creation ----

ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    return CreateValueArrayBlock(CountValues(constant), allocator);
}

ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    ValueCounts counts = {};
    counts.floats = CountValues(constant).floats;
    return CreateValueArrayBlock(counts, allocator);
}

void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
{
    DeleteRuntimeRecord(values, allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    const ValueCounts c = CountValues(constant);
    const uint32_t counts[5] = {c.position, c.quaternion, c.scale, c.floats, c.ints};
    return CreateSharedBufferRecord<ValueArrayMask, bool>(counts, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator)
{
    DestroySharedBufferRecord(mask, allocator);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    const ValueCounts c = CountValues(constant);
    const uint32_t counts[5] = {c.position, c.quaternion, c.scale, c.ints, c.floats};
    return CreateSharedBufferRecord<ValueArrayWeight, float>(counts, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator)
{
    DestroySharedBufferRecord(weights, allocator);
}

void ClearValueArrayWeight(ValueArrayWeight& weights)
{
    const auto clear = [](OffsetPtr<float>& values, uint32_t count) { std::fill_n(values.Get(), count, 0.0f); };
    clear(weights.m_PositionValues, weights.m_PositionCount);
    clear(weights.m_QuaternionValues, weights.m_QuaternionCount);
    clear(weights.m_ScaleValues, weights.m_ScaleCount);
    clear(weights.m_IntValues, weights.m_IntCount);
    clear(weights.m_FloatValues, weights.m_FloatCount);
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator)
{
    ValueArrayConstant* constant = NewRuntimeRecord<ValueArrayConstant>(&allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = NewRuntimeRecordArray<ValueConstant>(&allocator, count);
    if (count != 0 && entries == nullptr)
    {
        DeleteRuntimeRecord(constant, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = ValueConstant{0, type, i};
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return constant;
}

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t count, RuntimeBaseAllocator& allocator)
{
    count = source.m_ValueArray.IsNull() ? 0 : Common(count, source.m_Count);
    ValueArrayConstant* constant = CreateValueArrayConstant(kUnsetValueType, count, allocator);
    if (constant != nullptr && count != 0)
        std::memcpy(static_cast<void*>(constant->m_ValueArray.Get()), source.m_ValueArray.Get(), size_t(count) * sizeof(ValueConstant));
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    DeleteRuntimeRecord(constant->m_ValueArray.Get(), allocator);
    DeleteRuntimeRecord(constant, allocator);
}

void DestroyThreeArrayRecord(ThreeArrayRecord* record, RuntimeBaseAllocator& allocator)
{
    if (record == nullptr)
        return;
    DeleteRuntimeRecord(record->m_FirstValues.Get(), allocator);
    DeleteRuntimeRecord(record->m_SecondValues.Get(), allocator);
    DeleteRuntimeRecord(record->m_ThirdValues.Get(), allocator);
    DeleteRuntimeRecord(record, allocator);
}

// ---- copies ----

void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyCommon(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount);
    CopyCommon(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount);
    CopyCommon(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
    CopyCommon(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyCommon(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyCommon(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
}

void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyFlagged(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount, mask.m_PositionValues, mask.m_PositionCount);
    CopyFlagged(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount, mask.m_QuaternionValues,
        mask.m_QuaternionCount);
    CopyFlagged(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount, mask.m_ScaleValues, mask.m_ScaleCount);
    CopyFlagged(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
    CopyFlagged(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues, mask.m_IntCount);
}

void FloatValuesCopy(const ValueArray& source, ValueArray& destination)
{
    CopyCommon(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
}

void FloatValuesCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyFlagged(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
}

void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
    ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
    {
        if (map[i] >= 0 && uint32_t(map[i]) < sourceConstant.m_Count)
            CopyMappedEntry(from[map[i]], source, to[i], destination);
    }
}

void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
    ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
    {
        if (map[i] >= 0 && uint32_t(map[i]) < destinationConstant.m_Count)
            CopyMappedEntry(from[i], source, to[map[i]], destination);
    }
}

void TransformCopy(const ValueIndexTriple& indices, const ValueArray& source, ValueArray& destination)
{
    if (Present(indices.position, Common(source.m_PositionCount, destination.m_PositionCount)))
        destination.m_PositionValues[indices.position] = source.m_PositionValues[indices.position];
    if (Present(indices.quaternion, Common(source.m_QuaternionCount, destination.m_QuaternionCount)))
        destination.m_QuaternionValues[indices.quaternion] = source.m_QuaternionValues[indices.quaternion];
    if (Present(indices.scale, Common(source.m_ScaleCount, destination.m_ScaleCount)))
        destination.m_ScaleValues[indices.scale] = source.m_ScaleValues[indices.scale];
}

// ---- mask algebra ----

void SetValueArrayMask(ValueArrayMask& mask, bool value)
{
    ForEachFlagArray(mask, [value](OffsetPtr<bool>& flags, uint32_t count) { std::fill_n(flags.Get(), count, value); });
}

void CopyValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachFlagArrayPair(source, destination, [](const OffsetPtr<bool>& from, OffsetPtr<bool>& to, uint32_t count) { std::copy_n(from.Get(), count, to.Get()); });
}

void OrValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachFlagArrayPair(source, destination, [](const OffsetPtr<bool>& from, OffsetPtr<bool>& to, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = to[i] || from[i];
    });
}

void AndValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachFlagArrayPair(source, destination, [](const OffsetPtr<bool>& from, OffsetPtr<bool>& to, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = to[i] && from[i];
    });
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachFlagArray(mask, [](OffsetPtr<bool>& flags, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            flags[i] = !flags[i];
    });
}

void SetFloatMask(ValueArrayMask& mask, bool value)
{
    std::fill_n(mask.m_FloatValues.Get(), mask.m_FloatCount, value);
}

void ClearFloatMask(ValueArrayMask& mask)
{
    SetFloatMask(mask, false);
}

void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination)
{
    std::copy_n(source.m_FloatValues.Get(), Common(source.m_FloatCount, destination.m_FloatCount), destination.m_FloatValues.Get());
}

void OrFloatMask(const ValueArrayMask& source, ValueArrayMask& destination)
{
    const uint32_t n = Common(source.m_FloatCount, destination.m_FloatCount);
    for (uint32_t i = 0; i < n; ++i)
        destination.m_FloatValues[i] = destination.m_FloatValues[i] || source.m_FloatValues[i];
}

void SetTransformMask(const ValueIndexTriple& indices, ValueArrayMask& mask, bool value)
{
    if (Present(indices.position, mask.m_PositionCount))
        mask.m_PositionValues[indices.position] = value;
    if (Present(indices.quaternion, mask.m_QuaternionCount))
        mask.m_QuaternionValues[indices.quaternion] = value;
    if (Present(indices.scale, mask.m_ScaleCount))
        mask.m_ScaleValues[indices.scale] = value;
}

void ClearTransformMask(const ValueIndexTriple& indices, ValueArrayMask& mask)
{
    SetTransformMask(indices, mask, false);
}

void CopyTransformMask(const ValueIndexTriple& indices, const ValueArrayMask& source, ValueArrayMask& destination)
{
    if (Present(indices.position, Common(source.m_PositionCount, destination.m_PositionCount)))
        destination.m_PositionValues[indices.position] = source.m_PositionValues[indices.position];
    if (Present(indices.quaternion, Common(source.m_QuaternionCount, destination.m_QuaternionCount)))
        destination.m_QuaternionValues[indices.quaternion] = source.m_QuaternionValues[indices.quaternion];
    if (Present(indices.scale, Common(source.m_ScaleCount, destination.m_ScaleCount)))
        destination.m_ScaleValues[indices.scale] = source.m_ScaleValues[indices.scale];
}

// ---- accumulate ----

namespace
{
void AccumulatePosition(uint32_t i, const ValueArray& source, ValueArray& accumulator, ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    AccumulateVector(accumulator.m_PositionValues[i], weights.m_PositionValues[i], touched.m_PositionValues[i], source.m_PositionValues[i], w);
}

void AccumulateRotation(uint32_t i, const ValueArray& source, ValueArray& accumulator, ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    AccumulateQuaternion(accumulator.m_QuaternionValues[i], weights.m_QuaternionValues[i], touched.m_QuaternionValues[i], source.m_QuaternionValues[i], w);
}

void AccumulateScale(uint32_t i, const ValueArray& source, ValueArray& accumulator, ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    AccumulateVector(accumulator.m_ScaleValues[i], weights.m_ScaleValues[i], touched.m_ScaleValues[i], source.m_ScaleValues[i], w);
}

// The counts every array taking part in an accumulation of one kind holds.
uint32_t PositionsOf(const ValueArray& a, const ValueArray& b, const ValueArrayMask& m, const ValueArrayMask& t, const ValueArrayWeight& w)
{
    return Common(Common(a.m_PositionCount, b.m_PositionCount), Common(Common(m.m_PositionCount, t.m_PositionCount), w.m_PositionCount));
}
uint32_t QuaternionsOf(const ValueArray& a, const ValueArray& b, const ValueArrayMask& m, const ValueArrayMask& t, const ValueArrayWeight& w)
{
    return Common(Common(a.m_QuaternionCount, b.m_QuaternionCount), Common(Common(m.m_QuaternionCount, t.m_QuaternionCount), w.m_QuaternionCount));
}
uint32_t ScalesOf(const ValueArray& a, const ValueArray& b, const ValueArrayMask& m, const ValueArrayMask& t, const ValueArrayWeight& w)
{
    return Common(Common(a.m_ScaleCount, b.m_ScaleCount), Common(Common(m.m_ScaleCount, t.m_ScaleCount), w.m_ScaleCount));
}
}

void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w)
{
    const uint32_t positions = PositionsOf(source, accumulator, mask, touched, weights);
    for (uint32_t i = 0; i < positions; ++i)
    {
        if (mask.m_PositionValues[i])
            AccumulatePosition(i, source, accumulator, touched, weights, w);
    }
    const uint32_t quaternions = QuaternionsOf(source, accumulator, mask, touched, weights);
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i])
            AccumulateRotation(i, source, accumulator, touched, weights, w);
    }
    const uint32_t scales = ScalesOf(source, accumulator, mask, touched, weights);
    for (uint32_t i = 0; i < scales; ++i)
    {
        if (mask.m_ScaleValues[i])
            AccumulateScale(i, source, accumulator, touched, weights, w);
    }
    AccumulateFloats(source, mask, accumulator, touched, weights, w);
    const uint32_t ints = Common(Common(accumulator.m_IntCount, source.m_IntCount), Common(Common(mask.m_IntCount, touched.m_IntCount), weights.m_IntCount));
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (mask.m_IntValues[i])
            AccumulateInt(accumulator.m_IntValues[i], weights.m_IntValues[i], touched.m_IntValues[i], source.m_IntValues[i], w);
    }
}

void FloatValuesAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w)
{
    AccumulateFloats(source, mask, accumulator, touched, weights, w);
}

void TransformAccumulate(const ValueIndexTriple& indices, const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator,
    ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    if (Present(indices.position, PositionsOf(source, accumulator, mask, touched, weights)) && mask.m_PositionValues[indices.position])
        AccumulatePosition(uint32_t(indices.position), source, accumulator, touched, weights, w);
    if (Present(indices.quaternion, QuaternionsOf(source, accumulator, mask, touched, weights)) && mask.m_QuaternionValues[indices.quaternion])
        AccumulateRotation(uint32_t(indices.quaternion), source, accumulator, touched, weights, w);
    if (Present(indices.scale, ScalesOf(source, accumulator, mask, touched, weights)) && mask.m_ScaleValues[indices.scale])
        AccumulateScale(uint32_t(indices.scale), source, accumulator, touched, weights, w);
}

// ---- complete with defaults ----

namespace
{
// Without defaults every count of the defaults is unbounded.
inline uint32_t DefaultsCount(const ValueArray* defaults, uint32_t ValueArray::*count)
{
    return defaults != nullptr ? defaults->*count : UINT32_MAX;
}

void CompletePosition(uint32_t i, const ValueArray* defaults, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    CompleteVector(accumulator.m_PositionValues[i], weights.m_PositionValues[i], defaults != nullptr ? &defaults->m_PositionValues[i] : nullptr);
}

void CompleteRotation(uint32_t i, const ValueArray* defaults, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    CompleteQuaternion(accumulator.m_QuaternionValues[i], weights.m_QuaternionValues[i], defaults != nullptr ? &defaults->m_QuaternionValues[i] : nullptr);
}

void CompleteScale(uint32_t i, const ValueArray* defaults, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    CompleteVector(accumulator.m_ScaleValues[i], weights.m_ScaleValues[i], defaults != nullptr ? &defaults->m_ScaleValues[i] : nullptr);
}

uint32_t CompletePositions(const ValueArray* d, const ValueArrayMask& m, const ValueArrayWeight& w, const ValueArray& a)
{
    return Common(Common(a.m_PositionCount, DefaultsCount(d, &ValueArray::m_PositionCount)), Common(m.m_PositionCount, w.m_PositionCount));
}
uint32_t CompleteQuaternions(const ValueArray* d, const ValueArrayMask& m, const ValueArrayWeight& w, const ValueArray& a)
{
    return Common(Common(a.m_QuaternionCount, DefaultsCount(d, &ValueArray::m_QuaternionCount)), Common(m.m_QuaternionCount, w.m_QuaternionCount));
}
uint32_t CompleteScales(const ValueArray* d, const ValueArrayMask& m, const ValueArrayWeight& w, const ValueArray& a)
{
    return Common(Common(a.m_ScaleCount, DefaultsCount(d, &ValueArray::m_ScaleCount)), Common(m.m_ScaleCount, w.m_ScaleCount));
}
}

void ValueArrayCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults != nullptr)
    {
        const uint32_t positions = CompletePositions(defaults, mask, weights, accumulator);
        for (uint32_t i = 0; i < positions; ++i)
        {
            if (mask.m_PositionValues[i])
                CompletePosition(i, defaults, weights, accumulator);
        }
        const uint32_t scales = CompleteScales(defaults, mask, weights, accumulator);
        for (uint32_t i = 0; i < scales; ++i)
        {
            if (mask.m_ScaleValues[i])
                CompleteScale(i, defaults, weights, accumulator);
        }
        CompleteFloats(defaults, mask, weights, accumulator);
    }
    const uint32_t quaternions = CompleteQuaternions(defaults, mask, weights, accumulator);
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i])
            CompleteRotation(i, defaults, weights, accumulator);
    }
}

void FloatValuesCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    CompleteFloats(defaults, mask, weights, accumulator);
}

void TransformCompleteWithDefaults(const ValueIndexTriple& indices, const ValueArray* defaults, const ValueArrayMask& mask,
    const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults != nullptr && Present(indices.position, CompletePositions(defaults, mask, weights, accumulator)) && mask.m_PositionValues[indices.position])
        CompletePosition(uint32_t(indices.position), defaults, weights, accumulator);
    if (Present(indices.quaternion, CompleteQuaternions(defaults, mask, weights, accumulator)) && mask.m_QuaternionValues[indices.quaternion])
        CompleteRotation(uint32_t(indices.quaternion), defaults, weights, accumulator);
    if (defaults != nullptr && Present(indices.scale, CompleteScales(defaults, mask, weights, accumulator)) && mask.m_ScaleValues[indices.scale])
        CompleteScale(uint32_t(indices.scale), defaults, weights, accumulator);
}

// ---- layer blend ----

namespace
{
// One position, quaternion or scale of a layer over the result: u is the result where written
// flags it, else the value below.
template<class Record>
void LayerBlendEntry(uint32_t i, const OffsetPtr<Record>& below, const OffsetPtr<Record>& layer, OffsetPtr<Record>& result, OffsetPtr<bool>& written,
    bool additive, float w, bool rotation)
{
    const Lanes u = Load(written[i] ? result[i] : below[i]);
    const Lanes v = Load(layer[i]);
    Store(result[i], rotation ? BlendQuaternion(u, v, additive, w) : BlendVector(u, v, additive, w));
    written[i] = true;
}

uint32_t LayerPositions(const ValueArray& b, const ValueArray& l, const ValueArrayMask& m, const ValueArray& r, const ValueArrayMask& wr)
{
    return Common(Common(l.m_PositionCount, m.m_PositionCount), Common(Common(b.m_PositionCount, r.m_PositionCount), wr.m_PositionCount));
}
uint32_t LayerQuaternions(const ValueArray& b, const ValueArray& l, const ValueArrayMask& m, const ValueArray& r, const ValueArrayMask& wr)
{
    return Common(Common(l.m_QuaternionCount, m.m_QuaternionCount), Common(Common(b.m_QuaternionCount, r.m_QuaternionCount), wr.m_QuaternionCount));
}
uint32_t LayerScales(const ValueArray& b, const ValueArray& l, const ValueArrayMask& m, const ValueArray& r, const ValueArrayMask& wr)
{
    return Common(Common(l.m_ScaleCount, m.m_ScaleCount), Common(Common(b.m_ScaleCount, r.m_ScaleCount), wr.m_ScaleCount));
}
}

void ValueArrayLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w)
{
    const uint32_t positions = LayerPositions(below, layer, mask, result, written);
    for (uint32_t i = 0; i < positions; ++i)
    {
        if (mask.m_PositionValues[i])
            LayerBlendEntry(i, below.m_PositionValues, layer.m_PositionValues, result.m_PositionValues, written.m_PositionValues, additive, w, false);
    }
    const uint32_t quaternions = LayerQuaternions(below, layer, mask, result, written);
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i])
            LayerBlendEntry(i, below.m_QuaternionValues, layer.m_QuaternionValues, result.m_QuaternionValues, written.m_QuaternionValues, additive, w, true);
    }
    const uint32_t scales = LayerScales(below, layer, mask, result, written);
    for (uint32_t i = 0; i < scales; ++i)
    {
        if (mask.m_ScaleValues[i])
            LayerBlendEntry(i, below.m_ScaleValues, layer.m_ScaleValues, result.m_ScaleValues, written.m_ScaleValues, additive, w, false);
    }
    LayerBlendFloats(below, layer, mask, additive, result, written, w);
    // An int cannot be blended: more than half a weight takes the layer's value, else the value
    // below stays and the entry counts as not written by this layer.
    const uint32_t ints = Common(Common(layer.m_IntCount, mask.m_IntCount), Common(Common(below.m_IntCount, result.m_IntCount), written.m_IntCount));
    const bool take = w > 0.5f;
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (!mask.m_IntValues[i])
            continue;
        const int32_t u = written.m_IntValues[i] ? result.m_IntValues[i] : below.m_IntValues[i];
        result.m_IntValues[i] = take ? layer.m_IntValues[i] : u;
        written.m_IntValues[i] = take;
    }
}

void FloatValuesLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w)
{
    LayerBlendFloats(below, layer, mask, additive, result, written, w);
}

void TransformLayerBlend(const ValueIndexTriple& indices, const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask,
    bool additive, ValueArray& result, ValueArrayMask& written, float w)
{
    if (Present(indices.position, LayerPositions(below, layer, mask, result, written)) && mask.m_PositionValues[indices.position])
        LayerBlendEntry(uint32_t(indices.position), below.m_PositionValues, layer.m_PositionValues, result.m_PositionValues, written.m_PositionValues, additive, w, false);
    if (Present(indices.quaternion, LayerQuaternions(below, layer, mask, result, written)) && mask.m_QuaternionValues[indices.quaternion])
        LayerBlendEntry(uint32_t(indices.quaternion), below.m_QuaternionValues, layer.m_QuaternionValues, result.m_QuaternionValues, written.m_QuaternionValues,
            additive, w, true);
    if (Present(indices.scale, LayerScales(below, layer, mask, result, written)) && mask.m_ScaleValues[indices.scale])
        LayerBlendEntry(uint32_t(indices.scale), below.m_ScaleValues, layer.m_ScaleValues, result.m_ScaleValues, written.m_ScaleValues, additive, w, false);
}

// ---- subtract ----

void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    const uint32_t positions = Common(Common(values.m_PositionCount, reference.m_PositionCount), mask.m_PositionCount);
    for (uint32_t i = 0; i < positions; ++i)
    {
        if (mask.m_PositionValues[i])
            Store(values.m_PositionValues[i], _mm_sub_ps(Load(values.m_PositionValues[i]), Load(reference.m_PositionValues[i])));
    }
    const uint32_t quaternions = Common(Common(values.m_QuaternionCount, reference.m_QuaternionCount), mask.m_QuaternionCount);
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i])
            Store(values.m_QuaternionValues[i], SubtractQuaternion(Load(reference.m_QuaternionValues[i]), Load(values.m_QuaternionValues[i])));
    }
    const uint32_t scales = Common(Common(values.m_ScaleCount, reference.m_ScaleCount), mask.m_ScaleCount);
    for (uint32_t i = 0; i < scales; ++i)
    {
        if (mask.m_ScaleValues[i])
            Store(values.m_ScaleValues[i], _mm_sub_ps(Load(values.m_ScaleValues[i]), Load(reference.m_ScaleValues[i])));
    }
    SubtractFloats(reference, mask, values);
}

void FloatValuesSubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    SubtractFloats(reference, mask, values);
}

void TransformSubtract(const ValueIndexTriple& indices, const xform& reference, const ValueArrayMask& mask, ValueArray& values)
{
    if (Present(indices.position, Common(values.m_PositionCount, mask.m_PositionCount)) && mask.m_PositionValues[indices.position])
        Store(values.m_PositionValues[indices.position], _mm_sub_ps(Load(values.m_PositionValues[indices.position]), Load(reference.t)));
    if (Present(indices.quaternion, Common(values.m_QuaternionCount, mask.m_QuaternionCount)) && mask.m_QuaternionValues[indices.quaternion])
        Store(values.m_QuaternionValues[indices.quaternion], SubtractQuaternion(Load(reference.q), Load(values.m_QuaternionValues[indices.quaternion])));
    if (Present(indices.scale, Common(values.m_ScaleCount, mask.m_ScaleCount)) && mask.m_ScaleValues[indices.scale])
        Store(values.m_ScaleValues[indices.scale], _mm_sub_ps(Load(values.m_ScaleValues[indices.scale]), Load(reference.s)));
}

// ---- add difference ----

namespace
{
inline void AddVectorDifference(float3& value, Lanes a, Lanes b, float w)
{
    Store(value, _mm_add_ps(Load(value), LoadScaled(w, _mm_sub_ps(a, b))));
}
}

void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    const uint32_t positions = Common(Common(values.m_PositionCount, mask.m_PositionCount), Common(a.m_PositionCount, b.m_PositionCount));
    for (uint32_t i = 0; i < positions; ++i)
    {
        if (mask.m_PositionValues[i])
            AddVectorDifference(values.m_PositionValues[i], Load(a.m_PositionValues[i]), Load(b.m_PositionValues[i]), w);
    }
    const uint32_t quaternions = Common(Common(values.m_QuaternionCount, mask.m_QuaternionCount), Common(a.m_QuaternionCount, b.m_QuaternionCount));
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i])
            Store(values.m_QuaternionValues[i],
                AddQuaternionDifference(Load(values.m_QuaternionValues[i]), Load(a.m_QuaternionValues[i]), Load(b.m_QuaternionValues[i]), w));
    }
    const uint32_t scales = Common(Common(values.m_ScaleCount, mask.m_ScaleCount), Common(a.m_ScaleCount, b.m_ScaleCount));
    for (uint32_t i = 0; i < scales; ++i)
    {
        if (mask.m_ScaleValues[i])
            AddVectorDifference(values.m_ScaleValues[i], Load(a.m_ScaleValues[i]), Load(b.m_ScaleValues[i]), w);
    }
    AddFloatDifference(a, b, mask, values, w);
}

void FloatValuesAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    AddFloatDifference(a, b, mask, values, w);
}

void TransformAddDifference(const ValueIndexTriple& indices, const xform& a, const xform& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    if (Present(indices.position, Common(values.m_PositionCount, mask.m_PositionCount)) && mask.m_PositionValues[indices.position])
        AddVectorDifference(values.m_PositionValues[indices.position], Load(a.t), Load(b.t), w);
    if (Present(indices.quaternion, Common(values.m_QuaternionCount, mask.m_QuaternionCount)) && mask.m_QuaternionValues[indices.quaternion])
        Store(values.m_QuaternionValues[indices.quaternion], AddQuaternionDifference(Load(values.m_QuaternionValues[indices.quaternion]), Load(a.q), Load(b.q), w));
    if (Present(indices.scale, Common(values.m_ScaleCount, mask.m_ScaleCount)) && mask.m_ScaleValues[indices.scale])
        AddVectorDifference(values.m_ScaleValues[indices.scale], Load(a.s), Load(b.s), w);
}
} // namespace sorvel
