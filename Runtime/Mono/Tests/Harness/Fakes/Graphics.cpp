// Test doubles of the graphics bodies (textures, render textures) until the engine's texture
// objects hold data of their own. Each fake object is a real native Texture2D bound to the
// script's wrapper (so names, instance IDs and engine-null work), with its state here, keyed by
// instance ID. Bodies note their arguments with RecordFakeCall.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
struct FakeTexture
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t format = 0;
    int32_t flags = 0;
    bool readable = true;
    // A render texture's eleven descriptor fields, and whether it was created on the device.
    int32_t descriptor[11] = {256, 256, 1, 1, 0, 2, 2, 2, 0, 0x82, 0};
    bool created = false;
    std::vector<uint8_t> pixels; // four bytes a pixel
};

std::map<int32_t, FakeTexture> s_Textures;

std::string Text(int64_t value)
{
    return std::to_string(value);
}

// A new native object bound to the script's wrapper; its instance ID.
int32_t BindFakeObject(ScriptingObjectPtr wrapper)
{
    Texture2D* object = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    BindScriptingWrapperToObject(wrapper, object);
    return object->GetInstanceID();
}

// The state of the receiver; a null or destroyed wrapper, or one no fake made, raises.
FakeTexture& TextureOf(ScriptingObjectPtr self)
{
    auto found = s_Textures.find(ScriptingObjectGetInstanceID(self));
    if (found == s_Textures.end())
        RaiseNullReferenceExceptionEmpty();
    return found->second;
}

ScriptingBool CreateTexture(const char* kind, ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    RecordFakeCall(std::string(kind) + ".Internal_CreateImpl(" + Text(width) + "," + Text(height) + "," + Text(depth) + "," + Text(format) + "," + Text(flags) + ")");
    if (width <= 0 || height <= 0 || depth <= 0 || width > 16384 || height > 16384)
        return false;
    FakeTexture& texture = s_Textures[BindFakeObject(self)];
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.format = format;
    texture.flags = flags;
    texture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return true;
}

ScriptingBool Texture2D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t flags, void*)
{
    return CreateTexture("Texture2D", self, width, height, 1, format, flags);
}

ScriptingBool Cubemap_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t format, int32_t flags, void*)
{
    return CreateTexture("Cubemap", self, width, width, 6, format, flags);
}

ScriptingBool CubemapArray_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t count, int32_t format, int32_t flags)
{
    return CreateTexture("CubemapArray", self, width, width, count * 6, format, flags);
}

ScriptingBool Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateTexture("Texture2DArray", self, width, height, depth, format, flags);
}

ScriptingBool Texture3D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateTexture("Texture3D", self, width, height, depth, format, flags);
}

int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
{
    return TextureOf(self).width;
}

int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
{
    return TextureOf(self).height;
}

ScriptingBool Texture_get_isReadable(ScriptingObjectPtr self)
{
    RecordFakeCall("get_isReadable");
    return TextureOf(self).readable;
}

int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
{
    TextureOf(self);
    return 0;
}

void Texture_get_texelSize_Injected(ScriptingObjectPtr self, float* value)
{
    const FakeTexture& texture = TextureOf(self);
    value[0] = 1.0f / static_cast<float>(texture.width);
    value[1] = 1.0f / static_cast<float>(texture.height);
}

int32_t Texture2D_get_format(ScriptingObjectPtr self)
{
    return GetTextureFormatFromGraphicsFormat(TextureOf(self).format);
}

ScriptingObjectPtr Texture2D_get_whiteTexture()
{
    return nullptr;
}

void Texture2D_SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const float* color)
{
    FakeTexture& texture = TextureOf(self);
    RecordFakeCall("SetPixelImpl(" + Text(image) + "," + Text(x) + "," + Text(y) + ")");
    if (x < 0 || y < 0 || x >= texture.width || y >= texture.height)
        return;
    uint8_t* pixel = &texture.pixels[(static_cast<size_t>(y) * texture.width + x) * 4];
    for (int channel = 0; channel < 4; ++channel)
        pixel[channel] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(color[channel], 0.0f), 1.0f) * 255.0f));
}

