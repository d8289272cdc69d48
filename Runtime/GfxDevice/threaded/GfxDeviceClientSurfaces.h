// The client side of render surfaces, render targets, render passes and proxy surfaces. Included
// by GfxDeviceClient.cpp alone, ahead of the operation bodies.
//
// The client hands out its own surface records (GfxClientRenderSurface) at once and answers the
// active-target queries from its own mirror of the last SetRenderTargets. Every command carries
// client records; whoever calls the real device replaces each by its real surface.
#pragma once
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"

namespace
{
GfxClientRenderSurface* GfxClientRecordOf(const RenderSurfaceHandle& handle)
{
    return AsGfxClientSurface(handle.object);
}

void SetGfxClientUsage(RenderSurfaceBase* surface, uint32_t usage)
{
    if (GfxClientRenderSurface* record = AsGfxClientSurface(surface))
        record->usage = usage;
}

// A surface no longer bound after being used is marked as left.
void MarkGfxClientSurfaceLeft(RenderSurfaceBase* surface)
{
    GfxClientRenderSurface* record = AsGfxClientSurface(surface);
    if (record != nullptr && record->usage != GfxClientRenderSurface::kUsageUntouched)
        record->usage = GfxClientRenderSurface::kUsageLeft;
}

// One surface argument and its trailing values, recorded or passed to the real device.
template<auto Operation, bool Publish>
struct GfxClientSurfaceCommand
{
    template<typename... Args>
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxCommand command, const Args&... arguments)
    {
        if (!client.IsRecording())
            return (real.*Operation)(GfxClientRealArgument(arguments)...);
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxDefaultCommand<Operation>(stream, command, arguments...);
        if constexpr (Publish)
            PublishGfxStream(stream);
    }
};

// Platform creation of a client record (colour or depth).
template<bool Color, typename Format>
bool CreateGfxClientSurfacePlatform(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface, Format format)
{
    GfxClientRenderSurface* record = AsGfxClientSurface(surface);
    if (record == nullptr)
    {
        GfxClientOwnershipScope ownership(client);
        return Color ? real.CreateColorRenderSurfacePlatform(surface, GraphicsFormat(format)) : real.CreateDepthRenderSurfacePlatform(surface, int32_t(format));
    }
    // A texture id the real device assigns goes into the record itself.
    real.AssignTextureIDToRenderSurface(record);
    if (client.IsRecording())
    {
        MakeGfxClientRecordingOneShot(client);
        const GfxCreateSurfacePayload payload = {uint32_t(format), 0, static_cast<RenderSurfaceBase*>(record)};
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, Color ? GfxCommand::CreateColorRenderSurfacePlatform : GfxCommand::CreateDepthRenderSurfacePlatform);
        WriteGfxItem(stream, payload);
        PublishGfxStream(stream);
        return true;
    }
    RenderSurfaceBase* realSurface = record->GetReal();
    if (realSurface == nullptr)
        return false;
    CopyGfxClientSurfaceToReal(*record, *realSurface);
    return Color ? real.CreateColorRenderSurfacePlatform(realSurface, GraphicsFormat(format)) : real.CreateDepthRenderSurfacePlatform(realSurface, int32_t(format));
}

// The render pass description in the stream: sub-passes with their index lists and flag, the
// attachment records in one block, the depth attachment's index.
bool WriteGfxRenderPass(GfxDeviceClient& client, const RenderPassSetup& pass)
{
    for (const RenderSubPass& subPass : pass.subPasses)
    {
        if (subPass.inputAttachments.size() > size_t(kGfxMaxStreamArrayEntries) || subPass.colorAttachments.size() > size_t(kGfxMaxStreamArrayEntries))
        {
            ErrorStringMsg("BeginRenderPass: a subpass names more than the %d attachments the render thread takes", kGfxMaxStreamArrayEntries);
            return false;
        }
    }
    if (pass.attachments.size() * sizeof(RenderPassAttachment) > 0xFFFFFFFFu)
    {
        ErrorString("BeginRenderPass: too many attachments for the render thread");
        return false;
    }
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::BeginRenderPass);
    WriteGfxItem(stream, uint64_t(pass.subPasses.size()));
    for (const RenderSubPass& subPass : pass.subPasses)
    {
        WriteGfxItem(stream, uint64_t(subPass.inputAttachments.size()));
        WriteGfxArray(stream, subPass.inputAttachments.data(), int32_t(subPass.inputAttachments.size()));
        WriteGfxItem(stream, uint64_t(subPass.colorAttachments.size()));
        WriteGfxArray(stream, subPass.colorAttachments.data(), int32_t(subPass.colorAttachments.size()));
        WriteGfxItem(stream, uint8_t(subPass.readOnlyDepth ? 1 : 0));
    }
    WriteGfxItem(stream, uint64_t(pass.attachments.size()));
    if (!pass.attachments.empty())
        client.WriteBufferData(pass.attachments.data(), uint32_t(pass.attachments.size() * sizeof(RenderPassAttachment)), false);
    WriteGfxItem(stream, pass.depthAttachment);
    return true;
}
}

