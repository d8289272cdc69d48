#include "Runtime/2D/SpriteAtlasBindings.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
// The wrapper's native object when it is one of the class (a wrapper holds what made it).
template<class T>
T* NativeOfClass(ScriptingObjectPtr wrapper)
{
    Object* native = ScriptingObjectToNative<Object>(wrapper);
    return native != nullptr && native->Is<T>() ? static_cast<T*>(native) : nullptr;
}

// A null or destroyed sprite is no sprite.
ScriptingBool SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    const SpriteAtlas* atlas = NativeOfClass<SpriteAtlas>(self);
    if (atlas == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return atlas->CanBindTo(NativeOfClass<Sprite>(sprite)) ? 1 : 0;
}

// A null or destroyed atlas comes as instance ID 0, which the manager ignores.
void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    const SpriteAtlas* native = NativeOfClass<SpriteAtlas>(atlas);
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        manager->Register(native != nullptr ? native->GetInstanceID() : 0);
}
} // namespace

void RegisterSpriteAtlasBindings()
{
    AddCoreBinding("KestuEngine.Z2I.SpriteAtlas::CanBindTo", &SpriteAtlas_CanBindTo);
    AddCoreBinding("KestuEngine.Z2I.SpriteAtlasManager::Register", &SpriteAtlasManager_Register);
}