// Nearest texel: enough for the wrappers' tests.
void Texture2D_GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v, float* color)
{
    const FakeTexture& texture = TextureOf(self);
    RecordFakeCall("GetPixelBilinearImpl(" + Text(image) + ")");
    const int32_t x = std::min(texture.width - 1, std::max(0, static_cast<int32_t>(u * texture.width)));
    const int32_t y = std::min(texture.height - 1, std::max(0, static_cast<int32_t>(v * texture.height)));
    const uint8_t* pixel = &texture.pixels[(static_cast<size_t>(y) * texture.width + x) * 4];
    for (int channel = 0; channel < 4; ++channel)
        color[channel] = pixel[channel] / 255.0f;
}

void Texture2D_ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    FakeTexture& texture = TextureOf(self);
    RecordFakeCall("ApplyImpl(" + Text(updateMipmaps) + "," + Text(makeNoLongerReadable) + ")");
    if (makeNoLongerReadable)
        texture.readable = false;
}

void Texture2D_ReadPixelsImpl_Injected(ScriptingObjectPtr self, const float* source, int32_t x, int32_t y, ScriptingBool recalculateMipMaps)
{
    TextureOf(self);
    RecordFakeCall("ReadPixelsImpl(" + Text(static_cast<int64_t>(source[2])) + "," + Text(x) + "," + Text(y) + "," + Text(recalculateMipMaps) + ")");
}

ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
{
    const FakeTexture& texture = TextureOf(self);
    if (!texture.readable)
        RaiseArgumentException("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player");
    ScriptingClassPtr byteClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte");
    ScriptingArrayPtr bytes = ScriptingArrayNew(byteClass, 1, static_cast<int64_t>(texture.pixels.size()));
    if (!texture.pixels.empty())
        memcpy(ScriptingArrayElementPtr(bytes, 0, 1), texture.pixels.data(), texture.pixels.size());
    return bytes;
}

void RenderTexture_Internal_Create(ScriptingObjectPtr self)
{
    RecordFakeCall("RenderTexture.Internal_Create");
    s_Textures[BindFakeObject(self)];
}

int32_t RenderTexture_get_width(ScriptingObjectPtr self)
{
    return TextureOf(self).descriptor[0];
}

int32_t RenderTexture_get_height(ScriptingObjectPtr self)
{
    return TextureOf(self).descriptor[1];
}

void SetRenderTextureField(ScriptingObjectPtr self, int field, int32_t value, const char* refusal)
{
    FakeTexture& texture = TextureOf(self);
    RecordFakeCall("RenderTexture.field" + Text(field) + "=" + Text(value));
    if (texture.created && refusal != nullptr)
        RecordFakeCall(refusal);
    else
        texture.descriptor[field] = value;
}

void RenderTexture_set_width(ScriptingObjectPtr self, int32_t value)
{
    SetRenderTextureField(self, 0, value, "Setting width of already created render texture is not supported!");
}

void RenderTexture_set_height(ScriptingObjectPtr self, int32_t value)
{
    SetRenderTextureField(self, 1, value, "Setting height of already created render texture is not supported!");
}

void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
{
    SetRenderTextureField(self, 5, bits <= 0 ? 0 : bits <= 16 ? 1 : 2, nullptr);
}

void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format)
{
    SetRenderTextureField(self, 4, format, "Setting color format of already created render texture is not supported!");
}

// The sRGB flag is bit 0x4 of the descriptor's flags.
void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, ScriptingBool sRGB)
{
    FakeTexture& texture = TextureOf(self);
    RecordFakeCall("RenderTexture.SetSRGBReadWrite(" + Text(sRGB) + ")");
    texture.descriptor[9] = sRGB ? (texture.descriptor[9] | 4) : (texture.descriptor[9] & ~4);
}

void RenderTexture_SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, const int32_t* descriptor)
{
    FakeTexture& texture = TextureOf(self);
    RecordFakeCall("RenderTexture.SetRenderTextureDescriptor(" + Text(descriptor[0]) + "," + Text(descriptor[1]) + "," + Text(descriptor[2]) + ")");
    memcpy(texture.descriptor, descriptor, sizeof(texture.descriptor));
}

void RenderTexture_GetDescriptor_Injected(ScriptingObjectPtr self, int32_t* descriptor)
{
    const FakeTexture& texture = TextureOf(self);
    memcpy(descriptor, texture.descriptor, sizeof(texture.descriptor));
}

// Test hooks: the device's support of a graphics format (usage bits; answers the previous
// bits) and a texture's readability.
int32_t Graphics_SetFormatUsages(int32_t format, int32_t usages)
{
    if (format < 0 || format >= kGraphicsFormatCount)
        return 0;
    const uint32_t previous = GetGraphicsCaps().formatUsages[format];
    GetGraphicsCaps().formatUsages[format] = static_cast<uint32_t>(usages);
    return static_cast<int32_t>(previous);
}