// ---------------------------------------------------------------------------------------------
// Client surface records

template<>
struct GfxClientForward<&GfxDevice::GetRenderSurfaceStructSize>
{
    static size_t Call(GfxDeviceClient&, GfxDevice&, bool) { return sizeof(GfxClientRenderSurface); }
};

// Creation and destruction are the base operations on the client: they reach the real device
// through the client's allocation, platform creation, destruction and deallocation below.
template<>
struct GfxClientForward<&GfxDevice::CreateRenderColorSurface>
{
    template<typename... Args>
    static RenderSurfaceHandle Call(GfxDeviceClient& client, GfxDevice&, const Args&... arguments) { return client.GfxDevice::CreateRenderColorSurface(arguments...); }
};

template<>
struct GfxClientForward<&GfxDevice::CreateRenderDepthSurface>
{
    template<typename... Args>
    static RenderSurfaceHandle Call(GfxDeviceClient& client, GfxDevice&, const Args&... arguments) { return client.GfxDevice::CreateRenderDepthSurface(arguments...); }
};

template<>
struct GfxClientForward<&GfxDevice::DestroyRenderSurface>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, RenderSurfaceHandle& surface) { client.GfxDevice::DestroyRenderSurface(surface); }
};

template<>
struct GfxClientForward<&GfxDevice::AllocRenderSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient& client, GfxDevice& real, bool colorSurface)
    {
        GfxClientRenderSurface* record = NewGfxClientSurface(MemLabelIdentifier::GfxThread, colorSurface);
        if (record == nullptr)
            return nullptr;
        if (!client.IsRecording())
        {
            record->realSurface.store(real.AllocRenderSurface(colorSurface), std::memory_order_release);
            return record;
        }
        MakeGfxClientRecordingOneShot(client);
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, GfxCommand::AllocRenderSurface);
        WriteGfxItem(stream, static_cast<RenderSurfaceBase*>(record));
        WriteGfxItem(stream, colorSurface);
        PublishGfxStream(stream);
        return record;
    }
};

template<>
struct GfxClientForward<&GfxDevice::DeallocRenderSurface>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface)
    {
        if (surface == nullptr)
            return;
        client.ForgetRenderSurface(surface);
        for (RenderSurfaceBase*& active : client.m_ActiveColorSurfaces)
            if (active == surface)
                active = nullptr;
        if (client.m_ActiveDepthSurface == surface)
            client.m_ActiveDepthSurface = nullptr;
        GfxClientRenderSurface* record = AsGfxClientSurface(surface);
        if (record == nullptr)
        {
            GfxClientOwnershipScope ownership(client);
            return real.DeallocRenderSurface(surface);
        }
        if (!client.IsRecording())
        {
            real.DeallocRenderSurface(record->GetReal());
            DeleteGfxClientSurface(MemLabelIdentifier::GfxThread, record);
            return;
        }
        MakeGfxClientRecordingOneShot(client);
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, GfxCommand::DeallocRenderSurface);
        WriteGfxItem(stream, surface);
        PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::CreateColorRenderSurfacePlatform>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface, GraphicsFormat format)
    {
        return CreateGfxClientSurfacePlatform<true>(client, real, surface, format);
    }
};

template<>
struct GfxClientForward<&GfxDevice::CreateDepthRenderSurfacePlatform>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface, int32_t depthFormat)
    {
        return CreateGfxClientSurfacePlatform<false>(client, real, surface, depthFormat);
    }
};

#define GFX_CLIENT_SURFACE_COMMAND(name, publish)                                                  \
    template<>                                                                                    \
    struct GfxClientForward<&GfxDevice::name>                                                     \
    {                                                                                             \
        template<typename... Args>                                                                \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)      \
        {                                                                                         \
            GfxClientSurfaceCommand<&GfxDevice::name, publish>::Call(client, real, GfxCommand::name, arguments...); \
        }                                                                                         \
    };
