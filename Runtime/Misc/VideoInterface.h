// The video module's interface as the rest of the engine sees it (GetModuleInterface<IVideo>(),
// Runtime/Utilities/ModuleInterface.h): the video manager implements it and publishes itself
// from its creation to its destruction. Operations in their fixed slot order.
//
// Main thread.
#pragma once
#include "Runtime/Utilities/ModuleInterface.h"

class IVideo
{
public:
    // The object itself.
    virtual IVideo* GetVideoObject() = 0;
    virtual ~IVideo() = default;
    // Copies the video players' frames into their render-texture and cube-map targets.
    virtual void UpdateTargetTextures() = 0;
};

// Stores the module's interface (null clears it).
inline void SetVideoManager(IVideo* video)
{
    SetModuleInterface<IVideo>(video);
}
