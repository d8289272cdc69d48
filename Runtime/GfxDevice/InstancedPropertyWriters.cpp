#include "Runtime/GfxDevice/InstancedPropertyWriters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/FloatToHalf.h"

InstancePropertySource FindInstancePropertySource(FastPropertyName name, int32_t kind, const ShaderPropertySheet* instanceSheet,
                                                  const ShaderPropertySheet& defaultSheet)
{
    InstancePropertySource source;
    if (instanceSheet != nullptr)
    {
        const int32_t index = instanceSheet->FindPropertyOfKind(name, kind);
        if (index >= 0)
        {
            source.result = kInstancePropertyFromInstance;
            source.index = index;
            source.valueOffset = int32_t(GetShaderPropertyOffset(instanceSheet->GetDescriptor(index)));
            return source;
        }
    }
    const int32_t index = defaultSheet.FindPropertyOfKind(name, kind);
    if (index >= 0)
    {
        source.result = kInstancePropertyFromDefault;
        source.index = index;
        source.valueOffset = int32_t(GetShaderPropertyOffset(defaultSheet.GetDescriptor(index)));
    }
    return source;
}

bool IsInstancedValueWritable(InstancedPropertyType type, uint32_t components)
{
    switch (type)
    {
        case kInstancedPropertyFloat:
            if (components == 32)
                return true;
            [[fallthrough]];
        case kInstancedPropertyHalf:
            return (components >= 1 && components <= 4) || components == 6 || components == 8 || components == 12 || components == 16;
        case kInstancedPropertyInt:
            return components >= 1 && components <= 4;
        default:
            return false;
    }
}

uint16_t InstancedFloatToHalf(float value)
{
    const uint16_t half = FloatToHalf(value);
    // The table keeps a NaN a NaN; shaders expect the quiet kind.
    return std::isnan(value) ? uint16_t(half | 0x0200) : half;
}

bool WriteInstancedValue(uint8_t* dest, InstancedPropertyType type, uint32_t components, const float* values)
{
    if (!IsInstancedValueWritable(type, components))
        return false;
    switch (type)
    {
        case kInstancedPropertyFloat:
            std::memcpy(dest, values, components * sizeof(float));
            break;
        case kInstancedPropertyHalf:
            for (uint32_t i = 0; i < components; ++i)
            {
                const uint16_t half = InstancedFloatToHalf(values[i]);
                std::memcpy(dest + 2 * i, &half, sizeof(half));
            }
            break;
        case kInstancedPropertyInt:
            for (uint32_t i = 0; i < components; ++i)
            {
                // Truncation toward zero; values outside the int range (and NaN) are clamped
                // rather than left to an undefined conversion.
                const float v = values[i];
                const int32_t n = std::isnan(v) ? 0 : v >= 2147483648.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : int32_t(v);
                std::memcpy(dest + 4 * i, &n, sizeof(n));
            }
            break;
    }
    return true;
}

void LogUnsupportedInstancedProperty(FastPropertyName name)
{
    DebugStringToFileFormat(kLogModeWarning, "", 0, 0, "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", name.GetName());
}

namespace
{
uint32_t ElementBytesOfShape(int32_t shape)
{
    return shape == kInstancedPropertyScalar ? 4u : shape == kInstancedPropertyVector ? 16u : 64u;
}

// The engine's default light-probe coefficients: zeros but SHC's w.
void SetDefaultProbeCoefficients(InstanceDrawData& data)
{
    std::memset(data.shL0L1, 0, sizeof(data.shL0L1));
    std::memset(data.shL2, 0, sizeof(data.shL2));
    data.shL2[15] = 1.0f;
    std::memset(data.probeOcclusion, 0, sizeof(data.probeOcclusion));
}
} // namespace

InstanceDrawData::InstanceDrawData()
    : noMergeGroups(kAlwaysUnmergedGroups)
    , instanceProperties(nullptr)
    , occlusionChannel(0)
    , given(0)
{
    SetDefaultProbeCoefficients(*this);
}