GFX_CLIENT_SURFACE_COMMAND(SetColorSurfaceOption, false)
GFX_CLIENT_SURFACE_COMMAND(SetDepthSurfaceOption, false)
GFX_CLIENT_SURFACE_COMMAND(ReconfigureColorSurface, false)
GFX_CLIENT_SURFACE_COMMAND(ReconfigureDepthSurface, false)
GFX_CLIENT_SURFACE_COMMAND(SetRenderSurfaceDynamicScale, false)
GFX_CLIENT_SURFACE_COMMAND(SetRenderSurfaceFlags, false)
GFX_CLIENT_SURFACE_COMMAND(ResolveColorSurface, true)
GFX_CLIENT_SURFACE_COMMAND(ResolveDepthIntoTexture, true)
GFX_CLIENT_SURFACE_COMMAND(GenerateMips, true)
#undef GFX_CLIENT_SURFACE_COMMAND

template<>
struct GfxClientForward<&GfxDevice::DestroyRenderSurfacePlatform>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface)
    {
        if (client.IsRecording())
            MakeGfxClientRecordingOneShot(client);
        GfxClientSurfaceCommand<&GfxDevice::DestroyRenderSurfacePlatform, true>::Call(client, real, GfxCommand::DestroyRenderSurfacePlatform, surface);
    }
};

template<>
struct GfxClientForward<&GfxDevice::RegisterRenderSurfaceTexture>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface, TextureID previous)
    {
        if (client.IsRecording())
        {
            WriteGfxDefaultCommand<&GfxDevice::RegisterRenderSurfaceTexture>(*client.GetCurrentStream(), GfxCommand::RegisterRenderSurfaceTexture, surface, previous);
            return;
        }
        GfxClientRenderSurface* record = AsGfxClientSurface(surface);
        RenderSurfaceBase* realSurface = GetRealRenderSurface(surface);
        if (record != nullptr && realSurface != nullptr)
            CopyGfxClientSurfaceToReal(*record, *realSurface);
        real.RegisterRenderSurfaceTexture(realSurface, previous);
    }
};

template<>
struct GfxClientForward<&GfxDevice::AliasRenderSurfacePlatform>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* destination, RenderSurfaceBase* source)
    {
        if (GfxClientRenderSurface* target = AsGfxClientSurface(destination); target != nullptr && source != nullptr && target != source)
        {
            // The render thread may still be copying the fields of a target whose creation it
            // has not reached: only records it allocated, or that were never described, alias.
            AssertMsg(!client.IsRecording() || target->GetReal() != nullptr || (target->textureID == 0 && target->width == 0 && target->height == 0),
                      "AliasRenderSurfacePlatform: the target's creation has not reached the render thread yet");
            CopyIntoGfxClientSurface(*target, *source);
            if (const GfxClientRenderSurface* from = AsGfxClientSurface(source))
            {
                target->value = from->value;
                target->usage = from->usage;
            }
        }
        if (client.IsRecording())
            MakeGfxClientRecordingOneShot(client);
        GfxClientSurfaceCommand<&GfxDevice::AliasRenderSurfacePlatform, true>::Call(client, real, GfxCommand::AliasRenderSurfacePlatform, destination, source);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DiscardContents>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceHandle& surface)
    {
        if (surface.object == nullptr)
            return;
        if (GfxClientRenderSurface* record = GfxClientRecordOf(surface))
        {
            record->usage = GfxClientRenderSurface::kUsageUntouched;
            record->loadAction = kRenderBufferLoadDontCare;
        }
        if (!client.IsRecording())
        {
            RenderSurfaceHandle handle;
            handle.object = GetRealRenderSurface(surface.object);
            return real.DiscardContents(handle);
        }
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, GfxCommand::DiscardContents);
        WriteGfxItem(stream, surface.object);
        PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::MarkActiveSurfacesNotCleared>
{
    static void Call(GfxDeviceClient& client, GfxDevice&)
    {
        for (RenderSurfaceBase* surface : client.m_ActiveColorSurfaces)
            SetGfxClientUsage(surface, GfxClientRenderSurface::kUsageUntouched);
        SetGfxClientUsage(client.m_ActiveDepthSurface, GfxClientRenderSurface::kUsageUntouched);
    }
};

template<>
struct GfxClientForward<&GfxDevice::MarkSurfaceNotCleared>
{
    static void Call(GfxDeviceClient&, GfxDevice&, RenderSurfaceHandle surface) { SetGfxClientUsage(surface.object, GfxClientRenderSurface::kUsageUntouched); }
};

// The texture code asks the real device, which reads only the capabilities.
template<>
struct GfxClientForward<&GfxDevice::IsRenderTextureSizeSupported>
{
    static bool Call(GfxDeviceClient&, GfxDevice& real, int32_t width, int32_t height) { return real.IsRenderTextureSizeSupported(width, height); }
};

