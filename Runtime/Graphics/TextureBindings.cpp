#include "Runtime/Graphics/TextureBindings.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

namespace
{
int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetDataWidth();
}

int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetDataHeight();
}

ScriptingBool Texture_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).IsReadable();
}

// The script's wrap mode is the U axis's.
int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetWrapModeU();
}

void Texture_get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* value)
{
    *value = CoreBindingReceiver<Texture>(self).GetTexelSize();
}

// A texture whose set-up fails is destroyed again: the script raises and nothing is left behind.
ScriptingBool Texture2D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t flags, void* nativeTexture)
{
    Texture2D* texture = ProduceObject<Texture2D>(MemLabelIdentifier::BaseObject);
    if (texture == nullptr)
        return false;
    texture->Reset();
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    if (!texture->InitTexture(width, height, GetTextureFormatFromGraphicsFormat(graphicsFormat), uint32_t(flags), 1, -1, reinterpret_cast<intptr_t>(nativeTexture), 2))
    {
        DestroySingleObject(texture);
        return false;
    }
    texture->SetStoredColorSpace(IsSRGBGraphicsFormat(graphicsFormat) ? 1 : 0);
    BindScriptingWrapperToObject(self, texture);
    texture->PostLoad(4);
    return true;
}

// As for Texture2D, a cubemap whose set-up fails is destroyed again rather than left unbound.
ScriptingBool Cubemap_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t format, int32_t flags, void* nativeTexture)
{
    Cubemap* cubemap = ProduceObject<Cubemap>(MemLabelIdentifier::BaseObject);
    if (cubemap == nullptr)
        return false;
    cubemap->Reset();
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    if (!cubemap->InitTexture(width, width, GetTextureFormatFromGraphicsFormat(graphicsFormat), uint32_t(flags), Cubemap::kFaceCount, -1,
            reinterpret_cast<intptr_t>(nativeTexture), 4))
    {
        DestroySingleObject(cubemap);
        return false;
    }
    cubemap->SetStoredColorSpace(IsSRGBGraphicsFormat(graphicsFormat) ? 1 : 0);
    BindScriptingWrapperToObject(self, cubemap);
    cubemap->PostLoad(4);
    return true;
}

ScriptingBool Cubemap_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Cubemap>(self).IsReadable();
}

// A failed set-up destroys the half-made texture rather than leaving it unbound. Volumes keep the
// colour space as given though they neither store nor upload with it.
template<class LayeredTextureType>
ScriptingBool CreateLayeredTextureForScript(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t count, int32_t format, int32_t flags, bool applyColorSpace)
{
    LayeredTextureType* texture = ProduceObject<LayeredTextureType>(MemLabelIdentifier::BaseObject);
    if (texture == nullptr)
        return false;
    texture->Reset();
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    if (!texture->InitTexture(width, height, count, GetTextureFormatFromGraphicsFormat(graphicsFormat), (flags & Texture2D::kMipmapsRequested) != 0))
    {
        DestroySingleObject(texture);
        return false;
    }
    const int32_t colorSpace = IsSRGBGraphicsFormat(graphicsFormat) ? 1 : 0;
    if (applyColorSpace)
        texture->SetStoredColorSpace(colorSpace);
    else
        texture->SetStoredColorSpaceNoApply(colorSpace);
    BindScriptingWrapperToObject(self, texture);
    texture->PostLoad(4);
    return true;
}

ScriptingBool Texture3D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateLayeredTextureForScript<Texture3D>(self, width, height, depth, format, flags, false);
}

ScriptingBool Texture3D_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture3D>(self).IsReadable();
}

ScriptingBool Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateLayeredTextureForScript<Texture2DArray>(self, width, height, depth, format, flags, true);
}

ScriptingBool Texture2DArray_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture2DArray>(self).IsReadable();
}

// The width is the faces' height too.
ScriptingBool CubemapArray_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t cubemapCount, int32_t format, int32_t flags)
{
    return CreateLayeredTextureForScript<CubemapArray>(self, width, width, cubemapCount, format, flags, true);
}

ScriptingBool CubemapArray_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<CubemapArray>(self).IsReadable();
}

