// The engine's side of real-time GI: the object that owns the GI kit's update manager and what
// it has handed to it, and runs the per-frame update that feeds the kit and lets it solve.
//
// Main thread, but for SuspendUpdates (scene loading's preload thread).
#pragma once
#include <atomic>
#include <cstdint>
#include <kits/enlighten/update.h>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GI/GIModuleInterface.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

class HLRTManager;
class KestuInputLightFalloffTable;

// One of the two light sets: the records by key, and whether it changed since last sent.
struct GILightSet
{
    dynamic_array<GILightRecord> records{MemLabelIdentifier::GI};
    bool changed = false;

    void Clear()
    {
        records.clear();
        changed = true;
    }
};

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    virtual ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    void OnSceneLoaded(int32_t sceneHandle) override;
    void UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) override;
    bool IsConverged() const override;

    // Set by scene loading on the preload thread; the per-frame update waits until the scene's
    // GI data is loaded.
    void SuspendUpdates() { m_Suspended.store(true, std::memory_order_release); }
    bool IsSuspended() const { return m_Suspended.load(std::memory_order_acquire); }
    void ClearSuspended() { m_Suspended.store(false, std::memory_order_release); }
    // The next update sends (or clears) the environment again.
    void InvalidateEnvironment();
    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) { m_SynchronousMode = synchronous; }
    int32_t GetEnvironmentResolution() const { return m_EnvironmentResolution; }
    // Texels of the six faces (4 floats each) sent as they are; an empty array forgets the sent
    // environment. False for a wrong length.
    bool SetEnvironmentData(const float* texels, size_t count);

    // The folder of the scene's GI data files ("Levels/Cave.scene" gives "Levels/GI/Cave");
    // empty for an unknown scene. The second argument is not used.
    void GetGIDataFolder(int32_t sceneHandle, int32_t unused, basic_string& folder) const;

    // The lights' shared falloff table, made on first use; the manager holds one reference.
    KestuInputLightFalloffTable* GetInputLightFalloffTable();

    // Once per frame, after the late update.
    void Update();
    void UpdateEnvironment();

    bool m_SynchronousMode = false;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::IndirectLightingParameters m_IndirectLightingParameters;
    GILightSet m_CurrentLights;
    GILightSet m_NewLights;
    Hash128 m_EnvironmentHash;
    uint32_t m_ProcessorCount;
    int32_t m_IrradianceFormatAtCreation = kTexFormatRGB9E5Float;
    int32_t m_LightmapsModeAtCreation = 0;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    Geo::GeoGuid m_EnvironmentGuid{0, 8};

protected:
    // What the kit update manager holds of the loaded data leaves it (without unloading the data)
    // before a re-creation, and comes back into the new one after.
    virtual void RemoveKitContents() {}
    virtual void AddKitContents() {}

private:
    std::atomic<bool> m_Suspended{false};
    KestuInputLightFalloffTable* m_FalloffTable = nullptr;
    friend void CreateKitUpdateManager(EnlightenRuntimeManager& manager);
};

// The GI data folder of a scene at this path: its folder joined with "GI" and the scene's file
// name without extension.
basic_string GetGIDataFolderOfScenePath(basic_string_ref scenePath);

