// Native plugins and the Metal device: the interface table registered under both of its
// identifiers, the custom texture-update protocol, and the debug labels of textures, buffers
// and GPU programs.
#include "Runtime/GfxDevice/metal/PluginInterfaceMetal.h"
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
void* PluginMetalBundle()
{
    return GetMetalBundle();
}

void* PluginMetalDevice()
{
    return GetMetalProcessState().device;
}

void* PluginCurrentCommandBuffer()
{
    return GetMetalCurrentCommandBuffer();
}

void* PluginCurrentCommandEncoder()
{
    GfxDeviceMetalBase* device = GetGfxDeviceMetal();
    return device != nullptr ? device->GetEncoderState().GetRenderEncoder() : nullptr;
}

void PluginEndCurrentCommandEncoder()
{
    if (GfxDeviceMetalBase* device = GetGfxDeviceMetal())
        device->EndRenderPass(false);
}

// A copy (owned by the autorelease pool when one is active, else by the caller) of the open
// pass's descriptor, attachment by attachment.
void* PluginCurrentRenderPassDescriptor()
{
    GfxDeviceMetalBase* device = GetGfxDeviceMetal();
    void* pass = device != nullptr ? device->GetEncoderState().GetPassDescriptor() : nullptr;
    if (pass == nullptr)
        return nullptr;
    void* copy = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPassDescriptor));
    for (int32_t index = 0; copy != nullptr && index <= ApiMetal::kStencilAttachment; ++index)
    {
        ApiMetal::PassAttachment attachment;
        if (ApiMetal::GetPassAttachment(pass, index, attachment))
            ApiMetal::SetPassAttachment(copy, index, attachment);
    }
    return copy;
}

RenderSurfaceBase* PluginRenderSurfaceFromHandle(void* surface)
{
    return GetRealRenderSurface(static_cast<RenderSurfaceBase*>(surface));
}

RenderSurfaceMetal* PluginSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(GetRealRenderSurface(surface));
}

void* PluginTextureFromRenderSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = PluginSurface(surface);
    if (metal == nullptr)
        return nullptr;
    if (metal->colorSurface)
        AcquireDrawableForSurfaceMetal(metal);
    return metal->texture;
}

void* PluginResolvedTextureFromRenderSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = PluginSurface(surface);
    if (metal == nullptr || !metal->colorSurface)
        return nullptr;
    AcquireDrawableForSurfaceMetal(metal);
    return metal->resolveTexture;
}

void* PluginStencilTextureFromRenderSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = PluginSurface(surface);
    return metal != nullptr && !metal->colorSurface ? metal->stencilTexture : nullptr;
}

MetalPluginInterface MakeMetalPluginInterface()
{
    return MetalPluginInterface{&PluginMetalBundle,
                                &PluginMetalDevice,
                                &PluginCurrentCommandBuffer,
                                &PluginCurrentCommandEncoder,
                                &PluginEndCurrentCommandEncoder,
                                &PluginCurrentRenderPassDescriptor,
                                &PluginRenderSurfaceFromHandle,
                                &PluginTextureFromRenderSurface,
                                &PluginResolvedTextureFromRenderSurface,
                                &PluginStencilTextureFromRenderSurface};
}

MetalPluginInterface s_MetalPluginInterfaces[2];

void FillMetalPluginInterface(void*)
{
    const PluginInterfaceGUID guids[2] = {{kMetalPluginInterfaceGUIDHigh, kMetalPluginInterfaceGUIDLow},
                                          {kMetalPluginInterfaceV2GUIDHigh, kMetalPluginInterfaceV2GUIDLow}};
    for (int32_t i = 0; i < 2; ++i)
    {
        s_MetalPluginInterfaces[i] = MakeMetalPluginInterface();
        GetPluginInterfaceRegistry().RegisterInterface(&guids[i], &s_MetalPluginInterfaces[i]);
    }
}

InitCleanupCallback s_MetalPluginInterfaceNode(&FillMetalPluginInterface, nullptr, 0);

