#include "Runtime/Graphics/Cubemap.h"

IMPLEMENT_REGISTER_CLASS(Cubemap, 89);

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode)
    : Texture2D(label, mode)
{
}

Cubemap::~Cubemap() = default;

Cubemap* CreateCubemapFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Cubemap) > 8 ? alignof(Cubemap) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Cubemap), kAlignment);
    Cubemap* cubemap = new (memory) Cubemap(label, ObjectCreationMode::Main);
    cubemap->AllocateAndAssignInstanceID();
    cubemap->Reset();
    cubemap->PostLoad(loadMode);
    return cubemap;
}