void Graphics_SetReadable(ScriptingObjectPtr object, ScriptingBool readable)
{
    TextureOf(object).readable = readable != 0;
}

// The render texture's eleven fields as the native side holds them; the script's descriptor
// must match them word for word.
ScriptingArrayPtr Graphics_RenderTextureFields(ScriptingObjectPtr texture)
{
    const FakeTexture& fake = TextureOf(texture);
    ScriptingClassPtr intClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
    ScriptingArrayPtr fields = ScriptingArrayNew(intClass, 4, 11);
    memcpy(ScriptingArrayElementPtr(fields, 0, 4), fake.descriptor, sizeof(fake.descriptor));
    return fields;
}


#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kTextureFakes[] = {
    FAKE("KestuEngine.Texture2D::Internal_CreateImpl", Texture2D_Internal_CreateImpl),
    FAKE("KestuEngine.Cubemap::Internal_CreateImpl", Cubemap_Internal_CreateImpl),
    FAKE("KestuEngine.CubemapArray::Internal_CreateImpl", CubemapArray_Internal_CreateImpl),
    FAKE("KestuEngine.Texture2DArray::Internal_CreateImpl", Texture2DArray_Internal_CreateImpl),
    FAKE("KestuEngine.Texture3D::Internal_CreateImpl", Texture3D_Internal_CreateImpl),
    FAKE("KestuEngine.Texture::GetDataWidth", Texture_GetDataWidth),
    FAKE("KestuEngine.Texture::GetDataHeight", Texture_GetDataHeight),
    FAKE("KestuEngine.Texture::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.Texture2D::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.Cubemap::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.CubemapArray::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.Texture2DArray::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.Texture3D::get_isReadable", Texture_get_isReadable),
    FAKE("KestuEngine.Texture::get_wrapMode", Texture_get_wrapMode),
    FAKE("KestuEngine.Texture::get_texelSize_Injected", Texture_get_texelSize_Injected),
    FAKE("KestuEngine.Texture2D::get_format", Texture2D_get_format),
    FAKE("KestuEngine.Texture2D::get_whiteTexture", Texture2D_get_whiteTexture),
    FAKE("KestuEngine.Texture2D::SetPixelImpl_Injected", Texture2D_SetPixelImpl_Injected),
    FAKE("KestuEngine.Texture2D::GetPixelBilinearImpl_Injected", Texture2D_GetPixelBilinearImpl_Injected),
    FAKE("KestuEngine.Texture2D::ApplyImpl", Texture2D_ApplyImpl),
    FAKE("KestuEngine.Texture2D::ReadPixelsImpl_Injected", Texture2D_ReadPixelsImpl_Injected),
    FAKE("KestuEngine.Texture2D::GetRawTextureData", Texture2D_GetRawTextureData),
    FAKE("KestuEngine.RenderTexture::Internal_Create", RenderTexture_Internal_Create),
    FAKE("KestuEngine.RenderTexture::get_width", RenderTexture_get_width),
    FAKE("KestuEngine.RenderTexture::get_height", RenderTexture_get_height),
    FAKE("KestuEngine.RenderTexture::set_width", RenderTexture_set_width),
    FAKE("KestuEngine.RenderTexture::set_height", RenderTexture_set_height),
    FAKE("KestuEngine.RenderTexture::set_depth", RenderTexture_set_depth),
    FAKE("KestuEngine.RenderTexture::set_format", RenderTexture_set_format),
    FAKE("KestuEngine.RenderTexture::SetSRGBReadWrite", RenderTexture_SetSRGBReadWrite),
    FAKE("KestuEngine.RenderTexture::SetRenderTextureDescriptor_Injected", RenderTexture_SetRenderTextureDescriptor_Injected),
    FAKE("KestuEngine.RenderTexture::GetDescriptor_Injected", RenderTexture_GetDescriptor_Injected),
    FAKE("KestuTest.Graphics::SetFormatUsages", Graphics_SetFormatUsages),
    FAKE("KestuTest.Graphics::SetReadable", Graphics_SetReadable),
    FAKE("KestuTest.Graphics::RenderTextureFields", Graphics_RenderTextureFields),
};
ManagedFakeFamily s_TextureFakes("textures", kTextureFakes);
}
