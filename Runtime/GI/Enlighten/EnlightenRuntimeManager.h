// The engine's side of real-time GI: the object that owns the GI kit's update manager and what
// it has handed to it. This holds what the kit update manager's creation, re-creation and
// parameters use; the registry, systems, atlases and per-frame update join it as they are built.
//
// Main thread.
#pragma once
#include <cstdint>
#include <kits/enlighten/update.h>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/Utilities/Hash128.h"

class HLRTManager;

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

class EnlightenRuntimeManager
{
public:
    EnlightenRuntimeManager();
    virtual ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::IndirectLightingParameters m_IndirectLightingParameters;
    GILightSet m_CurrentLights;
    GILightSet m_NewLights;
    Hash128 m_EnvironmentHash;
    uint32_t m_ProcessorCount;
    int32_t m_IrradianceFormatAtCreation = kTexFormatRGB9E5Float;
    int32_t m_LightmapsModeAtCreation = 0;

protected:
    // What the kit update manager holds of the loaded data leaves it (without unloading the data)
    // before a re-creation, and comes back into the new one after.
    virtual void RemoveKitContents() {}
    virtual void AddKitContents() {}

private:
    friend void CreateKitUpdateManager(EnlightenRuntimeManager& manager);
};

// The texture format of a kit output (0 irradiance, 1 directionality): {22, 4} until the graphics
// start picks 4 for output 0 on a device that cannot sample RGB9E5.
TextureFormat GetGIOutputTextureFormat(int32_t output);
void SetGIOutputTextureFormat(int32_t output, TextureFormat format);
