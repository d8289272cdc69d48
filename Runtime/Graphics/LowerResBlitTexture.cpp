#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

IMPLEMENT_REGISTER_CLASS(LowerResBlitTexture, 1480428607);

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

LowerResBlitTexture::~LowerResBlitTexture()
{
}

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    TextureIdMap::RemoveResource(GetTextureID());
    Texture::CleanupBeforeDestroy();
}

void LowerResBlitTexture::SetSourceSize(int32_t width, int32_t height, bool flipY)
{
    m_Width = width;
    m_Height = height;
    const float x = width > 0 ? 1.0f / float(width) : 0.0f;
    const float y = height > 0 ? 1.0f / float(height) : 0.0f;
    SetTexelSize(x, flipY ? -y : y);
}

LowerResBlitTexture* CreateLowerResBlitTexture(uint32_t hideFlags)
{
    const MemLabelId label = MemLabelIdentifier::Texture;
    constexpr size_t kAlignment = alignof(LowerResBlitTexture) > 8 ? alignof(LowerResBlitTexture) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(LowerResBlitTexture), kAlignment);
    LowerResBlitTexture* texture = new (memory) LowerResBlitTexture(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->SetHideFlags(hideFlags);
    return texture;
}
