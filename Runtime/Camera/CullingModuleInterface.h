// The optional occlusion-culling module's interface (GetCullingModuleInterface), null while no
// such module is loaded, which is always the case in this engine: callers take their plain
// culling paths then.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/ModuleInterface.h"

struct ShadowCasterPlanes;

class ICullingModule
{
public:
    // One light's casters among boxes gathered from several node lists: visible[i] is set to 1
    // when box i may cast into the view past the occluders, else 0.
    virtual void CullShadowCasterBoxes(const void* occlusionData, const ShadowCasterPlanes& planes, const MinMaxAABB* boxes, size_t count,
        uint8_t* visible) = 0;

protected:
    ~ICullingModule() = default;
};

inline ICullingModule* GetCullingModuleInterface()
{
    return GetModuleInterface<ICullingModule>();
}

inline void SetCullingModuleInterface(ICullingModule* module)
{
    SetModuleInterface<ICullingModule>(module);
}
