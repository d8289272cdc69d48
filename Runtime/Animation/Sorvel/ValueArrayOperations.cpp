#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Utilities/BitUtility.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace sorvel
{
ValueArrayCounts CountValueArrayConstant(const ValueArrayConstant& constant)
{
    ValueArrayCounts counts = {};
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

namespace
{
typedef math::float4 Lanes;

inline uint32_t Common(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// ---- creation ----

// The record and its arrays in one 64-aligned block, in the record's order.
ValueArray* CreateValueArrayBlock(const ValueArrayCounts& counts, RuntimeBaseAllocator& allocator)
{
    size_t size = sizeof(ValueArray);
    const size_t positions = size = RoundUpToAlignment(size, alignof(float3));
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

// ---- the blends over raw arrays of one kind; the array forms run them over whole arrays, the
// float forms over the floats, the transform forms over one entry ----

enum class Kind
{
    kVector,
    kQuaternion,
};

inline Lanes Scaled(float w, Lanes v)
{
    return _mm_mul_ps(math::Splat(w), v);
}

// An entry not yet touched starts from zero with weight 0; then w times the source is added
// (quaternions sign-aligned against a sum that is no longer zero).
template<Kind kind, class Record>
void AccumulateEntries(uint32_t n, const bool* mask, const Record* source, Record* accumulator, bool* touched, float* weight, float w)
{
    const Lanes scale = math::Splat(w);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        Lanes sum = Load(accumulator[i]);
        if (!touched[i])
        {
            weight[i] = 0.0f;
            sum = math::Zero();
            touched[i] = true;
        }
        weight[i] += w;
        Lanes v = Load(source[i]);
        if constexpr (kind == Kind::kQuaternion)
        {
            if (_mm_movemask_ps(_mm_cmpneq_ps(sum, math::Zero())) != 0)
                v = QuatSignAlign(v, sum);
        }
        Store(accumulator[i], _mm_add_ps(sum, _mm_mul_ps(scale, v)));
    }
}

void AccumulateFloatEntries(uint32_t n, const bool* mask, const float* source, float* accumulator, bool* touched, float* weight, float w)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        if (!touched[i])
        {
            weight[i] = 0.0f;
            accumulator[i] = 0.0f;
            touched[i] = true;
        }
        weight[i] += w;
        accumulator[i] += w * source[i];
    }
}

// The input with the largest weight wins; ties keep the earlier one.
void AccumulateIntEntries(uint32_t n, const bool* mask, const int32_t* source, int32_t* accumulator, bool* touched, float* weight, float w)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        if (!touched[i])
        {
            weight[i] = -1.0f;
            accumulator[i] = 0;
            touched[i] = true;
        }
        if (w > weight[i])
        {
            weight[i] = w;
            accumulator[i] = source[i];
        }
    }
}

// The first defaultCount entries have defaults, which fill a weight below 1; quaternions are
// normalised in any case.
template<Kind kind, class Record>
void CompleteEntries(uint32_t n, const bool* mask, const Record* defaults, uint32_t defaultCount, const float* weight, Record* accumulator)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        Lanes value = Load(accumulator[i]);
        if (i < defaultCount && weight[i] < 1.0f)
        {
            Lanes fallback = Load(defaults[i]);
            if constexpr (kind == Kind::kQuaternion)
                fallback = QuatSignAlign(fallback, value);
            value = _mm_add_ps(value, Scaled(1.0f - weight[i], fallback));
        }
        if constexpr (kind == Kind::kQuaternion)
            value = math::QuatNormalize(value);
        Store(accumulator[i], value);
    }
}

void CompleteFloatEntries(uint32_t n, const bool* mask, const float* defaults, const float* weight, float* accumulator)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask[i] && weight[i] < 1.0f)
            accumulator[i] += (1.0f - weight[i]) * defaults[i];
    }
}

