#include "Runtime/GfxDevice/InstancedPropertyWriters.h"
#include <cmath>
#include <cstring>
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
