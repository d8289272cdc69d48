#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(Cubemap, 89);

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode)
    : Texture2D(label, mode)
{
}

Cubemap::~Cubemap() = default;

void Cubemap::UploadTexture()
{
    const SharedTextureData* data = GetImageData();
    if (data == nullptr || !data->HasBytes() || data->GetImageCount() != kFaceCount || data->GetWidth() != data->GetHeight())
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (!IsGfxDeviceCreated())
        return;
    const int32_t colorSpace = GetActiveTextureColorSpace();
    GetGfxDevice()->UploadTextureCube(GetTextureID(), data->GetData(), int32_t(data->GetDataSize()), int32_t(data->GetImageSize()),
        data->GetWidth(), GetGraphicsFormat(data->GetFormat(), colorSpace != 0), data->GetMipCount(), 1);
    InsertTextureIDIntoMap(GetTextureID(), this);
    SetUploaded(true);
    ApplySettings();
}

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
