// The real-time GI module's interface to the rest of the engine (GetGIModule), null while no
// GI module is loaded: every caller skips the call then.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/ModuleInterface.h"

class EnlightenSceneMapping;
class Renderer;
struct ActiveLight;
struct ColorRGBAf;

class IEnlighten
{
public:
    // The renderer's emission colour in the GI; false for a renderer outside the scene mapping.
    virtual bool UpdateEmissiveColor(Renderer* renderer, const ColorRGBAf& colour) = 0;
    // The renderer's system re-renders its albedo and emission; false when it has none.
    virtual bool QueueRendererAlbedoUpdate(int32_t rendererInstanceID) = 0;
    // The folder of the scene's GI data files; empty for an unknown scene.
    virtual void GetGIDataFolder(int32_t sceneHandle, int32_t unused, basic_string& folder) const = 0;
    // Any load mode: the scene's lighting data is in place.
    virtual void OnSceneLoaded(int32_t sceneHandle) = 0;
    // The kit's systems, probe sets and light probes follow the mapping.
    virtual void UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) = 0;
    // Reads the data files of the mapping's systems and probe sets for the scene, and lets the
    // per-frame update run again; 1.
    virtual int32_t LoadGIData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) = 0;
    virtual void QueueAllAlbedoUpdates() = 0;
    // The next update sends (or clears) the environment again.
    virtual void InvalidateEnvironment() = 0;
    // Any thread (scene loading's preload thread): the per-frame update waits for LoadGIData.
    virtual void SuspendUpdates() = 0;
    virtual void NoOperation() = 0;
    // The solution has settled: probes that render once on load wait for it.
    virtual bool IsConverged() const = 0;
    virtual bool GetSynchronousMode() const = 0;
    virtual void SetSynchronousMode(bool synchronous) = 0;
    virtual int32_t GetEnvironmentResolution() const = 0;
    // The six faces' texels (four floats each) sent as they are; an empty array forgets the sent
    // environment. False for a wrong length.
    virtual bool SetEnvironmentData(const float* texels, size_t count) = 0;
    virtual size_t GetPendingAlbedoUpdateCount() const = 0;
    // A camera's culled lights: those with a bounce intensity light the GI too.
    virtual void UpdateVisibleLights(const ActiveLight* lights, size_t count) = 0;

protected:
    ~IEnlighten() = default;
};

inline IEnlighten* GetGIModule()
{
    return GetModuleInterface<IEnlighten>();
}

inline void SetGIModule(IEnlighten* module)
{
    SetModuleInterface<IEnlighten>(module);
}
