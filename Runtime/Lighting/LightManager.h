// The light manager: the registry of the lights that take part in rendering, in registration
// order, which light culling, the GI and the graphics settings walk. It follows the lights'
// transforms through its own change system, so that a light's matrices are brought up to date
// before they are read. This system registers no light component class, so the list stays
// empty unless code registers lights.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"

class GameObject;
class SharedLightData;
class Transform;

// A light's halo and lens flare are records of the halo and flare managers, which draw them with
// the cameras above. Those install how a light reaches their one manager (null while it does not
// exist, or before they install it: the light then keeps no halo or flare).
class ILightHalos
{
public:
    // A new record for hierarchy system 0 or 1: its handle, 0 for none.
    virtual int32_t Add(int32_t hierarchySystem) = 0;
    virtual void Update(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerBit, const void* owner, float size) = 0;
    virtual void Remove(int32_t handle, const void* owner) = 0;

protected:
    ~ILightHalos() = default;
};

class ILightFlares
{
public:
    // A record for hierarchy system 0 or 1: its index.
    virtual int32_t AddFlare(int32_t hierarchySystem) = 0;
    virtual void UpdateFlare(int32_t index, int32_t flareAsset, Transform* transform, bool directional, const ColorRGBAf& color, uint32_t layerBit,
        uint32_t ignoredLayers, float brightness, float fadeSpeed) = 0;
    virtual void DeleteFlare(int32_t index) = 0;
    // Whether the flare asset's instance ID resolves to an asset.
    virtual bool ResolvesFlareAsset(int32_t instanceID) const = 0;

protected:
    ~ILightFlares() = default;
};

typedef ILightHalos* (*LightHalosFunction)();
typedef ILightFlares* (*LightFlaresFunction)();
void SetLightHalosFunction(LightHalosFunction function);
void SetLightFlaresFunction(LightFlaresFunction function);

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
    // The transform the light follows (null: none); the manager watches it while it is listed.
    void SetTransform(Transform* transform);
    Transform* GetTransform() const { return m_Transform; }
    // Copy-on-write, then the transform's matrices without scale and the derived values.
    void UpdateTransformData();
    // Brings every changed light up to date when this one's transform changed.
    void EnsureTransformUpToDate();

    // The light's halo and lens flare kept in step with it: wanted while the light is enabled,
    // its game object active and (halo) its data's halo flag set or (flare) its flare asset
    // resolves; otherwise released.
    void UpdateHalo();
    void UpdateFlare();
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // Instance ID of the flare asset (0: none).
    void SetFlare(int32_t flare) { m_Flare = flare; }
    int32_t GetFlare() const { return m_Flare; }
    // 0 and -1 mean none.
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    // The game object of the transform last set (the halo and flare records follow a
    // replacement of its transform).
    GameObject* GetGameObject() const { return m_GameObject; }

private:
    friend class LightManager;
    SharedLightData* m_Data;
    Transform* m_Transform;
    GameObject* m_GameObject;
    uint64_t m_SceneMask;
    bool m_Registered;
    bool m_Enabled;
    int32_t m_Flare;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
};

class LightManager
{
public:
    static constexpr const char* kSystemTRSName = "LightManager::kSystemTRS";

    // Registers the change system for position, rotation and scale.
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends the light (nothing when it is listed already) and watches its transform.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    const dynamic_array<Light*>& GetLights() const { return m_Lights; }

    // False for a light not listed; otherwise whether its transform has no change pending for
    // the manager's system.
    bool IsTransformUpToDate(const Light& light) const;
    // Takes (and clears) the transforms changed for the system and refreshes their lights.
    void UpdateChangedLights();
    int32_t GetSystemTRS() const { return m_SystemTRS; }

private:
    friend class Light;
    void SetInterest(Transform* transform, bool interested) const;

    dynamic_array<Light*> m_Lights;
    int32_t m_SystemTRS;
};

// The process-wide light manager, made at engine start and freed at its end (null outside).
LightManager* GetLightManager();

// The index among count directional lights of the main light, -1 for none: the largest
// importance (x16 with shadows), never a light of render mode 2, the first of equals.
int32_t SelectMainLight(Light* const* lights, int32_t count);
// The scene's sun: among the directional lights of the scenes in sceneMask (and valid to
// render for every layer when onlyValid), the main-light choice; null for none.
Light* FindMainDirectionalLight(bool onlyValid, uint64_t sceneMask);