ScriptingBool Texture2D_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture2D>(self).IsReadable();
}

int32_t Texture2D_get_format(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture2D>(self).GetDataFormat();
}

// The built-in white texture the engine makes once graphics have started.
ScriptingObjectPtr Texture2D_get_whiteTexture()
{
    return GetOrCreateScriptingWrapper(GetBuiltinWhiteTexture());
}

void Texture2D_SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color)
{
    CoreBindingReceiver<Texture2D>(self).SetPixel(image, x, y, *color);
}

void Texture2D_GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v, ColorRGBAf* color)
{
    *color = CoreBindingReceiver<Texture2D>(self).GetPixelBilinear(image, u, v);
}

void Texture2D_ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    CoreBindingReceiver<Texture2D>(self).Apply(updateMipmaps, makeNoLongerReadable);
}

// Script rectangles are floats: truncated; a value no int holds (NaN included) reads as 0.
int32_t TruncateToInt(float value)
{
    return std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f ? int32_t(value) : 0;
}

void Texture2D_ReadPixelsImpl_Injected(ScriptingObjectPtr self, const Rectf* source, int32_t destinationX, int32_t destinationY, ScriptingBool recalculateMipMaps)
{
    Texture2D& texture = CoreBindingReceiver<Texture2D>(self);
    uint32_t flags = recalculateMipMaps ? 0x100u : 0u;
    if (IsGfxDeviceCreated() && GetGfxDevice()->ReadsBackUpsideDown())
        flags |= Texture2D::kReadPixelsFlipY;
    texture.ReadPixels(0, TruncateToInt(source->x), TruncateToInt(source->y), TruncateToInt(source->width), TruncateToInt(source->height), destinationX,
        destinationY, flags);
}

ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
{
    Texture2D& texture = CoreBindingReceiver<Texture2D>(self);
    const SharedTextureData* data = texture.GetImageData();
    const bool hasBytes = data != nullptr && data->HasBytes();
    const int64_t size = hasBytes ? int64_t(data->GetImageSize()) : 0;
    ScriptingArrayPtr bytes = ScriptingArrayNew(GetCommonScriptingClasses().byte, 1, size);
    if (!hasBytes)
    {
        if (!texture.IsReadable())
            ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", texture.GetInstanceID());
        return bytes;
    }
    if (size > 0)
        memcpy(ScriptingArrayElementPtr(bytes, 0, 1), data->GetData(), size_t(size));
    return bytes;
}
// A render texture made by a script: flag 0x20, bound to its object, finished as created.
void RenderTexture_Internal_Create(ScriptingObjectPtr self)
{
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->SetCreationFlags(texture->GetCreationFlags() | kRTFlagCreatedFromScript);
    BindScriptingWrapperToObject(self, texture);
    texture->PostLoad(kPostLoadModeCreated);
}

int32_t RenderTexture_get_width(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<RenderTexture>(self).GetWidth();
}

int32_t RenderTexture_get_height(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<RenderTexture>(self).GetHeight();
}

void RenderTexture_set_width(ScriptingObjectPtr self, int32_t value)
{
    CoreBindingReceiver<RenderTexture>(self).SetWidth(value);
}

void RenderTexture_set_height(ScriptingObjectPtr self, int32_t value)
{
    CoreBindingReceiver<RenderTexture>(self).SetHeight(value);
}

void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format)
{
    CoreBindingReceiver<RenderTexture>(self).SetColorFormat(format);
}

// Bits to the depth format: none, 16-bit, 24-bit with stencil.
void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
{
    CoreBindingReceiver<RenderTexture>(self).SetDepthFormat(bits <= 0 ? 0 : bits <= 16 ? 1 : 2);
}

void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, ScriptingBool sRGB)
{
    CoreBindingReceiver<RenderTexture>(self).SetSRGBReadWrite(sRGB != 0);
}

void RenderTexture_SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, const RenderTextureDesc* desc)
{
    CoreBindingReceiver<RenderTexture>(self).SetRenderTextureDescFromScript(*desc);
}

