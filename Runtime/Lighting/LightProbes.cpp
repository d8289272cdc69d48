#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
CallbackArray<> s_LightProbesChanged;
} // namespace

LightProbes::~LightProbes()
{
    KESTU_DELETE(m_Data, MemLabelIdentifier::Renderer);
}

bool SetLightProbesData(LightProbes& owner, LightProbeData* data)
{
    const bool expected = data == nullptr ? owner.m_ExpectedDataIdentifier == 0 : data->identifier == owner.m_ExpectedDataIdentifier;
    if (!expected)
        return false;
    if (data != nullptr)
    {
        const basic_string damage = data->FindDamage();
        if (!damage.empty())
        {
            ErrorString(FormatString("Light probe data is damaged (%s); it is not used.", damage.c_str()).c_str());
            return false;
        }
    }
    // Render jobs may still walk the old mesh.
    SyncGfxDeviceJobs();
    KESTU_DELETE(owner.m_Data, MemLabelIdentifier::Renderer);
    owner.m_Data = data;
    // Real-time coefficients fit new probes only when their count does.
    if (data == nullptr || size_t(data->GetProbeCount()) != owner.m_RealtimeCount)
    {
        owner.m_RealtimeCoefficients = nullptr;
        owner.m_RealtimeCount = 0;
    }
    if (data != nullptr)
        data->realtimeSH = owner.m_RealtimeCoefficients;
    s_LightProbesChanged.Invoke();
    return true;
}

void LightProbes::GetProbeSetIndexMap(const LightProbeData& data, LightProbeIndexMap& out)
{
    out.clear();
    for (const Hash128IndexMap::Item& set : data.probeSets)
        out.emplace(set.key, set.index);
}

int32_t LightProbes::GetFirstProbeIndex(const LightProbeIndexMap& map, const Hash128& hash)
{
    const auto found = map.find(hash);
    return found != map.end() ? found->second : -1;
}

bool LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* records, size_t count)
{
    if (records != nullptr && count != size_t(GetProbeCount()))
        return false;
    // Render jobs may be reading the coefficients through the data.
    SyncGfxDeviceJobs();
    m_RealtimeCoefficients = records;
    m_RealtimeCount = records != nullptr ? count : 0;
    if (m_Data != nullptr)
        m_Data->realtimeSH = m_RealtimeCoefficients;
    s_LightProbesChanged.Invoke();
    return true;
}

CallbackArray<>& GetLightProbesChangedCallbacks()
{
    return s_LightProbesChanged;
}

LightProbes* GetActiveLightProbes()
{
    // Whatever the lightmap settings name, it is no light-probe asset.
    return nullptr;
}

const LightProbeData* GetActiveLightProbeData()
{
    const LightProbes* probes = GetActiveLightProbes();
    return probes != nullptr ? probes->GetData() : nullptr;
}