// ---------------------------------------------------------------------------------------------
// Active targets, answered from the client's mirror or its render pass

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderTargetCount>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&)
    {
        if (client.m_CurrentSubPass < 0)
            return client.m_ActiveColorCount;
        const size_t current = size_t(client.m_CurrentSubPass);
        return current < client.m_RenderPass.subPasses.size() ? int32_t(client.m_RenderPass.subPasses[current].colorAttachments.size()) : 0;
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderColorSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient& client, GfxDevice&, int32_t index)
    {
        if (client.m_CurrentSubPass < 0)
            return index >= 0 && index < RenderTargetSetup::kMaxColorAttachments ? client.m_ActiveColorSurfaces[index] : nullptr;
        if (index < 0 || index >= client.GetActiveRenderTargetCount())
            return nullptr;
        const RenderPassSetup& pass = client.m_RenderPass;
        const int32_t attachment = pass.subPasses[size_t(client.m_CurrentSubPass)].colorAttachments[size_t(index)];
        return attachment >= 0 && size_t(attachment) < pass.attachments.size() ? pass.attachments[size_t(attachment)].surface : nullptr;
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderDepthSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient& client, GfxDevice&)
    {
        if (client.m_CurrentSubPass < 0)
            return client.m_ActiveDepthSurface;
        const RenderPassSetup& pass = client.m_RenderPass;
        return pass.depthAttachment >= 0 && size_t(pass.depthAttachment) < pass.attachments.size() ? pass.attachments[size_t(pass.depthAttachment)].surface : nullptr;
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderSurfaces>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&, RenderSurfaceBase** colors, RenderSurfaceBase** depth) { return client.GfxDevice::GetActiveRenderSurfaces(colors, depth); }
};

namespace
{
// The size of active colour surface 0 of the mirror, also inside a pass; a record without its
// own size takes its real surface's; a dynamically scaled one is scaled and rounded up.
template<bool Width>
int32_t GfxClientActiveTargetSize(GfxDeviceClient& client)
{
    RenderSurfaceBase* surface = client.GetActiveColorSurfaceMirror(0);
    if (surface == nullptr)
        return 0;
    int32_t size = Width ? surface->width : surface->height;
    if (size == 0)
    {
        const RenderSurfaceBase* realSurface = GetRealRenderSurface(surface);
        size = realSurface == nullptr ? 0 : Width ? realSurface->width : realSurface->height;
    }
    if ((LoadRenderSurfaceFlags(*surface) & RenderSurfaceBase::kDynamicallyScalable) != 0)
    {
        const ScalableBufferManager& scaling = GetScalableBufferManager();
        size = int32_t(std::ceil(float(size) * (Width ? scaling.GetWidthScaleFactor() : scaling.GetHeightScaleFactor())));
    }
    return size;
}
}

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderTargetWidth>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&) { return GfxClientActiveTargetSize<true>(client); }
};

template<>
struct GfxClientForward<&GfxDevice::GetActiveRenderTargetHeight>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&) { return GfxClientActiveTargetSize<false>(client); }
};

template<>
struct GfxClientForward<&GfxDevice::IsActiveRenderTargetBackBuffer>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&)
    {
        const RenderSurfaceBase* surface = client.m_ActiveColorSurfaces[0];
        return surface != nullptr && surface->backBuffer;
    }
};

// The back buffer stays the real device's (the shell also sets it on the real device directly):
// the client's copy follows what the real device chose.
template<>
struct GfxClientForward<&GfxDevice::SetBackBufferColorDepthSurface>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        GfxClientOwnershipScope ownership(client);
        real.SetBackBufferColorDepthSurface(GetRealRenderSurface(color), GetRealRenderSurface(depth));
        client.m_BackBufferColorSurface = real.GetBackBufferColorSurface(0);
        client.m_BackBufferDepthSurface = real.GetBackBufferDepthSurface();
    }
};

// ---------------------------------------------------------------------------------------------
// Render targets and passes