void RenderTexture_GetDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDesc* desc)
{
    *desc = CoreBindingReceiver<RenderTexture>(self).GetRenderTextureDesc();
}
} // namespace

void RegisterTextureBindings()
{
    AddCoreBinding("KestuEngine.RenderTexture::Internal_Create", &RenderTexture_Internal_Create);
    AddCoreBinding("KestuEngine.RenderTexture::get_width", &RenderTexture_get_width);
    AddCoreBinding("KestuEngine.RenderTexture::get_height", &RenderTexture_get_height);
    AddCoreBinding("KestuEngine.RenderTexture::set_width", &RenderTexture_set_width);
    AddCoreBinding("KestuEngine.RenderTexture::set_height", &RenderTexture_set_height);
    AddCoreBinding("KestuEngine.RenderTexture::set_format", &RenderTexture_set_format);
    AddCoreBinding("KestuEngine.RenderTexture::set_depth", &RenderTexture_set_depth);
    AddCoreBinding("KestuEngine.RenderTexture::SetSRGBReadWrite", &RenderTexture_SetSRGBReadWrite);
    AddCoreBinding("KestuEngine.RenderTexture::SetRenderTextureDescriptor_Injected", &RenderTexture_SetRenderTextureDescriptor_Injected);
    AddCoreBinding("KestuEngine.RenderTexture::GetDescriptor_Injected", &RenderTexture_GetDescriptor_Injected);
    AddCoreBinding("KestuEngine.Texture::GetDataWidth", &Texture_GetDataWidth);
    AddCoreBinding("KestuEngine.Texture::GetDataHeight", &Texture_GetDataHeight);
    AddCoreBinding("KestuEngine.Texture::get_isReadable", &Texture_get_isReadable);
    AddCoreBinding("KestuEngine.Texture::get_wrapMode", &Texture_get_wrapMode);
    AddCoreBinding("KestuEngine.Texture::get_texelSize_Injected", &Texture_get_texelSize_Injected);
    AddCoreBinding("KestuEngine.Texture2D::Internal_CreateImpl", &Texture2D_Internal_CreateImpl);
    AddCoreBinding("KestuEngine.Cubemap::Internal_CreateImpl", &Cubemap_Internal_CreateImpl);
    AddCoreBinding("KestuEngine.Cubemap::get_isReadable", &Cubemap_get_isReadable);
    AddCoreBinding("KestuEngine.Texture3D::Internal_CreateImpl", &Texture3D_Internal_CreateImpl);
    AddCoreBinding("KestuEngine.Texture3D::get_isReadable", &Texture3D_get_isReadable);
    AddCoreBinding("KestuEngine.Texture2DArray::Internal_CreateImpl", &Texture2DArray_Internal_CreateImpl);
    AddCoreBinding("KestuEngine.Texture2DArray::get_isReadable", &Texture2DArray_get_isReadable);
    AddCoreBinding("KestuEngine.CubemapArray::Internal_CreateImpl", &CubemapArray_Internal_CreateImpl);
    AddCoreBinding("KestuEngine.CubemapArray::get_isReadable", &CubemapArray_get_isReadable);
    AddCoreBinding("KestuEngine.Texture2D::get_isReadable", &Texture2D_get_isReadable);
    AddCoreBinding("KestuEngine.Texture2D::get_format", &Texture2D_get_format);
    AddCoreBinding("KestuEngine.Texture2D::get_whiteTexture", &Texture2D_get_whiteTexture);
    AddCoreBinding("KestuEngine.Texture2D::SetPixelImpl_Injected", &Texture2D_SetPixelImpl_Injected);
    AddCoreBinding("KestuEngine.Texture2D::GetPixelBilinearImpl_Injected", &Texture2D_GetPixelBilinearImpl_Injected);
    AddCoreBinding("KestuEngine.Texture2D::ApplyImpl", &Texture2D_ApplyImpl);
    AddCoreBinding("KestuEngine.Texture2D::ReadPixelsImpl_Injected", &Texture2D_ReadPixelsImpl_Injected);
    AddCoreBinding("KestuEngine.Texture2D::GetRawTextureData", &Texture2D_GetRawTextureData);
}
