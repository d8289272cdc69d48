// The render-thread side of render surfaces, render targets and render passes: every record the
// client sent is replaced by its real surface before the real device sees it.
#include <tuple>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"

namespace
{
template<typename Operation>
struct GfxSurfaceOperation;

// The default payload, each surface argument translated.
template<typename... Arguments>
struct GfxSurfaceOperation<void (GfxDevice::*)(Arguments...)>
{
    template<auto Operation>
    static void Run(GfxDevice& real, ThreadedStreamBuffer& stream)
    {
        std::tuple<std::decay_t<Arguments>...> payload{ReadGfxItem<std::decay_t<Arguments>>(stream)...};
        std::apply([&real](auto&... values) { (real.*Operation)(GfxClientRealArgument(values)...); }, payload);
    }
};

template<auto Operation>
void RunGfxSurfaceDefault(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    GfxSurfaceOperation<decltype(Operation)>::template Run<Operation>(real, stream);
}

// Platform creation: the record's fields go into its real surface first; a failure marks both.
template<bool Color>
void RunGfxCreateSurfacePlatform(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const GfxCreateSurfacePayload payload = ReadGfxItem<GfxCreateSurfacePayload>(stream);
    GfxClientRenderSurface* record = AsGfxClientSurface(payload.record);
    if (record == nullptr)
        return;
    RenderSurfaceBase* realSurface = record->GetReal();
    bool created = false;
    if (realSurface != nullptr)
    {
        CopyGfxClientSurfaceToReal(*record, *realSurface);
        created = Color ? real.CreateColorRenderSurfacePlatform(realSurface, GraphicsFormat(payload.flags)) : real.CreateDepthRenderSurfacePlatform(realSurface, int32_t(payload.flags));
    }
    if (created)
        return;
    if (realSurface != nullptr)
        OrRenderSurfaceFlags(*realSurface, RenderSurfaceBase::kDisplaySurface);
    OrRenderSurfaceFlags(*record, RenderSurfaceBase::kDisplaySurface);
}

// The pass as the client laid it out, rebuilt in temporary arrays with real surfaces.
void RunGfxBeginRenderPass(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    RenderPassSetup pass;
    const uint64_t subPassCount = ReadGfxItem<uint64_t>(stream);
    pass.subPasses.resize_initialized(size_t(subPassCount));
    for (RenderSubPass& subPass : pass.subPasses)
    {
        const int32_t inputCount = int32_t(ReadGfxItem<uint64_t>(stream));
        if (const int32_t* inputs = ReadGfxArray<int32_t>(stream, inputCount))
            subPass.inputAttachments.assign(inputs, inputs + inputCount);
        const int32_t colorCount = int32_t(ReadGfxItem<uint64_t>(stream));
        if (const int32_t* colors = ReadGfxArray<int32_t>(stream, colorCount))
            subPass.colorAttachments.assign(colors, colors + colorCount);
        subPass.readOnlyDepth = ReadGfxItem<uint8_t>(stream) != 0;
    }
    const uint64_t attachmentCount = ReadGfxItem<uint64_t>(stream);
    if (attachmentCount != 0)
    {
        const uint32_t size = uint32_t(attachmentCount * sizeof(RenderPassAttachment));
        const void* block = worker.ReadBufferData(stream, size, false);
        pass.attachments.resize_uninitialized(size_t(attachmentCount));
        if (block != nullptr)
            std::memcpy(static_cast<void*>(pass.attachments.data()), block, size);
        worker.ReleaseBufferData(stream);
    }
    pass.depthAttachment = ReadGfxItem<int32_t>(stream);
    for (RenderPassAttachment& attachment : pass.attachments)
        attachment.surface = TranslateGfxClientSurface(attachment.surface);
    real.BeginRenderPassCommon(pass);
    PublishGfxStreamReadPosition(stream);
}
}

