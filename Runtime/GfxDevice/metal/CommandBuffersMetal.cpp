#include "Runtime/GfxDevice/metal/CommandBuffersMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include <algorithm>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Threads/CappedSemaphore.h"

namespace
{
void MetalReleaseHandle(void*& handle)
{
    ApiMetal::Release(handle);
    handle = nullptr;
}
} // namespace

uint32_t GetMetalStoreAction(int32_t storeAction, uint32_t msaaHint, uint32_t storageMode, bool hasResolveTexture, bool forceResolve)
{
    const bool storeAndResolve = GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
    if ((msaaHint & 4) != 0 && !storeAndResolve)
        storeAction = kRenderBufferStoreStore;
    if (hasResolveTexture)
    {
        if (storageMode == mtl::MTLStorageModeMemoryless || storeAction == kRenderBufferStoreDontCare)
            return mtl::MTLStoreActionMultisampleResolve;
        if (forceResolve || storeAction == kRenderBufferStoreStore || storeAction == kRenderBufferStoreStoreAndResolve)
            return storeAndResolve ? mtl::MTLStoreActionStoreAndMultisampleResolve : mtl::MTLStoreActionMultisampleResolve;
        return mtl::MTLStoreActionMultisampleResolve;
    }
    switch (storeAction)
    {
        case kRenderBufferStoreStore:
        case kRenderBufferStoreResolve:
        case kRenderBufferStoreStoreAndResolve: return mtl::MTLStoreActionStore;
        default: return mtl::MTLStoreActionDontCare;
    }
}

// ---------------------------------------------------------------------------------------------
// MetalEncoderState

MetalEncoderState::~MetalEncoderState()
{
    MetalReleaseHandle(m_ComputeEncoder);
    MetalReleaseHandle(m_RenderEncoder);
    MetalReleaseHandle(m_PassDescriptor);
    MetalReleaseHandle(m_ComputeCommandBuffer);
    MetalReleaseHandle(m_MainCommandBuffer);
    MetalReleaseHandle(m_LastCommitted);
}

void MetalEncoderState::CreateCommandBuffer()
{
    ApiMetal::Release(m_MainCommandBuffer);
    m_MainCommandBuffer = ApiMetal::NewCommandBuffer(GetMetalProcessState().commandQueue);
}

void MetalEncoderState::EnsureCommandBuffer()
{
    // The back buffer goes on the display's second queue when the VR module presents on one.
    IVRModule* vr = GetVRModule();
    void* queue = vr != nullptr && vr->UsesSeparatePresentationQueue() && m_RendersToBackBuffer ? GetMainDisplayPresentationCommandQueue() : GetMainDisplayCommandQueue();
    MetalProcessState& state = GetMetalProcessState();
    if (state.commandQueue != nullptr && m_MainCommandBuffer != nullptr && queue != state.commandQueue)
    {
        // What is bound belongs to the old queue's command buffer.
        m_Device.InvalidateState();
        CommitCommandBuffer(kMetalCommitNoWait);
    }
    if (queue != state.commandQueue)
    {
        ApiMetal::Retain(queue);
        ApiMetal::Release(state.commandQueue);
        state.commandQueue = queue;
    }
    if (m_MainCommandBuffer == nullptr)
        CreateCommandBuffer();
}

void MetalEncoderState::CommitCommandBuffer(MetalCommitWait waitMode)
{
    if (m_MainCommandBuffer == nullptr)
        return;
    if (m_RenderEncoder != nullptr)
    {
        // A command buffer commits with every encoder ended.
        m_CommitAfterEncoder = false;
        EndRenderEncoding();
    }
    EndComputeEncoding();
    auto wait = [waitMode](void* commandBuffer) {
        if (waitMode == kMetalCommitWaitCompleted)
            ApiMetal::WaitUntilCompleted(commandBuffer);
        else if (waitMode == kMetalCommitWaitScheduled)
            ApiMetal::WaitUntilScheduled(commandBuffer);
    };
    // Compute work encoded outside passes reaches the GPU before the render work beside it.
    if (m_ComputeCommandBuffer != nullptr)
    {
        ApiMetal::CommitCommandBuffer(m_ComputeCommandBuffer);
        wait(m_ComputeCommandBuffer);
    }
    if (FrameTimingManagerMetal* timing = m_Device.GetFrameTimingMetal(); timing != nullptr && IsFrameTimingStatsEnabledMetal())
    {
        // On Metal's completion thread: the manager's mutex-guarded sum.
        void* commandBuffer = m_MainCommandBuffer;
        ApiMetal::AddCompletedHandler(commandBuffer, [timing, commandBuffer] {
            double start = 0.0, end = 0.0;
            ApiMetal::GetCommandBufferGpuTimes(commandBuffer, start, end);
            timing->AddGpuTime(end - start);
        });
    }
    ApiMetal::EnqueueCommandBuffer(m_MainCommandBuffer);
    ApiMetal::CommitCommandBuffer(m_MainCommandBuffer);
    wait(m_MainCommandBuffer);
    MetalReleaseHandle(m_ComputeCommandBuffer);
    ApiMetal::Release(m_LastCommitted);
    m_LastCommitted = m_MainCommandBuffer;
    m_MainCommandBuffer = nullptr;
    constantBuffers.OnCommit();
}

