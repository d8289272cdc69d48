#include "Runtime/Camera/LightManager.h"
#include <algorithm>
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticInstance<LightManager> s_LightManager(MemLabelIdentifier::Renderer, 0);
}

Light::Light(SharedLightData* data)
    : m_Data(data)
    , m_SceneMask(0x8000000000000000ull)
    , m_Registered(false)
{
}

Light::~Light()
{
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

LightManager::LightManager()
    : m_Lights(MemLabelIdentifier::DynamicArray)
{
}

LightManager::~LightManager()
{
    for (Light* light : m_Lights)
        light->m_Registered = false;
}

void LightManager::AddLight(Light& light)
{
    if (light.m_Registered)
        return;
    m_Lights.push_back(&light);
    light.m_Registered = true;
}

void LightManager::RemoveLight(Light& light)
{
    const auto found = std::find(m_Lights.begin(), m_Lights.end(), &light);
    if (found == m_Lights.end())
        return;
    m_Lights.erase(found);
    light.m_Registered = false;
}

LightManager* GetLightManager()
{
    return s_LightManager.Get();
}
