// The 3D physics module's interface as the rest of the engine sees it
// (GetModuleInterface<IPhysics3D>(), Runtime/Utilities/ModuleInterface.h). This build has no 3D
// physics module, so nothing publishes it and every caller takes its fallback; declared here,
// beside the 2D interface, so that those callers are written against the real accessor.
#pragma once
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/ModuleInterface.h"

class IPhysics3D
{
public:
    virtual ~IPhysics3D() = default;
    // The default scene's gravity, in metres per second squared.
    virtual Vector3f GetGravity() = 0;
};
