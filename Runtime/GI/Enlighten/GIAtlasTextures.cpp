#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

AtlasTextureSet* AtlasTextureSet::Create()
{
    AtlasTextureSet* set = KESTU_NEW(AtlasTextureSet, MemLabelIdentifier::GI);
    set->userCount.store(1);
    set->pendingCount = 1;
    --set->pendingCount;
    return set;
}

bool AtlasTextureSet::Release(AtlasTextureSet* set)
{
    if (set == nullptr)
        return true;
    if (set->userCount.load() >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    for (int32_t i = 0; i < kTextureCount; ++i)
        if (Texture2D* texture = set->GetTexture(i))
            DestroySingleObject(texture);
    KESTU_DELETE(set, MemLabelIdentifier::GI);
    return true;
}

Texture2D* AtlasTextureSet::GetTexture(int32_t index) const
{
    if (index < 0 || index >= kTextureCount || textures[index] == 0)
        return nullptr;
    Object* object = InstanceIDMapFind(textures[index]);
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}