template<Kind kind, class Record>
void LayerBlendEntries(uint32_t n, const bool* mask, const Record* below, const Record* layer, Record* result, bool* written, bool additive, float w)
{
    const Lanes scale = math::Splat(w);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        const Lanes u = Load(written[i] ? result[i] : below[i]);
        const Lanes v = Load(layer[i]);
        Lanes blended;
        if (additive)
        {
            if constexpr (kind == Kind::kQuaternion)
                blended = math::QuatMul(u, QuatWeighted(v, w));
            else
                blended = _mm_add_ps(u, _mm_mul_ps(scale, v));
        }
        else if (w >= 1.0f)
            blended = v;
        else if constexpr (kind == Kind::kQuaternion)
            blended = math::QuatNormalize(_mm_add_ps(u, _mm_mul_ps(scale, _mm_sub_ps(QuatSignAlign(v, u), u))));
        else
            blended = _mm_add_ps(u, _mm_mul_ps(scale, _mm_sub_ps(v, u)));
        Store(result[i], blended);
        written[i] = true;
    }
}

void LayerBlendFloatEntries(uint32_t n, const bool* mask, const float* below, const float* layer, float* result, bool* written, bool additive, float w)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        const float u = written[i] ? result[i] : below[i];
        result[i] = additive ? w * layer[i] + u : w >= 1.0f ? layer[i] : w * layer[i] + (1.0f - w) * u;
        written[i] = true;
    }
}

// An int cannot be blended: more than half a weight takes the layer's value, else the value
// below stays and the entry counts as not written by this layer.
void LayerBlendIntEntries(uint32_t n, const bool* mask, const int32_t* below, const int32_t* layer, int32_t* result, bool* written, float w)
{
    const bool take = w > 0.5f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        const int32_t u = written[i] ? result[i] : below[i];
        result[i] = take ? layer[i] : u;
        written[i] = take;
    }
}

template<Kind kind, class Record>
void SubtractEntries(uint32_t n, const bool* mask, const Record* reference, Record* values)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        if constexpr (kind == Kind::kQuaternion)
            Store(values[i], math::QuatNormalize(math::QuatMul(math::QuatConjugate(Load(reference[i])), Load(values[i]))));
        else
            Store(values[i], _mm_sub_ps(Load(values[i]), Load(reference[i])));
    }
}

void SubtractFloatEntries(uint32_t n, const bool* mask, const float* reference, float* values)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask[i])
            values[i] -= reference[i];
    }
}

template<Kind kind, class Record>
void AddDifferenceEntries(uint32_t n, const bool* mask, const Record* a, const Record* b, Record* values, float w)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask[i])
            continue;
        if constexpr (kind == Kind::kQuaternion)
        {
            const Lanes difference = math::QuatMul(math::QuatConjugate(Load(b[i])), Load(a[i]));
            Store(values[i], math::QuatNormalize(math::QuatMul(Load(values[i]), QuatWeighted(difference, w))));
        }
        else
            Store(values[i], _mm_add_ps(Load(values[i]), Scaled(w, _mm_sub_ps(Load(a[i]), Load(b[i])))));
    }
}

void AddFloatDifferenceEntries(uint32_t n, const bool* mask, const float* a, const float* b, float* values, float w)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mask[i])
            values[i] += (a[i] - b[i]) * w;
    }
}

// An index of a triple that names an entry below count.
inline bool Present(int32_t index, uint32_t count)
{
    return index >= 0 && uint32_t(index) < count;
}

// The common count of the arrays of one kind taking part in an operation.
template<class... Counts>
uint32_t CountOf(uint32_t first, Counts... rest)
{
    uint32_t n = first;
    ((n = Common(n, rest)), ...);
    return n;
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
    return CreateValueArrayBlock(CountValueArrayConstant(constant), allocator);
}

ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    ValueArrayCounts counts = {};
    counts.floats = CountValueArrayConstant(constant).floats;
    return CreateValueArrayBlock(counts, allocator);
}

