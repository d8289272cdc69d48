// The light manager: the registry of the lights that take part in rendering, in registration
// order, which light culling, the GI and the graphics settings walk. This system registers no
// light component class, so the list stays empty unless code registers lights.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class SharedLightData;

// A light as the manager lists it: its shared rendering state, which it replaces by a private
// copy before writing to it.
class Light
{
public:
    // Takes over one reference to the data; not registered yet.
    explicit Light(SharedLightData* data);
    // Leaves the manager and releases the data.
    ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    SharedLightData& GetLightData() const { return *m_Data; }
    // The loaded scenes' culling bits of the light's game object (the default scene's bit).
    uint64_t GetSceneMask() const { return m_SceneMask; }
    void SetSceneMask(uint64_t mask) { m_SceneMask = mask; }
    // When the data has other holders: a copy with the data's label takes its place and the old
    // data loses this light's reference.
    void MakeSharedDataUnique();
    // Copy-on-write, then the final colour again with the flags (bit 0: linear intensity).
    void UpdateColor(uint32_t flags);

private:
    friend class LightManager;
    SharedLightData* m_Data;
    uint64_t m_SceneMask;
    bool m_Registered;
};

class LightManager
{
public:
    LightManager();
    ~LightManager();

    // Appends the light (nothing when it is listed already).
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    const dynamic_array<Light*>& GetLights() const { return m_Lights; }

private:
    dynamic_array<Light*> m_Lights;
};

// The process-wide light manager, made at engine start and freed at its end (null outside).
LightManager* GetLightManager();
