#include "Runtime/Graphics/Texture2D.h"

IMPLEMENT_REGISTER_CLASS(Texture2D, 28);

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

Texture2D::~Texture2D()
{
}

Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Texture2D) > 8 ? alignof(Texture2D) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Texture2D), kAlignment);
    Texture2D* texture = new (memory) Texture2D(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
