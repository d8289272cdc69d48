// The GI runtime manager's lights: the kit's current set brought, once per frame, to the real-time
// GI lights and the bouncing lights the last culled camera saw. A light's key changes with every
// property the kit sees, so a changed light leaves and comes back as a new one.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include <algorithm>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lighting/LightmapSettings.h"

namespace
{
bool KeyLess(const GILightRecord& a, const GILightRecord& b)
{
    return Hash128Less(a.key, b.key);
}

bool SameKey(const GILightRecord& a, const GILightRecord& b)
{
    return a.key == b.key;
}

void SortUnique(dynamic_array<GILightRecord>& records)
{
    std::stable_sort(records.begin(), records.end(), KeyLess);
    records.erase(std::unique(records.begin(), records.end(), SameKey), records.end());
}

bool HasKey(const dynamic_array<GILightRecord>& sorted, const Hash128& key)
{
    GILightRecord probe;
    probe.key = key;
    return std::binary_search(sorted.begin(), sorted.end(), probe, KeyLess);
}
} // namespace

void EnlightenRuntimeManager::UpdateVisibleLights(const ActiveLight* lights, size_t count)
{
    m_NewLights.Clear();
    if (lights == nullptr || count == 0)
        return;
    const GIHashInputs inputs = GetCurrentGIHashInputs();
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData* light = lights[i].light;
        if (light == nullptr || light->m_BounceIntensity == 0.0f)
            continue;
        const Hash128 key = ComputeGILightKey(*light, inputs);
        const bool known = std::any_of(m_NewLights.records.begin(), m_NewLights.records.end(), [&](const GILightRecord& r) { return r.key == key; });
        if (!known)
        {
            m_NewLights.records.push_back(MakeGILightRecord(*light, key, inputs.lightsUseLinearIntensity, GetInputLightFalloffTable()));
            m_NewLights.changed = true;
        }
    }
}

void EnlightenRuntimeManager::UpdateLights()
{
    dynamic_array<GILightRecord> wanted(MemLabelIdentifier::TempAlloc);
    LightManager* lightManager = GetLightManager();
    if (lightManager != nullptr && GetLightmapSettingsOrNull() != nullptr && IsRealtimeGIEnabled(GetGISettings()))
    {
        const GIHashInputs inputs = GetCurrentGIHashInputs();
        lightManager->UpdateChangedLights();
        dynamic_array<Light*> lights(MemLabelIdentifier::TempAlloc);
        CollectRealtimeGILights(*lightManager, lights);
        for (Light* light : lights)
        {
            const SharedLightData& data = light->GetLightData();
            wanted.push_back(MakeGILightRecord(data, ComputeGILightKey(data, inputs), inputs.lightsUseLinearIntensity, GetInputLightFalloffTable()));
        }
    }
    wanted.insert(wanted.end(), m_NewLights.records.begin(), m_NewLights.records.end());
    SortUnique(wanted);
    dynamic_array<GILightRecord>& current = m_CurrentLights.records;
    SortUnique(current);
    const bool same = wanted.size() == current.size() &&
                      std::equal(wanted.begin(), wanted.end(), current.begin(), SameKey);
    if (same)
        return;
    dynamic_array<GILightRecord> kept(MemLabelIdentifier::GI);
    for (const GILightRecord& record : current)
    {
        if (HasKey(wanted, record.key))
            kept.push_back(record);
        else if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(ToGeoGuid(record.key));
    }
    for (const GILightRecord& record : wanted)
    {
        if (HasKey(current, record.key))
            continue;
        kept.push_back(record);
        EnqueueLightUpdate(record, m_UpdateManager);
    }
    SortUnique(kept);
    current.swap(kept);
    m_CurrentLights.changed = true;
}
