// The optional render module's interface (GetOptionalRenderModuleInterface): an extension that
// renders one component class of its own. No module of this engine publishes it, so the getter
// answers null and cameras, lightmapping and real-time GI take their plain paths.
#pragma once
#include "Runtime/Utilities/ModuleInterface.h"

class CullResults;

class IOptionalRenderModule
{
public:
    // After the renderers are culled: the module may add its render-node providers and its
    // own per-renderer data to the camera's results.
    virtual void OnRenderersCulled(CullResults& results) = 0;

protected:
    ~IOptionalRenderModule() = default;
};

inline IOptionalRenderModule* GetOptionalRenderModuleInterface()
{
    return GetModuleInterface<IOptionalRenderModule>();
}