bool RunGfxSurfaceCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream)
{
    switch (GfxCommand(id))
    {
        case GfxCommand::AllocRenderSurface:
        {
            RenderSurfaceBase* surface = ReadGfxItem<RenderSurfaceBase*>(stream);
            const bool colorSurface = ReadGfxItem<bool>(stream);
            // The client writes this command only for a record it has just made, so the flag is
            // not read: the main thread may already be copying fields into the record (an alias).
            if (surface != nullptr)
                static_cast<GfxClientRenderSurface*>(surface)->realSurface.store(real.AllocRenderSurface(colorSurface), std::memory_order_release);
            return true;
        }
        case GfxCommand::DeallocRenderSurface:
        {
            RenderSurfaceBase* surface = ReadGfxItem<RenderSurfaceBase*>(stream);
            if (GfxClientRenderSurface* record = AsGfxClientSurface(surface))
            {
                real.DeallocRenderSurface(record->GetReal());
                DeleteGfxClientSurface(MemLabelIdentifier::GfxThread, record);
            }
            return true;
        }
        case GfxCommand::CreateColorRenderSurfacePlatform:
            RunGfxCreateSurfacePlatform<true>(real, stream);
            return true;
        case GfxCommand::CreateDepthRenderSurfacePlatform:
            RunGfxCreateSurfacePlatform<false>(real, stream);
            return true;
        case GfxCommand::SetColorSurfaceOption:
            RunGfxSurfaceDefault<&GfxDevice::SetColorSurfaceOption>(real, stream);
            return true;
        case GfxCommand::SetDepthSurfaceOption:
            RunGfxSurfaceDefault<&GfxDevice::SetDepthSurfaceOption>(real, stream);
            return true;
        case GfxCommand::ReconfigureColorSurface:
            RunGfxSurfaceDefault<&GfxDevice::ReconfigureColorSurface>(real, stream);
            return true;
        case GfxCommand::ReconfigureDepthSurface:
            RunGfxSurfaceDefault<&GfxDevice::ReconfigureDepthSurface>(real, stream);
            return true;
        case GfxCommand::SetRenderSurfaceDynamicScale:
            RunGfxSurfaceDefault<&GfxDevice::SetRenderSurfaceDynamicScale>(real, stream);
            return true;
        case GfxCommand::SetRenderSurfaceFlags:
            RunGfxSurfaceDefault<&GfxDevice::SetRenderSurfaceFlags>(real, stream);
            return true;
        case GfxCommand::DestroyRenderSurfacePlatform:
            RunGfxSurfaceDefault<&GfxDevice::DestroyRenderSurfacePlatform>(real, stream);
            return true;
        case GfxCommand::ResolveColorSurface:
            RunGfxSurfaceDefault<&GfxDevice::ResolveColorSurface>(real, stream);
            return true;
        case GfxCommand::ResolveDepthIntoTexture:
            RunGfxSurfaceDefault<&GfxDevice::ResolveDepthIntoTexture>(real, stream);
            return true;
        case GfxCommand::GenerateMips:
            RunGfxSurfaceDefault<&GfxDevice::GenerateMips>(real, stream);
            return true;
        case GfxCommand::AliasRenderSurfacePlatform:
            RunGfxSurfaceDefault<&GfxDevice::AliasRenderSurfacePlatform>(real, stream);
            return true;
        case GfxCommand::RegisterRenderSurfaceTexture:
        {
            RenderSurfaceBase* surface = ReadGfxItem<RenderSurfaceBase*>(stream);
            const TextureID previous = ReadGfxItem<TextureID>(stream);
            RenderSurfaceBase* realSurface = GetRealRenderSurface(surface);
            if (GfxClientRenderSurface* record = AsGfxClientSurface(surface); record != nullptr && realSurface != nullptr)
                CopyGfxClientSurfaceToReal(*record, *realSurface);
            real.RegisterRenderSurfaceTexture(realSurface, previous);
            return true;
        }
        case GfxCommand::DiscardContents:
        {
            RenderSurfaceHandle handle;
            handle.object = GetRealRenderSurface(ReadGfxItem<RenderSurfaceBase*>(stream));
            real.DiscardContents(handle);
            return true;
        }
        case GfxCommand::SetRenderTargets:
            real.SetRenderTargetsCommon(TranslateGfxClientTargets(real, ReadGfxItem<RenderTargetSetup>(stream)));
            return true;
        case GfxCommand::BeginRenderPass:
            RunGfxBeginRenderPass(worker, real, stream);
            return true;
        case GfxCommand::NextSubPass:
            real.NextSubPassCommon();
            PublishGfxStreamReadPosition(stream);
            return true;
        case GfxCommand::EndRenderPass:
            real.EndRenderPassCommon();
            PublishGfxStreamReadPosition(stream);
            return true;
        default:
            return false;
    }
}