InstanceDrawData::InstanceDrawData(const ShaderPropertySheet* sheet, const float* l0l1, const float* l2, const float* occlusion, int32_t channel)
    : noMergeGroups(kAlwaysUnmergedGroups)
    , instanceProperties(sheet)
    , occlusionChannel(occlusion != nullptr ? -1 : channel)
    , given(0)
{
    if (instanceProperties != nullptr)
        instanceProperties->AddRef();
    SetDefaultProbeCoefficients(*this);
    if (l0l1 != nullptr)
    {
        std::memcpy(shL0L1, l0l1, sizeof(shL0L1));
        given |= kGivenSHL0L1;
    }
    else
        noMergeGroups |= 1u << 4;
    if (l2 != nullptr)
    {
        std::memcpy(shL2, l2, sizeof(shL2));
        given |= kGivenSHL2;
    }
    else
        noMergeGroups |= 1u << 7;
    if (occlusion != nullptr)
    {
        std::memcpy(probeOcclusion, occlusion, sizeof(probeOcclusion));
        given |= kGivenProbeOcclusion;
    }
}

InstanceDrawData::InstanceDrawData(const InstanceDrawData& other)
    : instanceProperties(nullptr)
{
    *this = other;
}

InstanceDrawData& InstanceDrawData::operator=(const InstanceDrawData& other)
{
    if (this == &other)
        return *this;
    if (other.instanceProperties != nullptr)
        other.instanceProperties->AddRef();
    if (instanceProperties != nullptr)
        instanceProperties->Release();
    noMergeGroups = other.noMergeGroups;
    instanceProperties = other.instanceProperties;
    std::memcpy(shL0L1, other.shL0L1, sizeof(shL0L1));
    std::memcpy(shL2, other.shL2, sizeof(shL2));
    std::memcpy(probeOcclusion, other.probeOcclusion, sizeof(probeOcclusion));
    occlusionChannel = other.occlusionChannel;
    given = other.given;
    return *this;
}

InstanceDrawData::~InstanceDrawData()
{
    if (instanceProperties != nullptr)
        instanceProperties->Release();
}

uint32_t MergeInstancedGroup(const InstancedProperty* properties, uint32_t propertyCount, uint32_t& k, uint32_t mergedGroups)
{
    const InstancedProperty& property = properties[k];
    uint32_t components = property.components;
    const uint32_t row = property.builtin;
    const BuiltinInstancedProperty* rows = GetBuiltinInstancedProperties();
    if (row < uint32_t(kBuiltinInstancedPropertyCount) && (mergedGroups & (1u << row)) != 0 && rows[row].groupCount > 1)
    {
        const uint32_t members = std::min<uint32_t>(rows[row].groupCount, propertyCount - k);
        for (uint32_t m = 1; m < members; ++m)
            components += properties[k + m].components;
        k += members - 1;
    }
    return components;
}

