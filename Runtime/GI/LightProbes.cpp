#include "Runtime/GI/LightProbes.h"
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
