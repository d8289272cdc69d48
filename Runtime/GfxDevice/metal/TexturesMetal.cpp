#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

void GfxDeviceMetal::DeleteTexture(TextureID textureID)
{
    // The map only points at textures their owners keep; the ID stays the owner's to free.
    TextureIdMap::RemoveResource(textureID);
}

void GfxDeviceMetalBase::SetTextures(ShaderType, int32_t, const GfxTextureBinding*)
{
}

void GfxDeviceMetal::SetTextureParams(TextureID, const GfxTextureParams&)
{
}

void GfxDeviceMetal::UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t, int32_t)
{
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, uint32_t)
{
}

void GfxDeviceMetal::UploadTextureCube(TextureID, const uint8_t*, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void GfxDeviceMetal::UploadTexture3D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void SetTextureIdSecondaryMetal(uint32_t textureID, void* texture)
{
    if (TextureRecordMetal* record = GetOrCreateTextureRecordMetal(textureID))
        record->secondaryObject = texture;
}

TextureRecordMetal* GetTextureRecordMetal(uint32_t textureID)
{
    return GetTextureIdRecordOfKind<TextureRecordMetal>(textureID);
}

TextureRecordMetal* GetOrCreateTextureRecordMetal(uint32_t textureID)
{
    return GetOrCreateTextureIdRecord<TextureRecordMetal>(textureID);
}

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    if (TextureRecordMetal* record = GetOrCreateTextureRecordMetal(texture))
        record->object = reinterpret_cast<void*>(nativeTexture);
}
