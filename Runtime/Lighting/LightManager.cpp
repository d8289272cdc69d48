#include "Runtime/Lighting/LightManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticInstance<LightManager> s_LightManager(MemLabelIdentifier::Renderer, 0);
LightHalosFunction s_LightHalos = nullptr;
LightFlaresFunction s_LightFlares = nullptr;

ILightHalos* GetLightHalos()
{
    return s_LightHalos != nullptr ? s_LightHalos() : nullptr;
}

ILightFlares* GetLightFlares()
{
    return s_LightFlares != nullptr ? s_LightFlares() : nullptr;
}
} // namespace

void SetLightHalosFunction(LightHalosFunction function)
{
    s_LightHalos = function;
}

void SetLightFlaresFunction(LightFlaresFunction function)
{
    s_LightFlares = function;
}

Light::Light(SharedLightData* data)
    : m_Data(data)
    , m_Transform(nullptr)
    , m_GameObject(nullptr)
    , m_SceneMask(0x8000000000000000ull)
    , m_Registered(false)
    , m_Enabled(true)
    , m_Flare(0)
    , m_HaloHandle(0)
    , m_FlareHandle(-1)
{
}

Light::~Light()
{
    if (m_HaloHandle != 0)
        if (ILightHalos* halos = GetLightHalos())
            halos->Remove(m_HaloHandle, this);
    if (m_FlareHandle != -1)
        if (ILightFlares* flares = GetLightFlares())
            flares->DeleteFlare(m_FlareHandle);
    if (m_Registered)
        if (LightManager* manager = GetLightManager())
            manager->RemoveLight(*this);
    m_Data->Release();
}

void Light::MakeSharedDataUnique()
{
    if (m_Data->GetRefCount() == 1)
        return;
    SharedLightData* copy = KESTU_NEW(SharedLightData, m_Data->GetMemoryLabel(), *m_Data);
    m_Data->Release();
    m_Data = copy;
}

void Light::UpdateColor(uint32_t flags)
{
    MakeSharedDataUnique();
    m_Data->ComputeFinalColor(flags);
}

void Light::SetTransform(Transform* transform)
{
    if (transform == m_Transform)
        return;
    LightManager* manager = m_Registered ? GetLightManager() : nullptr;
    if (manager != nullptr)
        manager->SetInterest(m_Transform, false);
    m_Transform = transform;
    m_GameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (manager != nullptr)
        manager->SetInterest(m_Transform, true);
}

void Light::UpdateTransformData()
{
    if (m_Transform == nullptr)
        return;
    MakeSharedDataUnique();
    m_Data->SetTransform(*m_Transform);
    m_Data->Precalc();
}

void Light::EnsureTransformUpToDate()
{
    LightManager* manager = GetLightManager();
    if (manager != nullptr && !manager->IsTransformUpToDate(*this))
        manager->UpdateChangedLights();
}

namespace
{
// Linear to gamma for halo and flare colours (values of 0 and below give 0).
float HaloGamma(float value)
{
    return value <= 0.0f ? 0.0f : LinearToGammaSpace(value);
}

bool IsLightActive(const Light& light)
{
    const GameObject* gameObject = light.GetGameObject();
    return light.GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}
} // namespace

void Light::UpdateHalo()
{
    ILightHalos* halos = GetLightHalos();
    if (!m_Data->m_DrawHalo || !IsLightActive(*this) || halos == nullptr)
    {
        if (m_HaloHandle != 0 && halos != nullptr)
            halos->Remove(m_HaloHandle, this);
        m_HaloHandle = 0;
        return;
    }
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->Add(1);
    if (m_HaloHandle == 0)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->m_HaloStrength : 0.0f;
    ColorRGBAf color = m_Data->m_Color;
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = ColorRGBAf(HaloGamma(color.r), HaloGamma(color.g), HaloGamma(color.b), color.a);
    const float gammaStrength = HaloGamma(strength);
    color = ColorRGBAf(color.r * gammaStrength, color.g * gammaStrength, color.b * gammaStrength, color.a * gammaStrength);
    const bool area = m_Data->m_Type == kLightRectangle || m_Data->m_Type == kLightDisc;
    const float range = area ? std::max(m_Data->m_AreaSize.x, m_Data->m_AreaSize.y) : m_Data->m_Range;
    halos->Update(m_HaloHandle, m_Transform, ConvertToColorRGBA32(color), 1u << m_GameObject->GetLayer(), this, strength * range);
}

