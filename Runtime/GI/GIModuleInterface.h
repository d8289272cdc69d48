// The real-time GI module's interface to the rest of the engine (GetGIModule), null while no
// GI module is loaded: every caller skips the call then.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/ModuleInterface.h"

class EnlightenSceneMapping;

class IEnlighten
{
public:
    // Any load mode: the scene's lighting data is in place.
    virtual void OnSceneLoaded(int32_t sceneHandle) = 0;
    // The scene's systems left the mapping.
    virtual void UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) = 0;
    // The solution has settled: probes that render once on load wait for it.
    virtual bool IsConverged() const = 0;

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