void MetalEncoderState::EndComputeEncoding()
{
    if (m_ComputeEncoder == nullptr)
        return;
    ApiMetal::EndEncoding(m_ComputeEncoder);
    MetalReleaseHandle(m_ComputeEncoder);
}

void MetalEncoderState::BeginRenderEncoding(void* passDescriptor)
{
    ApiMetal::Retain(passDescriptor);
    ApiMetal::Release(m_PassDescriptor);
    m_PassDescriptor = passDescriptor;
    ApiMetal::PassAttachment attachment;
    const RenderSurfaceMetal* backBuffer = static_cast<const RenderSurfaceMetal*>(m_Device.GetBackBufferColorSurface());
    m_RendersToBackBuffer = ApiMetal::GetPassAttachment(passDescriptor, 0, attachment) && attachment.texture != nullptr && backBuffer != nullptr &&
                            attachment.texture == backBuffer->texture;
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        m_HasResolve[i] = i < currentSetup.colorCount && ApiMetal::GetPassAttachment(passDescriptor, i, attachment) && attachment.resolveTexture != nullptr;
    EnsureCommandBuffer();
    EndComputeEncoding();
    ApiMetal::Release(m_RenderEncoder);
    m_RenderEncoder = ApiMetal::NewRenderCommandEncoder(m_MainCommandBuffer, passDescriptor);
    m_InRenderEncoder = m_RenderEncoder != nullptr;
    // A new encoder has nothing bound: it gets the whole vertex and fragment tables.
    if (m_RenderEncoder != nullptr)
        RebindRenderTexturesMetal(m_Device.GetTextureBindings(), m_RenderEncoder);
}

void MetalEncoderState::EndRenderEncoding()
{
    if (m_RenderEncoder == nullptr)
        return;
    if (GetGraphicsCaps().metal.usesDeferredStoreActions && m_PassDescriptor != nullptr)
    {
        ApiMetal::PassAttachment attachment;
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        {
            if (!ApiMetal::GetPassAttachment(m_PassDescriptor, i, attachment) || attachment.texture == nullptr || attachment.storeAction != mtl::MTLStoreActionUnknown)
                continue;
            const RenderSurfaceMetal* surface = i < currentSetup.colorCount ? static_cast<const RenderSurfaceMetal*>(currentSetup.color[i]) : nullptr;
            ApiMetal::TextureInfo info;
            ApiMetal::GetTextureInfo(attachment.texture, info);
            const int32_t storeAction = i < currentSetup.colorCount ? currentSetup.colorStoreAction[i] : kRenderBufferStoreStore;
            ApiMetal::SetColorStoreAction(m_RenderEncoder, GetMetalStoreAction(storeAction, surface != nullptr ? surface->msaaHint : 0, info.storageMode, attachment.resolveTexture != nullptr, m_HasResolve[i]), i);
        }
        const bool discardDepth = currentSetup.depthStoreAction == kRenderBufferStoreDontCare;
        if (ApiMetal::GetPassAttachment(m_PassDescriptor, ApiMetal::kDepthAttachment, attachment) && attachment.texture != nullptr && attachment.storeAction == mtl::MTLStoreActionUnknown)
            ApiMetal::SetDepthStoreAction(m_RenderEncoder, discardDepth ? mtl::MTLStoreActionDontCare : attachment.resolveTexture != nullptr ? mtl::MTLStoreActionMultisampleResolve : mtl::MTLStoreActionStore);
        if (ApiMetal::GetPassAttachment(m_PassDescriptor, ApiMetal::kStencilAttachment, attachment) && attachment.texture != nullptr && attachment.storeAction == mtl::MTLStoreActionUnknown)
            ApiMetal::SetStencilStoreAction(m_RenderEncoder, discardDepth ? mtl::MTLStoreActionDontCare : attachment.resolveTexture != nullptr ? mtl::MTLStoreActionMultisampleResolve : mtl::MTLStoreActionStore);
    }
    MetalReleaseHandle(m_PassDescriptor);
    ApiMetal::EndEncoding(m_RenderEncoder);
    MetalReleaseHandle(m_RenderEncoder);
    if (m_CommitAfterEncoder)
    {
        m_CommitAfterEncoder = false;
        CommitCommandBuffer(kMetalCommitNoWait);
        EnsureCommandBuffer();
    }
    m_InRenderEncoder = false;
    if (m_EndOfEncoderCallback != nullptr)
        m_EndOfEncoderCallback(m_EndOfEncoderUserData);
}

