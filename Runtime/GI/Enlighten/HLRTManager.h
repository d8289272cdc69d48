// The GI kit's update manager as the engine runs it: the kit's threaded manager, whose systems are
// AtlasedSystems, created from properties the engine fills, re-created when the worker count, the
// irradiance format or the lightmaps mode changes, and given the scene's GI settings.
//
// Main thread. The old manager is flushed and released before a new one exists; its thread group
// stops its workers as the kit's update thread ends.
#pragma once
#include <cstdint>
#include <kits/enlighten/update.h>
#include "Runtime/GfxDevice/GraphicsFormat.h"

class EnlightenRuntimeManager;
class KestuGPUTexture;
struct AtlasTextureSet;

// A system whose output goes to a rectangle of a shared atlas (kit allocator, "AtlasedSystem").
// It holds one use of its atlas set per output, given back when the kit destroys it. Its two
// output textures belong to its solution space, which the kit destroys with them.
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() : Enlighten::CpuSystem(0) {}
    void DestroySelf() override;
    // The kit's worker, after a solve: the atlas textures are marked for upload, and filled when
    // the output holds a solution.
    void OnOutputWritten() override;

    AtlasTextureSet* m_Atlas = nullptr;
    KestuGPUTexture* m_GPUTextures[2] = {};

protected:
    ~AtlasedSystem() override;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties) {}
    ~HLRTManager() override = default;

    // Frees through the kit allocator ("HLRTManager this").
    void DestroySelf() override;
    void Update() override;
    Enlighten::CpuSystem* CreateCpuSystem() override;
};

// The 80-byte properties: output format 5 for RGB9E5 irradiance textures, else 6; solve type by
// lightmaps mode (0 irradiance, 1 directional); the group the kit takes.
Enlighten::UpdateManagerProperties MakeKitUpdateManagerProperties(TextureFormat irradianceFormat, int32_t lightmapsMode, Enlighten::IThreadGroup* threadGroup);
// The worker count from the stored processor count and the active tier's GI CPU usage.
int32_t ComputeGIWorkerThreadCount(const EnlightenRuntimeManager& manager);
// The lightmaps mode of the current lightmap settings (0 without).
int32_t GetCurrentLightmapsMode();

// Creates the kit update manager, or re-creates it with what the old one held.
void CreateKitUpdateManager(EnlightenRuntimeManager& manager);
// Flushes, releases the queued objects and destroys the kit update manager, if any.
void ReleaseKitUpdateManager(EnlightenRuntimeManager& manager);
bool NeedsKitUpdateManagerRecreation(const EnlightenRuntimeManager& manager);
// Sends the scene's GI settings to the kit when they changed or when forced; whether it sent.
bool ApplyGISettingsParameters(EnlightenRuntimeManager& manager, bool force);
