// The asset-bundle module's interface (GetAssetBundleModuleInterface). No module of this player
// publishes it, so the getter answers null and the bundle checks (the destroy refusal among them)
// are skipped.
//
// Main thread.
#pragma once
#include "Runtime/Utilities/ModuleInterface.h"

class Object;

class IAssetBundleModule
{
public:
    // Whether the object is an asset bundle, which only its own unload may destroy.
    virtual bool IsAssetBundle(const Object& object) = 0;

protected:
    ~IAssetBundleModule() = default;
};

inline IAssetBundleModule* GetAssetBundleModuleInterface()
{
    return GetModuleInterface<IAssetBundleModule>();
}