template<>
struct GfxClientForward<static_cast<void (GfxDevice::*)(const RenderTargetSetup&)>(&GfxDevice::SetRenderTargets)>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const RenderTargetSetup& setup)
    {
        const int32_t count = std::clamp(setup.colorCount, 0, RenderTargetSetup::kMaxColorAttachments);
        if (client.m_Stats.gathering != 0)
        {
            for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
                if (i >= count || setup.color[i] != client.m_ActiveColorSurfaces[i])
                    MarkGfxClientSurfaceLeft(client.m_ActiveColorSurfaces[i]);
            if (setup.depth != client.m_ActiveDepthSurface)
                MarkGfxClientSurfaceLeft(client.m_ActiveDepthSurface);
        }
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
            client.m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
        client.m_ActiveDepthSurface = setup.depth;
        client.m_ActiveColorCount = count;
        const RenderSurfaceBase* color = client.m_ActiveColorSurfaces[0];
        const RenderSurfaceBase* depth = client.m_ActiveDepthSurface;
        if (color != nullptr && !color->backBuffer && depth != nullptr && (color->width != depth->width || color->height != depth->height))
            ErrorString("Dimensions of color surface does not match dimensions of depth surface");
        if (!client.IsRecording())
        {
            real.SetRenderTargetsCommon(TranslateGfxClientTargets(real, setup));
            return;
        }
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, GfxCommand::SetRenderTargets);
        WriteGfxItem(stream, setup);
        PublishGfxStream(stream);
    }
};

// Without native render passes the base emulation runs on the client: its render-target
// changes and clears are recorded as ordinary commands.
template<>
struct GfxClientForward<&GfxDevice::BeginRenderPass>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const RenderPassSetup* setup)
    {
        if (!GetGraphicsCaps().hasNativeRenderPasses)
            return client.GfxDevice::BeginRenderPass(setup);
        const RenderPassSetup& pass = setup != nullptr ? *setup : client.m_RenderPass;
        if (!client.IsRecording())
        {
            RenderPassSetup translated;
            translated.subPasses = pass.subPasses;
            translated.attachments = pass.attachments;
            translated.depthAttachment = pass.depthAttachment;
            for (RenderPassAttachment& attachment : translated.attachments)
                attachment.surface = TranslateGfxClientSurface(attachment.surface);
            real.BeginRenderPassCommon(translated);
            return;
        }
        if (WriteGfxRenderPass(client, pass))
            PublishGfxStream(*client.GetCurrentStream());
    }
};

template<>
struct GfxClientForward<&GfxDevice::NextSubPass>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!GetGraphicsCaps().hasNativeRenderPasses)
            return client.GfxDevice::NextSubPass();
        if (!client.IsRecording())
            return real.NextSubPassCommon();
        WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::NextSubPass);
        PublishGfxStream(*client.GetCurrentStream());
    }
};

template<>
struct GfxClientForward<&GfxDevice::EndRenderPass>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!GetGraphicsCaps().hasNativeRenderPasses)
            return client.GfxDevice::EndRenderPass();
        if (!client.IsRecording())
            return real.EndRenderPassCommon();
        WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::EndRenderPass);
        PublishGfxStream(*client.GetCurrentStream());
    }
};

// Only the usage marks; nothing reaches the real device.
template<>
struct GfxClientForward<&GfxDevice::BeforeDrawCall>
{
    static void Call(GfxDeviceClient& client, GfxDevice&)
    {
        if (client.m_Stats.gathering == 0)
            return;
        for (RenderSurfaceBase* surface : client.m_ActiveColorSurfaces)
            SetGfxClientUsage(surface, GfxClientRenderSurface::kUsageDrawn);
        SetGfxClientUsage(client.m_ActiveDepthSurface, GfxClientRenderSurface::kUsageDrawn);
    }
};

// ---------------------------------------------------------------------------------------------
// Proxy surfaces: client records around a real device's surface; they send no command

template<>
struct GfxClientForward<&GfxDevice::CreateProxyRenderSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient&, GfxDevice&) { return NewGfxClientSurface(MemLabelIdentifier::GfxDevice, true); }
};

template<>
struct GfxClientForward<&GfxDevice::AssignProxyRenderSurface>
{
    static void Call(GfxDeviceClient&, GfxDevice&, RenderSurfaceBase** target, RenderSurfaceBase* value)
    {
        GfxClientRenderSurface* proxy = target != nullptr ? AsGfxClientSurface(*target) : nullptr;
        if (proxy == nullptr)
            return;
        RenderSurfaceBase* realSurface = GetRealRenderSurface(value);
        if (realSurface != nullptr)
            CopyIntoGfxClientSurface(*proxy, *realSurface);
        proxy->realSurface.store(realSurface, std::memory_order_release);
        proxy->usage = GfxClientRenderSurface::kUsageUntouched;
    }
};

template<>
struct GfxClientForward<&GfxDevice::ReleaseProxyRenderSurface>
{
    static void Call(GfxDeviceClient&, GfxDevice&, RenderSurfaceBase** surface)
    {
        if (surface == nullptr)
            return;
        DeleteGfxClientSurface(MemLabelIdentifier::GfxDevice, AsGfxClientSurface(*surface));
        *surface = nullptr;
    }
};