void* MetalEncoderState::GetComputeEncoder()
{
    if (m_ComputeEncoder != nullptr)
        return m_ComputeEncoder;
    if (m_ComputeCommandBuffer == nullptr)
    {
        m_ComputeCommandBuffer = ApiMetal::NewCommandBuffer(GetMetalProcessState().commandQueue);
        ApiMetal::EnqueueCommandBuffer(m_ComputeCommandBuffer);
    }
    m_ComputeEncoder = ApiMetal::NewComputeCommandEncoder(m_ComputeCommandBuffer);
    return m_ComputeEncoder;
}

void MetalEncoderState::BeginComputeEncodingOnMain()
{
    if (m_ComputeEncoder != nullptr)
        return;
    EnsureCommandBuffer();
    m_ComputeEncoder = ApiMetal::NewComputeCommandEncoder(m_MainCommandBuffer);
}

void* MetalEncoderState::GetBlitEncoder()
{
    EnsureCommandBuffer();
    return ApiMetal::NewBlitCommandEncoder(m_MainCommandBuffer);
}

int32_t MetalEncoderState::AttachmentOf(const RenderSurfaceBase* surface) const
{
    for (int32_t i = 0; surface != nullptr && i < currentSetup.colorCount; ++i)
    {
        if (currentSetup.color[i] == surface)
            return i;
    }
    return -1;
}

void* MetalEncoderState::GetResolveTexture(const RenderSurfaceBase* surface) const
{
    ApiMetal::PassAttachment attachment;
    const int32_t index = AttachmentOf(surface);
    return index >= 0 && ApiMetal::GetPassAttachment(m_PassDescriptor, index, attachment) ? attachment.resolveTexture : nullptr;
}

void MetalEncoderState::SetHasResolve(const RenderSurfaceBase* surface, bool value)
{
    const int32_t index = AttachmentOf(surface);
    if (index >= 0)
        m_HasResolve[index] = value;
}

// ---------------------------------------------------------------------------------------------
// Frames

void GfxDeviceMetalBase::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.stateDirty = true;
    if (FrameTimingManagerMetal* timing = GetFrameTimingMetal(); timing != nullptr && IsFrameTimingStatsEnabledMetal())
        timing->BeginFrame();
}

void GfxDeviceMetalBase::EndFrame()
{
    m_State.insideFrame = false;
    m_State.stateDirty = true;
    if (FrameTimingManagerMetal* timing = GetFrameTimingMetal(); timing != nullptr && IsFrameTimingStatsEnabledMetal())
        timing->EndFrame();
}

void GfxDeviceMetalBase::SetFrameTimingUserData(void* data)
{
    if (FrameTimingManagerMetal* timing = GetFrameTimingMetal())
        timing->SetUserData(data);
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    EndRenderPass(false);
}

void GfxDeviceMetalBase::SplitCommandBuffer()
{
    if (!GetGraphicsCaps().metal.splitsCommandBufferCommits)
        return;
    if (m_Encoder.IsInRenderEncoder())
        m_Encoder.SetCommitAfterEncoder(true);
    else
        m_Encoder.CommitCommandBuffer(kMetalCommitNoWait);
}