void Light::UpdateFlare()
{
    ILightFlares* flares = GetLightFlares();
    if (flares == nullptr || !IsLightActive(*this) || !flares->ResolvesFlareAsset(m_Flare))
    {
        if (m_FlareHandle != -1 && flares != nullptr)
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    EnsureTransformUpToDate();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares->AddFlare(1);
    ColorRGBAf color = m_Data->m_Color;
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = ColorRGBAf(HaloGamma(color.r), HaloGamma(color.g), HaloGamma(color.b), color.a);
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Layers 1 and 2 never hide a light's flare.
    constexpr uint32_t kIgnoredLayers = 6;
    flares->UpdateFlare(m_FlareHandle, m_Flare, m_Transform, m_Data->m_Type == kLightDirectional, color, 1u << m_GameObject->GetLayer(), kIgnoredLayers,
        settings != nullptr ? settings->m_FlareStrength : 0.0f, settings != nullptr ? settings->m_FlareFadeSpeed : 0.0f);
}

LightManager::LightManager()
    : m_Lights(MemLabelIdentifier::DynamicArray)
    , m_SystemTRS(-1)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        const uint32_t kinds = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) |
                               (1u << TransformChangeDispatch::kInterestedInGlobalRotation) |
                               (1u << TransformChangeDispatch::kInterestedInGlobalScale);
        m_SystemTRS = dispatch->RegisterSystem(kSystemTRSName, kinds);
    }
}

LightManager::~LightManager()
{
    // Lights still listed may outlive their transforms: their interest goes with the system.
    for (Light* light : m_Lights)
        light->m_Registered = false;
    if (m_SystemTRS >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(m_SystemTRS);
}

void LightManager::SetInterest(Transform* transform, bool interested) const
{
    if (transform == nullptr || m_SystemTRS < 0)
        return;
    const TransformAccess access = transform->GetTransformAccessNoFence();
    if (access.hierarchy != nullptr)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_SystemTRS, interested);
}

void LightManager::AddLight(Light& light)
{
    if (light.m_Registered)
        return;
    m_Lights.push_back(&light);
    light.m_Registered = true;
    SetInterest(light.m_Transform, true);
}

bool LightManager::IsTransformUpToDate(const Light& light) const
{
    if (!light.m_Registered)
        return false;
    if (light.m_Transform == nullptr || m_SystemTRS < 0)
        return true;
    const TransformAccess access = light.m_Transform->GetTransformAccessNoFence();
    return access.hierarchy == nullptr || (access.hierarchy->systemChanged[access.index] & (1ull << m_SystemTRS)) == 0;
}

void LightManager::UpdateChangedLights()
{
    if (m_SystemTRS < 0)
        return;
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(m_SystemTRS, changed);
    for (const TransformAccess& access : changed)
    {
        const Transform* transform = access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
        if (transform == nullptr)
            continue;
        for (Light* light : m_Lights)
            if (light->m_Transform == transform)
                light->UpdateTransformData();
    }
}

void LightManager::RemoveLight(Light& light)
{
    const auto found = std::find(m_Lights.begin(), m_Lights.end(), &light);
    if (found == m_Lights.end())
        return;
    m_Lights.erase(found);
    light.m_Registered = false;
    SetInterest(light.m_Transform, false);
}

LightManager* GetLightManager()
{
    return s_LightManager.Get();
}

int32_t SelectMainLight(Light* const* lights, int32_t count)
{
    int32_t best = -1;
    float bestValue = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = lights[i]->GetLightData();
        if (light.m_RenderMode == 2)
            continue;
        float value = GetLightImportance(light);
        if (light.m_ShadowType != 0)
            value *= 16.0f;
        if (value > bestValue)
        {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

Light* FindMainDirectionalLight(bool onlyValid, uint64_t sceneMask)
{
    const LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> directional(MemLabelIdentifier::TempAlloc);
    for (Light* light : manager->GetLights())
    {
        const SharedLightData& data = light->GetLightData();
        if (data.m_Type != kLightDirectional || (light->GetSceneMask() & sceneMask) == 0)
            continue;
        if (onlyValid && !IsLightValidToRender(data, 0xFFFFFFFFu))
            continue;
        directional.push_back(light);
    }
    const int32_t main = SelectMainLight(directional.data(), int32_t(directional.size()));
    return main >= 0 ? directional[size_t(main)] : nullptr;
}
