#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FormatString.h"

void RegisterModuleProperties(ParticlePropertyBindingList& list, IParticleSystemModulePropertyBindings& bindings, const ModulePropertyInfo* rows, int32_t rowCount)
{
    for (int32_t i = 0; i < rowCount; ++i)
    {
        const uint32_t crc = CRC32End(CRC32Update(CRC32Begin(), rows[i].path, std::strlen(rows[i].path)));
        list.push_back(ParticlePropertyBindingEntry{int32_t(crc), &bindings, rows[i].valueType, rows[i].index});
    }
}

void SortParticlePropertyBindings(ParticlePropertyBindingList& list)
{
    std::sort(list.begin(), list.end(), [](const ParticlePropertyBindingEntry& a, const ParticlePropertyBindingEntry& b) { return a.key < b.key; });
}

const ParticlePropertyBindingEntry* FindParticlePropertyBinding(const ParticlePropertyBindingList& list, int32_t key)
{
    const ParticlePropertyBindingEntry* found = std::lower_bound(list.begin(), list.end(), key,
        [](const ParticlePropertyBindingEntry& entry, int32_t sought) { return entry.key < sought; });
    return found != list.end() && found->key == key ? found : nullptr;
}

bool BeginModulePropertyWrite(ParticleSystem& system, const ModulePropertyInfo* rows, int32_t rowCount, int32_t index, float value, bool waitForRenderJobs)
{
    if (index < 0 || index >= rowCount)
        return false;
    system.CompletePendingUpdate(waitForRenderJobs);
    if (std::isfinite(value))
        return true;
    // The modules' clamps would keep a NaN, and later integer conversions of it are undefined.
    LogMessageOnce(FormatString("The particle system property %s was not changed: the value written is not a finite number.", rows[index].path),
        kLogModeScriptingWarning, system.GetInstanceID());
    return false;
}

int32_t TruncateModulePropertyValue(float value)
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(value);
}

void WriteMinMaxCurveScalar(MinMaxCurve& curve, bool minScalar, float value)
{
    (minScalar ? curve.minScalar : curve.scalar) = value;
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

void WriteMinMaxCurveScalarClamped(MinMaxCurve& curve, bool minScalar, float value, float low, float high)
{
    (minScalar ? curve.minScalar : curve.scalar) = value;
    ClampMinMaxCurveScalarsToRange(curve, low, high);
}
