// The engine's side of real-time GI: the object that owns the GI kit's update manager and what
// it has handed to it, and runs the per-frame update that feeds the kit and lets it solve.
//
// Main thread, but for SuspendUpdates (scene loading's preload thread).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <kits/enlighten/update.h>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIDataRegistry.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/GI/Enlighten/SortedGuidSet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

class AtlasedSystem;
class HLRTManager;
class Renderer;
class KestuInputLightFalloffTable;
class Texture2D;
struct AtlasTextureSet;

template<class Value>
using Hash128OrderedMap = std::map<Hash128, Value, Hash128KeyLess, StlLabelAllocator<std::pair<const Hash128, Value>, MemLabelIdentifier::GI>>;


// The real-time coefficients of one light probe: nine of red, then green, then blue.
struct LightProbeCoefficients
{
    float values[27];
};
static_assert(sizeof(LightProbeCoefficients) == 108, "the kit writes 27 floats per probe");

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

class EnlightenRuntimeManager : public IEnlighten, public IGIKitContents
{
public:
    struct ProbeSetEntry
    {
        Enlighten::BaseProbeSet* probeSet = nullptr;
        int32_t outputVersion = 0;
    };

    EnlightenRuntimeManager();
    virtual ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    bool UpdateEmissiveColor(Renderer* renderer, const ColorRGBAf& colour) override;
    bool QueueRendererAlbedoUpdate(int32_t rendererInstanceID) override;
    void OnSceneLoaded(int32_t sceneHandle) override;
    // With the current scene's light probes (the active ones).
    void UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) override;
    // The probe sets go into these light probes (null: none), which take their coefficients.
    void UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping, LightProbes* lightProbes);
    int32_t LoadGIData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) override;
    void QueueAllAlbedoUpdates() override;
    bool IsConverged() const override;
    size_t GetPendingAlbedoUpdateCount() const override { return m_AlbedoRenderQueue.size(); }
    void UpdateVisibleLights(const ActiveLight* lights, size_t count) override;
    // The kit's lights made those of real-time GI and the last culled camera's bouncing ones:
    // what left is removed, what came is sent.
    void UpdateLights();

    // Set by scene loading on the preload thread; the per-frame update waits until the scene's
    // GI data is loaded.
    void SuspendUpdates() override { m_Suspended.store(true, std::memory_order_release); }
    bool IsSuspended() const { return m_Suspended.load(std::memory_order_acquire); }
    void ClearSuspended() { m_Suspended.store(false, std::memory_order_release); }
    void InvalidateEnvironment() override;
    void NoOperation() override {}
    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) override { m_SynchronousMode = synchronous; }
    int32_t GetEnvironmentResolution() const override { return m_EnvironmentResolution; }
    // Texels of the six faces (4 floats each) sent as they are; an empty array forgets the sent
    // environment. False for a wrong length.
    bool SetEnvironmentData(const float* texels, size_t count) override;

    // The folder of the scene's GI data files ("Levels/Cave.scene" gives "Levels/GI/Cave");
    // empty for an unknown scene. The second argument is not used.
    void GetGIDataFolder(int32_t sceneHandle, int32_t unused, basic_string& folder) const override;

    // Systems and probe sets: the kit's set brought to the wanted data hashes. With unload set,
    // what leaves the kit leaves the registry too.
    void SyncSystems(SortedGuidSet& wanted, const EnlightenSceneMapping& mapping, bool unload);
    void SyncProbeSets(SortedGuidSet& wanted, const LightProbeIndexMap& indexMap, bool unload);
    bool AddSystem(const Hash128& dataHash, const EnlightenSceneMapping& mapping);
    void RemoveSystem(const SortedGuidMap::Entry& entry);
    bool AddProbeSet(const Hash128& dataHash, ProbeSetData& data, const LightProbeIndexMap& indexMap);
    // Where the kit writes the system's output: its rectangle in the atlas texture's CPU copy
    // (the set made or shared, one use more); null without an atlas, texture or room.
    uint8_t* GetSystemOutputPointer(const Hash128& systemGuid, AtlasedSystem& system, int32_t output, const EnlightenSceneMapping& mapping);
    int32_t GetAtlasRowPitch(const Hash128& systemGuid, int32_t output, const EnlightenSceneMapping& mapping) const;
    // The atlases' textures to the current lightmap settings' real-time lightmaps.
    void PublishRealtimeLightmaps();
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int32_t output);
    bool IsSystemInKit(const Hash128& dataHash) const override;
    bool IsProbeSetInKit(const Hash128& dataHash) const override;

    GIDataRegistry& GetRegistry() { return m_Registry; }

    // Albedo and emission: the re-render queue run until the budget is spent (true when it found
    // the queue empty in time), one system's re-render, its buffers handed to the kit, and the
    // apply queue run within the budget.
    bool ProcessAlbedoRenderQueue(int32_t budgetMs, const EnlightenSceneMapping& mapping);
    bool RenderSystemAlbedoAndEmission(const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool emission);
    bool ApplyAlbedo(const Hash128& systemGuid);
    void ProcessAlbedoApplyQueue(int32_t budgetMs);
    // The material's emission made dynamic with the colour (gamma, made linear here) and the
    // system's emissive buffer rebuilt.
    bool SetEmissiveColor(const Hash128& materialGuid, RadiosityData* data, const ColorRGBAf& colour);

    // The lights' shared falloff table, made on first use; the manager holds one reference.
    KestuInputLightFalloffTable* GetInputLightFalloffTable();

    // Once per frame, after the late update.
    void Update();
    void UpdateEnvironment();

    bool m_SynchronousMode = false;
    dynamic_array<Hash128> m_AlbedoRenderQueue{MemLabelIdentifier::GI};
    dynamic_array<Hash128> m_AlbedoApplyQueue{MemLabelIdentifier::GI};
    GIDataRegistry m_Registry;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::IndirectLightingParameters m_IndirectLightingParameters;
    Hash128OrderedMap<Hash128> m_GuidToData;
    Hash128OrderedMap<AtlasedSystem*> m_Systems;
    Hash128OrderedMap<AtlasTextureSet*> m_Atlases;
    GILightSet m_CurrentLights;
    GILightSet m_NewLights;
    Hash128OrderedMap<ProbeSetEntry> m_ProbeSets;
    dynamic_array<LightProbeCoefficients> m_ProbeCoefficients{MemLabelIdentifier::GI};
    // Sorted on lookup, also from the const kit queries.
    mutable SortedGuidMap m_SystemSet;
    mutable SortedGuidMap m_ProbeSetSet;
    Hash128 m_EnvironmentHash;
    uint32_t m_ProcessorCount;
    int32_t m_IrradianceFormatAtCreation = kTexFormatRGB9E5Float;
    int32_t m_LightmapsModeAtCreation = 0;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    Geo::GeoGuid m_EnvironmentGuid{0, 8};

    // Steps 11 to 13 of the per-frame update: the atlases' written texels to the GPU, the sets no
    // system uses freed, and the probe output versions read.
    void UploadOutputTextures();

