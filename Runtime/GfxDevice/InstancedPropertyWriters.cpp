#include "Runtime/GfxDevice/InstancedPropertyWriters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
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
// Groups the array path never merges: sprite (2), lightmaps (12), and both light-probe groups
// (4 and 7) while no coefficients are given for the draw.
constexpr uint32_t kArrayPathUnmergedGroups = 0x1004u | 0x10u | 0x80u;

uint32_t ElementBytesOfShape(int32_t shape)
{
    return shape == kInstancedPropertyScalar ? 4u : shape == kInstancedPropertyVector ? 16u : 64u;
}
} // namespace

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
    uint32_t count, const ShaderPropertySheet& defaultSheet, const ShaderPropertySheet* instanceSheet)
{
    const uint32_t merged = groupMask & ~kArrayPathUnmergedGroups;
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
        for (uint32_t i = 0; i < count; ++i)
        {
            std::memcpy(values, fallback, sizeof(fallback));
            if (first + i < arrayCount)
                std::memcpy(values, instanceSheet->GetValueBytes() + source.valueOffset + size_t(first + i) * elementBytes, copied);
            WriteInstancedValue(base + size_t(i) * property.stride, type, components, values);
        }
    }
}