void WriteArrayInstanceProperties(const InstancedProperty* properties, uint32_t propertyCount, uint32_t groupMask, void* const* blocks, uint32_t first,
    uint32_t count, const ShaderPropertySheet& defaultSheet, const InstanceDrawData& drawData)
{
    const ShaderPropertySheet* instanceSheet = drawData.instanceProperties;
    const uint32_t merged = groupMask & ~drawData.noMergeGroups;
    const FastPropertyName matrixArray("kestu_ObjectToWorldArray");
    const int32_t matrixIndex = instanceSheet != nullptr ? instanceSheet->FindPropertyOfKind(matrixArray, kShaderPropertyMatrix) : -1;
    const uint32_t matrixCount = matrixIndex >= 0 ? GetShaderPropertyCount(instanceSheet->GetDescriptor(matrixIndex)) : 0;
    const uint8_t* matrices = matrixIndex >= 0 ? instanceSheet->GetValueBytes() + GetShaderPropertyOffset(instanceSheet->GetDescriptor(matrixIndex)) : nullptr;
    float values[32];
    for (uint32_t k = 0; k < propertyCount; ++k)
    {
        const InstancedProperty& property = properties[k];
        const uint32_t row = property.builtin;
        const uint32_t components = MergeInstancedGroup(properties, propertyCount, k, merged);
        const InstancedPropertyType type = property.GetType();
        if (!IsInstancedValueWritable(type, components))
        {
            LogUnsupportedInstancedProperty(property.name);
            continue;
        }
        uint8_t* base = static_cast<uint8_t*>(blocks[property.bufferIndex]) + property.offset;
        const bool floatOrHalf = type == kInstancedPropertyFloat || type == kInstancedPropertyHalf;
        // Light-probe values given for the whole draw: the same for every instance.
        const float* drawValues = nullptr;
        if (floatOrHalf && (drawData.given & InstanceDrawData::kGivenSHL0L1) != 0 && row >= 4 && row <= 6 && (components == 4 || (row == 4 && components == 12)))
            drawValues = drawData.shL0L1 + 4 * (row - 4);
        else if (floatOrHalf && (drawData.given & InstanceDrawData::kGivenSHL2) != 0 && row >= 7 && row <= 10 && (components == 4 || (row == 7 && components == 16)))
            drawValues = drawData.shL2 + 4 * (row - 7);
        else if (floatOrHalf && (drawData.given & InstanceDrawData::kGivenProbeOcclusion) != 0 && row == 11 && components == 4)
            drawValues = drawData.probeOcclusion;
        if (drawValues != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                WriteInstancedValue(base + size_t(i) * property.stride, type, components, drawValues);
            continue;
        }
        if ((row == 14 || row == 15) && type == kInstancedPropertyFloat && (components == 16 || (row == 14 && components == 32)))
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                Matrix4x4f world;
                Matrix4x4f inverse;
                std::memset(&world, 0, sizeof(world));
                std::memset(&inverse, 0, sizeof(inverse));
                if (first + i < matrixCount)
                {
                    std::memcpy(&world, matrices + size_t(first + i) * 64, 64);
                    if (!InvertMatrix4x4Affine(world, inverse))
                        std::memset(&inverse, 0, sizeof(inverse));
                }
                std::memcpy(values, row == 14 ? &world : &inverse, 64);
                if (components == 32)
                    std::memcpy(values + 16, &inverse, 64);
                WriteInstancedValue(base + size_t(i) * property.stride, type, components, values);
            }
            continue;
        }
        // Everything else by name: the instance sheet's array, else the default sheet's value.
        const int32_t shape = int32_t(property.GetShape());
        const InstancePropertySource source = FindInstancePropertySource(property.name, shape, instanceSheet, defaultSheet);
        const uint32_t elementBytes = ElementBytesOfShape(shape);
        const uint32_t copied = std::min<uint32_t>(components * 4, elementBytes);
        float fallback[16] = {};
        if (row == 11)
            for (float& one : fallback)
                one = 1.0f;
        const int32_t defaultIndex = defaultSheet.FindPropertyOfKind(property.name, shape);
        if (defaultIndex >= 0)
            std::memcpy(fallback, defaultSheet.GetValueBytes() + GetShaderPropertyOffset(defaultSheet.GetDescriptor(defaultIndex)), copied);
        const uint32_t arrayCount = source.result == kInstancePropertyFromInstance ? GetShaderPropertyCount(instanceSheet->GetDescriptor(source.index)) : 0;
        // SHC's w from one channel of the per-instance probe occlusion vectors, where both arrays
        // reach.
        const uint8_t* occlusion = nullptr;
        uint32_t occlusionCount = 0;
        if (row == 10 && components == 4 && arrayCount != 0 && drawData.occlusionChannel >= 0 && drawData.occlusionChannel < 4)
        {
            const int32_t index = instanceSheet->FindPropertyOfKind(FastPropertyName("kestu_ProbesOcclusion"), kShaderPropertyVector);
            if (index >= 0)
            {
                occlusion = instanceSheet->GetValueBytes() + GetShaderPropertyOffset(instanceSheet->GetDescriptor(index));
                occlusionCount = GetShaderPropertyCount(instanceSheet->GetDescriptor(index));
            }
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            std::memcpy(values, fallback, sizeof(fallback));
            if (first + i < arrayCount)
            {
                std::memcpy(values, instanceSheet->GetValueBytes() + source.valueOffset + size_t(first + i) * elementBytes, copied);
                if (first + i < occlusionCount)
                    std::memcpy(&values[3], occlusion + size_t(first + i) * 16 + 4 * size_t(drawData.occlusionChannel), 4);
            }
            WriteInstancedValue(base + size_t(i) * property.stride, type, components, values);
        }
    }
}