void GfxDeviceMetalBase::EndRenderPass(bool keepTargets)
{
    if (m_Encoder.GetRenderEncoder() == nullptr)
        return;
    m_Encoder.EndRenderEncoding();
    // Surfaces whose mip chain follows their contents get it regenerated from the pass's result.
    const RenderTargetSetup& rendered = m_Encoder.currentSetup;
    constexpr uint32_t kAutoMips = RenderSurfaceBase::kCreateMipmaps | RenderSurfaceBase::kAutoGenerateMips;
    for (int32_t i = 0; i < std::clamp(rendered.colorCount, 0, int32_t(RenderTargetSetup::kMaxColorAttachments)); ++i)
    {
        const RenderSurfaceMetal* surface = static_cast<const RenderSurfaceMetal*>(rendered.color[i]);
        if (surface == nullptr || surface->texture == nullptr || (surface->flags & kAutoMips) != kAutoMips)
            continue;
        void* blit = m_Encoder.GetBlitEncoder();
        ApiMetal::BlitGenerateMipmaps(blit, surface->texture);
        ApiMetal::EndEncoding(blit);
        ApiMetal::Release(blit);
    }
    if (keepTargets)
    {
        ResetViewportAndScissorMetal();
        return;
    }
    RenderTargetSetup& setup = m_Encoder.currentSetup;
    setup.colorCount = 1;
    setup.color[0] = m_BackBufferColorSurface;
    for (int32_t i = 1; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        setup.color[i] = nullptr;
    setup.depth = m_BackBufferDepthSurface;
    // The device's view of the active targets follows.
    m_ActiveSetup.colorCount = 1;
    m_ActiveSetup.color[0] = m_BackBufferColorSurface;
    for (int32_t i = 1; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        m_ActiveSetup.color[i] = nullptr;
    m_ActiveSetup.depth = m_BackBufferDepthSurface;
    m_ActiveColor = m_BackBufferColorSurface;
    m_ActiveDepth = m_BackBufferDepthSurface;
    ResetViewportAndScissorMetal();
}

void GfxDeviceMetalBase::EndEncodingAndCommit(MetalCommitWait waitMode)
{
    EndRenderPass(true);
    m_Encoder.CommitCommandBuffer(waitMode);
}

void GfxDeviceMetalBase::BeginDisplayFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GetMetalProcessState().frameCounter.fetch_add(1, std::memory_order_acq_rel);
    m_Encoder.EnsureCommandBuffer();
    SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceBase* backColor = m_BackBufferColorSurface;
    RenderSurfaceBase* backDepth = m_BackBufferDepthSurface;
    backColor->loadAction = backDepth->loadAction = kRenderBufferLoadClear;
    if (GetGraphicsCaps().metal.hasMultisampleDepthResolve)
        AsMetalSurface(backColor)->msaaHint = AsMetalSurface(backDepth)->msaaHint = 0;
    // The surfaces' own load and store actions, which they then give up.
    RenderTargetSetup setup;
    setup.InitSingle(backColor, backDepth);
    setup.colorLoadAction[0] = RenderBufferLoadAction(backColor->loadAction);
    setup.colorStoreAction[0] = RenderBufferStoreAction(backColor->storeAction);
    setup.depthLoadAction = RenderBufferLoadAction(backDepth->loadAction);
    setup.depthStoreAction = RenderBufferStoreAction(backDepth->storeAction);
    backColor->loadAction = backColor->storeAction = 0;
    backDepth->loadAction = backDepth->storeAction = 0;
    SetRenderTargetsCommon(setup);
}

void GfxDeviceMetalBase::EndDisplayFrame()
{
    MetalProcessState& state = GetMetalProcessState();
    CappedSemaphore* semaphore = state.frameSemaphore;
    semaphore->Wait();
    if (void* commandBuffer = m_Encoder.GetMainCommandBuffer())
    {
        // On Metal's completion thread: only the counter and the semaphore.
        const uint32_t frame = state.frameCounter.load(std::memory_order_acquire);
        ApiMetal::AddCompletedHandler(commandBuffer, [&state, semaphore, frame] {
            state.completedFrame.store(frame, std::memory_order_release);
            semaphore->Signal(1);
        });
    }
    else
        semaphore->Signal(1);
    m_Encoder.CommitCommandBuffer(kMetalCommitNoWait);
    m_Encoder.constantBuffers.OnEndOfFrame();
    if (state.gfxDevice == this)
        state.gfxDevice->AdvanceScratchFrames();
}

void GfxDeviceMetalBase::EndFrameWithoutPresent()
{
    EndRenderPass(false);
    EndDisplayFrame();
}

void GfxDeviceMetal::PresentFrame()
{
    EndRenderPass(false);
    SendFrameStatsToShell();
    EndDisplayFrame();
    if (FrameTimingManagerMetal* timing = GetFrameTimingMetal())
        timing->PresentFrame();
    m_FinalBlitTarget = nullptr;
    EndDisplaysFrameRendering();
    StartDisplaysFrameRendering();
    BeginDisplayFrame(GetMainDisplayRenderColorBuffer(), GetMainDisplayRenderDepthBuffer());
}

void GfxDeviceMetal::Flush()
{
    EndRenderPass(true);
    m_Encoder.CommitCommandBuffer(kMetalCommitNoWait);
}

void GfxDeviceMetal::Finish()
{
    Flush();
    m_Encoder.EnsureCommandBuffer();
}

void* GetMetalCurrentCommandBuffer()
{
    GfxDeviceMetalBase* device = GetGfxDeviceMetal();
    return device != nullptr ? device->GetEncoderState().GetMainCommandBuffer() : nullptr;
}

void BeginDisplayFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceMetalBase* device = GetGfxDeviceMetal())
        device->BeginDisplayFrame(color, depth);
}