// "%s%s": the name, with " MSAA" for a multisampled texture.
std::string MetalTextureLabel(const char* name, uint32_t samples)
{
    return std::string(name) + (samples > 1 ? " MSAA" : "");
}
} // namespace

void GfxDeviceMetalBase::SetTextureName(TextureID texture, const char* name)
{
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture);
    if (entry == nullptr || name == nullptr)
        return;
    ApiMetal::TextureInfo info;
    if (ApiMetal::GetTextureInfo(entry->texture, info))
        ApiMetal::SetLabel(entry->texture, MetalTextureLabel(name, info.sampleCount).c_str());
    if (entry->secondary != nullptr)
    {
        const char* label = ApiMetal::GetTextureLabel(entry->texture);
        ApiMetal::SetLabel(entry->secondary, (std::string(label != nullptr ? label : "") + " resolved").c_str());
    }
}

void GfxDeviceMetalBase::SetGpuProgramName(GpuProgram* program, const char* name)
{
    GpuProgramMetal* metal = dynamic_cast<GpuProgramMetal*>(program);
    if (metal == nullptr || name == nullptr || (metal->GetStage() != 1 && metal->GetStage() != 2))
        return;
    metal->SetName(name);
    if (metal->HasSource() && GetGraphicsCaps().metal.hasFunctionLabel)
        ApiMetal::SetLabel(metal->GetFunction(kMetalNoRemapKey), name);
}

void GfxDeviceMetal::IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback callback, TextureID, const void* parameters)
{
    if (callback == nullptr || parameters == nullptr)
        return;
    // The engine's byte in front chooses the form; the plugin sees the record from the data
    // pointer on (8 bytes in), 32 bytes of the first form or 36 of the second.
    uint8_t block[8 + 36] = {};
    const bool second = *static_cast<const uint8_t*>(parameters) != 0;
    std::memcpy(block, parameters, second ? sizeof(block) : 8 + 32);
    uint8_t* record = block + 8;
    uint64_t id = 0;
    if (second)
        std::memcpy(&id, record + 8, 8);
    else
    {
        uint32_t id32 = 0;
        std::memcpy(&id32, record + 12, 4);
        id = id32;
    }
    const TextureIdEntryMetal* entry = GetTextureIdEntryMetal(TextureID(id > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(id)));
    ApiMetal::TextureInfo info;
    if (entry == nullptr || !ApiMetal::GetTextureInfo(entry->texture, info))
        return;
    const TextureFormat format = TextureFormat(GetTextureFormatFromPixelFormatMetal(info.pixelFormat));
    const uint32_t fields[4] = {uint32_t(format), info.width, info.height, uint32_t(GetRowBytesFromWidthAndFormat(1, format))};
    std::memcpy(record + (second ? 20 : 16), fields, sizeof(fields));
    void* const none = nullptr;
    std::memcpy(record, &none, sizeof(none));
    callback(second ? 9 : 7, record);
    void* pixels = nullptr;
    std::memcpy(&pixels, record, sizeof(pixels));
    uint32_t width = 0, height = 0;
    std::memcpy(&width, record + (second ? 24 : 20), 4);
    std::memcpy(&height, record + (second ? 28 : 24), 4);
    if (pixels != nullptr)
    {
        // The plugin filled rows of the reported pixel size: a texture whose own pixels are larger
        // would read past them, and a size past the texture's would write outside it.
        if (GetPixelFormatBytesPerPixelMetal(info.pixelFormat) != fields[3] || width == 0 || height == 0 || width > info.width || height > info.height)
            ErrorStringMsg("Metal: a custom texture update of %ux%u pixels cannot be written into texture %u", width, height, unsigned(id));
        else
        {
            const uint64_t bytes = uint64_t(width) * height * fields[3];
            UploadTextureSubData2D(TextureID(uint32_t(id)), static_cast<const uint8_t*>(pixels), int32_t(bytes), 0, 0, 0, int32_t(width), int32_t(height),
                                   GetGraphicsFormat(format, false), 0);
        }
    }
    callback(second ? 10 : 8, record);
}