void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
{
    DeleteRuntimeRecord(values, allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    const ValueArrayCounts c = CountValueArrayConstant(constant);
    const uint32_t counts[5] = {c.position, c.quaternion, c.scale, c.floats, c.ints};
    return CreateSharedBufferRecord<ValueArrayMask, bool>(counts, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator)
{
    DestroySharedBufferRecord(mask, allocator);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    const ValueArrayCounts c = CountValueArrayConstant(constant);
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
void AccumulateFloats(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    AccumulateFloatEntries(CountOf(accumulator.m_FloatCount, source.m_FloatCount, mask.m_FloatCount, touched.m_FloatCount, weights.m_FloatCount),
        mask.m_FloatValues.Get(), source.m_FloatValues.Get(), accumulator.m_FloatValues.Get(), touched.m_FloatValues.Get(), weights.m_FloatValues.Get(), w);
}
}

void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w)
{
    AccumulateEntries<Kind::kVector>(CountOf(accumulator.m_PositionCount, source.m_PositionCount, mask.m_PositionCount, touched.m_PositionCount, weights.m_PositionCount),
        mask.m_PositionValues.Get(), source.m_PositionValues.Get(), accumulator.m_PositionValues.Get(), touched.m_PositionValues.Get(), weights.m_PositionValues.Get(), w);
    AccumulateEntries<Kind::kQuaternion>(
        CountOf(accumulator.m_QuaternionCount, source.m_QuaternionCount, mask.m_QuaternionCount, touched.m_QuaternionCount, weights.m_QuaternionCount),
        mask.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(), accumulator.m_QuaternionValues.Get(), touched.m_QuaternionValues.Get(),
        weights.m_QuaternionValues.Get(), w);
    AccumulateEntries<Kind::kVector>(CountOf(accumulator.m_ScaleCount, source.m_ScaleCount, mask.m_ScaleCount, touched.m_ScaleCount, weights.m_ScaleCount),
        mask.m_ScaleValues.Get(), source.m_ScaleValues.Get(), accumulator.m_ScaleValues.Get(), touched.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), w);
    AccumulateFloats(source, mask, accumulator, touched, weights, w);
    AccumulateIntEntries(CountOf(accumulator.m_IntCount, source.m_IntCount, mask.m_IntCount, touched.m_IntCount, weights.m_IntCount), mask.m_IntValues.Get(),
        source.m_IntValues.Get(), accumulator.m_IntValues.Get(), touched.m_IntValues.Get(), weights.m_IntValues.Get(), w);
}

void FloatValuesAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator, ValueArrayMask& touched,
    ValueArrayWeight& weights, float w)
{
    AccumulateFloats(source, mask, accumulator, touched, weights, w);
}

void TransformAccumulate(const ValueIndexTriple& indices, const ValueArray& source, const ValueArrayMask& mask, ValueArray& accumulator,
    ValueArrayMask& touched, ValueArrayWeight& weights, float w)
{
    if (Present(indices.position, CountOf(accumulator.m_PositionCount, source.m_PositionCount, mask.m_PositionCount, touched.m_PositionCount, weights.m_PositionCount)))
    {
        const uint32_t i = uint32_t(indices.position);
        AccumulateEntries<Kind::kVector>(1, &mask.m_PositionValues[i], &source.m_PositionValues[i], &accumulator.m_PositionValues[i],
            &touched.m_PositionValues[i], &weights.m_PositionValues[i], w);
    }
    if (Present(indices.quaternion,
            CountOf(accumulator.m_QuaternionCount, source.m_QuaternionCount, mask.m_QuaternionCount, touched.m_QuaternionCount, weights.m_QuaternionCount)))
    {
        const uint32_t i = uint32_t(indices.quaternion);
        AccumulateEntries<Kind::kQuaternion>(1, &mask.m_QuaternionValues[i], &source.m_QuaternionValues[i], &accumulator.m_QuaternionValues[i],
            &touched.m_QuaternionValues[i], &weights.m_QuaternionValues[i], w);
    }
    if (Present(indices.scale, CountOf(accumulator.m_ScaleCount, source.m_ScaleCount, mask.m_ScaleCount, touched.m_ScaleCount, weights.m_ScaleCount)))
    {
        const uint32_t i = uint32_t(indices.scale);
        AccumulateEntries<Kind::kVector>(1, &mask.m_ScaleValues[i], &source.m_ScaleValues[i], &accumulator.m_ScaleValues[i], &touched.m_ScaleValues[i],
            &weights.m_ScaleValues[i], w);
    }
}

// ---- complete with defaults ----

namespace
{
void CompleteFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults != nullptr)
        CompleteFloatEntries(CountOf(accumulator.m_FloatCount, defaults->m_FloatCount, mask.m_FloatCount, weights.m_FloatCount), mask.m_FloatValues.Get(),
            defaults->m_FloatValues.Get(), weights.m_FloatValues.Get(), accumulator.m_FloatValues.Get());
}
}

void ValueArrayCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults != nullptr)
    {
        CompleteEntries<Kind::kVector>(CountOf(accumulator.m_PositionCount, mask.m_PositionCount, weights.m_PositionCount), mask.m_PositionValues.Get(),
            defaults->m_PositionValues.Get(), defaults->m_PositionCount, weights.m_PositionValues.Get(), accumulator.m_PositionValues.Get());
        CompleteEntries<Kind::kVector>(CountOf(accumulator.m_ScaleCount, mask.m_ScaleCount, weights.m_ScaleCount), mask.m_ScaleValues.Get(),
            defaults->m_ScaleValues.Get(), defaults->m_ScaleCount, weights.m_ScaleValues.Get(), accumulator.m_ScaleValues.Get());
        CompleteFloats(defaults, mask, weights, accumulator);
    }
    CompleteEntries<Kind::kQuaternion>(CountOf(accumulator.m_QuaternionCount, mask.m_QuaternionCount, weights.m_QuaternionCount), mask.m_QuaternionValues.Get(),
        defaults != nullptr ? defaults->m_QuaternionValues.Get() : nullptr, defaults != nullptr ? defaults->m_QuaternionCount : 0,
        weights.m_QuaternionValues.Get(), accumulator.m_QuaternionValues.Get());
}

void FloatValuesCompleteWithDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    CompleteFloats(defaults, mask, weights, accumulator);
}

void TransformCompleteWithDefaults(const ValueIndexTriple& indices, const ValueArray* defaults, const ValueArrayMask& mask,
    const ValueArrayWeight& weights, ValueArray& accumulator)
{
    // One entry: it has a default when the defaults hold its index.
    const auto defaultOf = [](uint32_t count, const auto& values, uint32_t i) { return i < count ? values.Get() + i : nullptr; };
    if (defaults != nullptr && Present(indices.position, CountOf(accumulator.m_PositionCount, mask.m_PositionCount, weights.m_PositionCount)))
    {
        const uint32_t i = uint32_t(indices.position);
        CompleteEntries<Kind::kVector>(1, &mask.m_PositionValues[i], defaultOf(defaults->m_PositionCount, defaults->m_PositionValues, i),
            i < defaults->m_PositionCount ? 1 : 0, &weights.m_PositionValues[i], &accumulator.m_PositionValues[i]);
    }
    if (Present(indices.quaternion, CountOf(accumulator.m_QuaternionCount, mask.m_QuaternionCount, weights.m_QuaternionCount)))
    {
        const uint32_t i = uint32_t(indices.quaternion);
        const uint32_t count = defaults != nullptr ? defaults->m_QuaternionCount : 0;
        CompleteEntries<Kind::kQuaternion>(1, &mask.m_QuaternionValues[i], defaults != nullptr ? defaultOf(count, defaults->m_QuaternionValues, i) : nullptr,
            i < count ? 1 : 0, &weights.m_QuaternionValues[i], &accumulator.m_QuaternionValues[i]);
    }
    if (defaults != nullptr && Present(indices.scale, CountOf(accumulator.m_ScaleCount, mask.m_ScaleCount, weights.m_ScaleCount)))
    {
        const uint32_t i = uint32_t(indices.scale);
        CompleteEntries<Kind::kVector>(1, &mask.m_ScaleValues[i], defaultOf(defaults->m_ScaleCount, defaults->m_ScaleValues, i),
            i < defaults->m_ScaleCount ? 1 : 0, &weights.m_ScaleValues[i], &accumulator.m_ScaleValues[i]);
    }
}

// ---- layer blend ----

namespace
{
void LayerBlendFloats(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result, ValueArrayMask& written, float w)
{
    LayerBlendFloatEntries(CountOf(layer.m_FloatCount, mask.m_FloatCount, below.m_FloatCount, result.m_FloatCount, written.m_FloatCount),
        mask.m_FloatValues.Get(), below.m_FloatValues.Get(), layer.m_FloatValues.Get(), result.m_FloatValues.Get(), written.m_FloatValues.Get(), additive, w);
}
}

void ValueArrayLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w)
{
    LayerBlendEntries<Kind::kVector>(CountOf(layer.m_PositionCount, mask.m_PositionCount, below.m_PositionCount, result.m_PositionCount, written.m_PositionCount),
        mask.m_PositionValues.Get(), below.m_PositionValues.Get(), layer.m_PositionValues.Get(), result.m_PositionValues.Get(), written.m_PositionValues.Get(),
        additive, w);
    LayerBlendEntries<Kind::kQuaternion>(
        CountOf(layer.m_QuaternionCount, mask.m_QuaternionCount, below.m_QuaternionCount, result.m_QuaternionCount, written.m_QuaternionCount),
        mask.m_QuaternionValues.Get(), below.m_QuaternionValues.Get(), layer.m_QuaternionValues.Get(), result.m_QuaternionValues.Get(),
        written.m_QuaternionValues.Get(), additive, w);
    LayerBlendEntries<Kind::kVector>(CountOf(layer.m_ScaleCount, mask.m_ScaleCount, below.m_ScaleCount, result.m_ScaleCount, written.m_ScaleCount),
        mask.m_ScaleValues.Get(), below.m_ScaleValues.Get(), layer.m_ScaleValues.Get(), result.m_ScaleValues.Get(), written.m_ScaleValues.Get(), additive, w);
    LayerBlendFloats(below, layer, mask, additive, result, written, w);
    LayerBlendIntEntries(CountOf(layer.m_IntCount, mask.m_IntCount, below.m_IntCount, result.m_IntCount, written.m_IntCount), mask.m_IntValues.Get(),
        below.m_IntValues.Get(), layer.m_IntValues.Get(), result.m_IntValues.Get(), written.m_IntValues.Get(), w);
}

void FloatValuesLayerBlend(const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask, bool additive, ValueArray& result,
    ValueArrayMask& written, float w)
{
    LayerBlendFloats(below, layer, mask, additive, result, written, w);
}

void TransformLayerBlend(const ValueIndexTriple& indices, const ValueArray& below, const ValueArray& layer, const ValueArrayMask& mask,
    bool additive, ValueArray& result, ValueArrayMask& written, float w)
{
    if (Present(indices.position, CountOf(layer.m_PositionCount, mask.m_PositionCount, below.m_PositionCount, result.m_PositionCount, written.m_PositionCount)))
    {
        const uint32_t i = uint32_t(indices.position);
        LayerBlendEntries<Kind::kVector>(1, &mask.m_PositionValues[i], &below.m_PositionValues[i], &layer.m_PositionValues[i], &result.m_PositionValues[i],
            &written.m_PositionValues[i], additive, w);
    }
    if (Present(indices.quaternion,
            CountOf(layer.m_QuaternionCount, mask.m_QuaternionCount, below.m_QuaternionCount, result.m_QuaternionCount, written.m_QuaternionCount)))
    {
        const uint32_t i = uint32_t(indices.quaternion);
        LayerBlendEntries<Kind::kQuaternion>(1, &mask.m_QuaternionValues[i], &below.m_QuaternionValues[i], &layer.m_QuaternionValues[i],
            &result.m_QuaternionValues[i], &written.m_QuaternionValues[i], additive, w);
    }
    if (Present(indices.scale, CountOf(layer.m_ScaleCount, mask.m_ScaleCount, below.m_ScaleCount, result.m_ScaleCount, written.m_ScaleCount)))
    {
        const uint32_t i = uint32_t(indices.scale);
        LayerBlendEntries<Kind::kVector>(1, &mask.m_ScaleValues[i], &below.m_ScaleValues[i], &layer.m_ScaleValues[i], &result.m_ScaleValues[i],
            &written.m_ScaleValues[i], additive, w);
    }
}

// ---- subtract ----

void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    SubtractEntries<Kind::kVector>(CountOf(values.m_PositionCount, reference.m_PositionCount, mask.m_PositionCount), mask.m_PositionValues.Get(),
        reference.m_PositionValues.Get(), values.m_PositionValues.Get());
    SubtractEntries<Kind::kQuaternion>(CountOf(values.m_QuaternionCount, reference.m_QuaternionCount, mask.m_QuaternionCount), mask.m_QuaternionValues.Get(),
        reference.m_QuaternionValues.Get(), values.m_QuaternionValues.Get());
    SubtractEntries<Kind::kVector>(CountOf(values.m_ScaleCount, reference.m_ScaleCount, mask.m_ScaleCount), mask.m_ScaleValues.Get(),
        reference.m_ScaleValues.Get(), values.m_ScaleValues.Get());
    FloatValuesSubtract(reference, mask, values);
}

void FloatValuesSubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    SubtractFloatEntries(CountOf(values.m_FloatCount, reference.m_FloatCount, mask.m_FloatCount), mask.m_FloatValues.Get(), reference.m_FloatValues.Get(),
        values.m_FloatValues.Get());
}

