#include "Runtime/2D/SpriteAtlasBindings.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
// A null or destroyed sprite is no sprite.
ScriptingBool SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    return CoreBindingReceiver<SpriteAtlas>(self).CanBindTo(ScriptingObjectToNative<Sprite>(sprite)) ? 1 : 0;
}

// A null or destroyed atlas comes as instance ID 0, which the manager ignores.
void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    SpriteAtlas* native = ScriptingObjectToNative<SpriteAtlas>(atlas);
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        manager->Register(native != nullptr ? native->GetInstanceID() : 0);
}
} // namespace

void RegisterSpriteAtlasBindings()
{
    AddCoreBinding("KestuEngine.Z2I.SpriteAtlas::CanBindTo", &SpriteAtlas_CanBindTo);
    AddCoreBinding("KestuEngine.Z2I.SpriteAtlasManager::Register", &SpriteAtlasManager_Register);
}