protected:
    // What the kit update manager holds of the loaded data leaves it (without unloading the data)
    // before a re-creation, and comes back into the new one after.
    virtual void RemoveKitContents();
    virtual void AddKitContents();

private:
    // The probe sets' index map from the light probes (null: none), and the coefficient array
    // sized for them.
    void ReconcileLightProbes(LightProbes* lightProbes, LightProbeIndexMap& indexMap);

    // Synchronous mode: solves until no system with a solution space waits for one.
    void SolveUntilNoSystemWaits();
    // The registry forgets what the kit no longer holds.
    void RemoveUnusedKitData();
    // The registry's data of a system GUID (through its data hash), or null.
    RadiosityData* FindSystemData(const Hash128& systemGuid);
    // Step 5 of the per-frame update: whether the rest of the update runs this frame.
    bool RunAlbedoRenderBudget();
    void Shutdown();

    std::atomic<bool> m_Suspended{false};
    bool m_ReAddAfterRecreation = false;
    // The re-render queue's length at the previous update, and the updates since it was last
    // drained or let through.
    size_t m_PreviousRenderQueueLength = 0;
    int32_t m_NotDrainedCount = 0;
    KestuInputLightFalloffTable* m_FalloffTable = nullptr;
    friend void CreateKitUpdateManager(EnlightenRuntimeManager& manager);
};