void TransformSubtract(const ValueIndexTriple& indices, const xform& reference, const ValueArrayMask& mask, ValueArray& values)
{
    if (Present(indices.position, CountOf(values.m_PositionCount, mask.m_PositionCount)))
    {
        const uint32_t i = uint32_t(indices.position);
        SubtractEntries<Kind::kVector>(1, &mask.m_PositionValues[i], &reference.t, &values.m_PositionValues[i]);
    }
    if (Present(indices.quaternion, CountOf(values.m_QuaternionCount, mask.m_QuaternionCount)))
    {
        const uint32_t i = uint32_t(indices.quaternion);
        SubtractEntries<Kind::kQuaternion>(1, &mask.m_QuaternionValues[i], &reference.q, &values.m_QuaternionValues[i]);
    }
    if (Present(indices.scale, CountOf(values.m_ScaleCount, mask.m_ScaleCount)))
    {
        const uint32_t i = uint32_t(indices.scale);
        SubtractEntries<Kind::kVector>(1, &mask.m_ScaleValues[i], &reference.s, &values.m_ScaleValues[i]);
    }
}

// ---- add difference ----

void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    AddDifferenceEntries<Kind::kVector>(CountOf(values.m_PositionCount, mask.m_PositionCount, a.m_PositionCount, b.m_PositionCount), mask.m_PositionValues.Get(),
        a.m_PositionValues.Get(), b.m_PositionValues.Get(), values.m_PositionValues.Get(), w);
    AddDifferenceEntries<Kind::kQuaternion>(CountOf(values.m_QuaternionCount, mask.m_QuaternionCount, a.m_QuaternionCount, b.m_QuaternionCount),
        mask.m_QuaternionValues.Get(), a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), values.m_QuaternionValues.Get(), w);
    AddDifferenceEntries<Kind::kVector>(CountOf(values.m_ScaleCount, mask.m_ScaleCount, a.m_ScaleCount, b.m_ScaleCount), mask.m_ScaleValues.Get(),
        a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), values.m_ScaleValues.Get(), w);
    FloatValuesAddDifference(a, b, mask, values, w);
}

void FloatValuesAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    AddFloatDifferenceEntries(CountOf(values.m_FloatCount, mask.m_FloatCount, a.m_FloatCount, b.m_FloatCount), mask.m_FloatValues.Get(), a.m_FloatValues.Get(),
        b.m_FloatValues.Get(), values.m_FloatValues.Get(), w);
}

void TransformAddDifference(const ValueIndexTriple& indices, const xform& a, const xform& b, const ValueArrayMask& mask, ValueArray& values, float w)
{
    if (Present(indices.position, CountOf(values.m_PositionCount, mask.m_PositionCount)))
    {
        const uint32_t i = uint32_t(indices.position);
        AddDifferenceEntries<Kind::kVector>(1, &mask.m_PositionValues[i], &a.t, &b.t, &values.m_PositionValues[i], w);
    }
    if (Present(indices.quaternion, CountOf(values.m_QuaternionCount, mask.m_QuaternionCount)))
    {
        const uint32_t i = uint32_t(indices.quaternion);
        AddDifferenceEntries<Kind::kQuaternion>(1, &mask.m_QuaternionValues[i], &a.q, &b.q, &values.m_QuaternionValues[i], w);
    }
    if (Present(indices.scale, CountOf(values.m_ScaleCount, mask.m_ScaleCount)))
    {
        const uint32_t i = uint32_t(indices.scale);
        AddDifferenceEntries<Kind::kVector>(1, &mask.m_ScaleValues[i], &a.s, &b.s, &values.m_ScaleValues[i], w);
    }
}

void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const ValueIndexTriple* nodeTable, ValueArray& values)
{
    const uint32_t count = nodeCount < pose.m_Count ? nodeCount : pose.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ValueIndexTriple& slots = nodeTable[i];
        const xform& x = pose.m_X[i];
        if (slots.position >= 0 && uint32_t(slots.position) < values.m_PositionCount)
            values.m_PositionValues[slots.position] = x.t;
        if (slots.quaternion >= 0 && uint32_t(slots.quaternion) < values.m_QuaternionCount)
            values.m_QuaternionValues[slots.quaternion] = x.q;
        if (slots.scale >= 0 && uint32_t(slots.scale) < values.m_ScaleCount)
            values.m_ScaleValues[slots.scale] = x.s;
    }
}
} // namespace sorvel
