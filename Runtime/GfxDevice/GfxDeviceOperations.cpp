// The default bodies of the device's operations from CreateRenderColorSurface on: render
// surfaces, textures, the frame, readback and names, plugin events, compute, null-geometry
// draws, device state and compute skinning.
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

// ---------------------------------------------------------------------------------------------
// Render surfaces

namespace
{
// A dynamically scalable surface is registered with the scale manager unless its creation
// failed; a depth surface also unless it is kept at full size.
bool IsDynamicallyScaledSurface(const RenderSurfaceBase& surface)
{
    const uint32_t mask = surface.colorSurface ? 0x140u : 0x1140u;
    return (LoadRenderSurfaceFlags(surface) & mask) == RenderSurfaceBase::kDynamicallyScalable;
}
} // namespace

RenderSurfaceBase* GfxDevice::CreateRenderSurface(bool colorSurface, TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(colorSurface);
    if (surface == nullptr)
        return nullptr;
    surface->textureID = texture;
    surface->width = surface->scaledWidth = uint16_t(width);
    surface->height = surface->scaledHeight = uint16_t(height);
    surface->depth = uint16_t(depth);
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dimension = dimension;
    surface->backBuffer = false;
    if ((createFlags & RenderSurfaceBase::kMemoryless) != 0)
    {
        surface->loadAction = kRenderBufferLoadDontCare;
        surface->storeAction = kRenderBufferStoreDontCare;
    }
    if ((createFlags & RenderSurfaceBase::kCreateMipmaps) != 0)
        surface->mipCount = uint8_t(CalculateMipMapCount3D(width, height, dimension == kTexDim3D ? depth : 1));
    // Set before the creation: a threaded client's render thread copies the fields from there
    // on, so the record is not written again.
    surface->loadAction = kRenderBufferLoadDontCare;
    const bool created = colorSurface ? CreateColorRenderSurfacePlatform(surface, format) : CreateDepthRenderSurfacePlatform(surface, format);
    if (!created)
        OrRenderSurfaceFlags(*surface, RenderSurfaceBase::kDisplaySurface);
    if (IsDynamicallyScaledSurface(*surface))
        GetScalableBufferManager().RegisterRenderSurface(surface);
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags)
{
    RenderSurfaceHandle handle;
    handle.object = CreateRenderSurface(true, texture, width, height, samples, depth, dimension, format, createFlags);
    return handle;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags)
{
    RenderSurfaceHandle handle;
    handle.object = CreateRenderSurface(false, texture, width, height, samples, depth, dimension, format, createFlags);
    return handle;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr || surface->backBuffer)
        return;
    // No pending graphics job may still use it: a full wait on every destruction.
    if (IsGfxDeviceCreated())
        GetGfxDevice()->SyncAsyncJobs();
    if (IsDynamicallyScaledSurface(*surface))
        GetScalableBufferManager().UnregisterRenderSurface(surface, true);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    handle.object = nullptr;
}

RenderSurfaceBase* GfxDevice::DuplicateRenderSurface(TextureID texture, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    RenderSurfaceBase* copy = AllocRenderSurface(surface->colorSurface);
    if (copy == nullptr)
        return nullptr;
    AliasRenderSurfacePlatform(copy, surface);
    copy->textureID = texture;
    RegisterRenderSurfaceTexture(copy, surface->textureID);
    if (IsDynamicallyScaledSurface(*copy))
        GetScalableBufferManager().RegisterRenderSurface(copy);
    return copy;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle)
{
}

void GfxDevice::MarkActiveSurfacesNotCleared()
{
}

void GfxDevice::MarkSurfaceNotCleared(RenderSurfaceHandle)
{
}

int32_t GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase** depth)
{
    const int32_t count = GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

int32_t GfxDevice::GetActiveRenderTargetWidth()
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int32_t GfxDevice::GetActiveRenderTargetHeight()
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer()
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->backBuffer;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface(int32_t)
{
    return m_BackBufferColorSurface;
}

RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepthSurface;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_BackBufferColorSurface = color != nullptr ? color : m_PlaceholderBackBufferColor;
    m_BackBufferDepthSurface = depth != nullptr ? depth : m_PlaceholderBackBufferDepth;
}

void GfxDevice::SetFrameTimingUserData(void*)
{
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    const size_t size = std::max(GetRenderSurfaceStructSize(colorSurface), sizeof(RenderSurfaceBase));
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GfxDevice, size, 16);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = new (memory) RenderSurfaceBase();
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ForgetRenderSurface(surface);
    KESTU_FREE(MemLabelIdentifier::GfxDevice, surface);
}

void GfxDevice::SetColorSurfaceOption(RenderSurfaceBase*, bool)
{
}

void GfxDevice::SetDepthSurfaceOption(RenderSurfaceBase*, bool)
{
}

void GfxDevice::ReconfigureColorSurface(RenderSurfaceBase*, int32_t, int32_t, bool, float)
{
}

void GfxDevice::ReconfigureDepthSurface(RenderSurfaceBase*, bool, int32_t, int32_t, bool, float)
{
}

void GfxDevice::SetRenderSurfaceDynamicScale(RenderSurfaceBase*, float, float)
{
}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    std::memcpy(static_cast<void*>(destination), source, GetRenderSurfaceStructSize(source->colorSurface));
}

void GfxDevice::RegisterRenderSurfaceTexture(RenderSurfaceBase*, TextureID)
{
}

void GfxDevice::SetRenderSurfaceMSAAHint(RenderSurfaceBase*, uint32_t)
{
}

bool GfxDevice::IsRenderTextureSizeSupported(int32_t width, int32_t height)
{
    const int64_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

void GfxDevice::SetRenderSurfaceFlags(RenderSurfaceBase*, uint32_t)
{
}

// ---------------------------------------------------------------------------------------------
// Textures

TextureID GfxDevice::CreateTextureID()
{
    return ::CreateTextureID();
}

void GfxDevice::AssignTextureIDToRenderSurface(RenderSurfaceBase*)
{
}

void GfxDevice::FreeTextureID(TextureID texture)
{
    ::FreeTextureID(texture);
}

void GfxDevice::RegisterNativeTexture(TextureID, intptr_t, TextureDimension)
{
    // Each back end keeps its own record of a native texture.
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::RemoveResource(texture);
}

void GfxDevice::UploadTexture2DArray(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void GfxDevice::UploadTextureCubeArray(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void GfxDevice::GenerateMips(RenderSurfaceBase*)
{
}

void GfxDevice::CopyTexture(TextureID, TextureID)
{
}

void GfxDevice::CopyTextureElement(TextureID, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t, int32_t)
{
}

void GfxDevice::CopyTextureRegion(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t)
{
}

SparseTextureTileSize GfxDevice::CreateSparseTexture(TextureID, int32_t, int32_t, GraphicsFormat, int32_t)
{
    return SparseTextureTileSize();
}

void GfxDevice::UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t)
{
}

// ---------------------------------------------------------------------------------------------
// Frame, fences and threads

void GfxDevice::FinishFrameWork()
{
}

void GfxDevice::InvokeOnMainAndRenderThread(GfxDeviceThreadFunction function)
{
    if (function != nullptr)
        function(*this, 1);
}

void GfxDevice::PresentFrameForwarded(int32_t)
{
    PresentFrame();
}

bool GfxDevice::IsValidState()
{
    return true;
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::Flush()
{
}

uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

bool GfxDevice::HasCPUFencePassed(uint32_t)
{
    return true;
}

void GfxDevice::WaitOnCPUFence(uint32_t)
{
}

void GfxDevice::AcquireThreadOwnership()
{
}

void GfxDevice::ReleaseThreadOwnership()
{
}

// ---------------------------------------------------------------------------------------------
// Readback, statistics, names and native access

void GfxDevice::AfterDrawCall()
{
}

void GfxDevice::SetActiveContext(void*)
{
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.globalDepthBias = bias;
    m_State.globalSlopeDepthBias = slopeBias;
    m_State.stateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias)
{
    bias = m_State.globalDepthBias;
    slopeBias = m_State.globalSlopeDepthBias;
}

void GfxDevice::BeginProfileEvent(const char*)
{
}

void GfxDevice::EndProfileEvent()
{
}

void GfxDevice::ProfileControl(int32_t, uint32_t)
{
}

void GfxDevice::BeginTimerQueries()
{
}

bool GfxDevice::EndTimerQueries(bool)
{
    return false;
}

void GfxDevice::BeginGpuRecorder()
{
}

void GfxDevice::EndGpuRecorder()
{
}

void GfxDevice::SetGpuRecorderEnabled(bool)
{
}

int32_t GfxDevice::GetGpuRecorderSampleCount()
{
    return 0;
}

void GfxDevice::SetTextureName(TextureID, const char*)
{
}

void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*)
{
}

void GfxDevice::SetBufferName(GfxBuffer*, const char*)
{
}

void GfxDevice::SetGpuProgramName(GpuProgram*, const char*)
{
}

RenderTextureFormat GfxDevice::GetDefaultRenderTextureFormat()
{
    return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultLDRFormat);
}

RenderTextureFormat GfxDevice::GetDefaultHDRRenderTextureFormat()
{
    return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultHDRFormat);
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

void* GfxDevice::GetNativeBufferPointer(GfxBuffer*)
{
    return nullptr;
}

void GfxDevice::IssuePluginEventAndData(NativePluginEventAndDataCallback callback, int32_t eventID, void* data, uint64_t)
{
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::IssuePluginEvent(NativePluginEventAndDataCallback callback, void* value)
{
    IssuePluginEventAndData(callback, 6, value, 0);
}

void GfxDevice::IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback, TextureID, const void*)
{
    ErrorString("IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::IssuePluginRenderCallback(NativePluginRenderUserCallback callback, void* userData)
{
    BeforePluginRender();
    if (callback != nullptr)
        callback(userData);
    AfterPluginRender();
}

// ---------------------------------------------------------------------------------------------
// Compute, readback and random-write targets

ComputeBufferID GfxDevice::AllocateComputeBufferID()
{
    return ::AllocateComputeBufferID();
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID id)
{
    ::FreeComputeBufferID(id);
}

void GfxDevice::SetComputeBufferData(GfxBuffer*, const void*, size_t, size_t)
{
}

void GfxDevice::GetComputeBufferData(GfxBuffer*, void*, size_t, size_t)
{
}

void GfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t)
{
}

void GfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t)
{
}

void GfxDevice::CopyBuffer(GfxBuffer*, GfxBuffer*)
{
    ErrorString("CopyBuffer is not supported by this GfxDevice");
}

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return KESTU_NEW(GfxAsyncReadbackData, m_MemoryLabel);
}

void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data != nullptr)
        KESTU_DELETE(data, m_MemoryLabel);
}

void GfxDevice::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams*)
{
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    data->status = GfxAsyncReadbackData::kStatusFailed;
}

void GfxDevice::UpdateAsyncReadbackData(GfxAsyncReadbackData*, bool)
{
}

void GfxDevice::SetRandomWriteTargetTexture(int32_t, TextureID)
{
}

void GfxDevice::SetRandomWriteTargetBuffer(int32_t, GfxBuffer*)
{
}

void GfxDevice::ClearRandomWriteTargets()
{
}

bool GfxDevice::HasRandomWriteTargets()
{
    return false;
}

ComputeProgram* GfxDevice::CreateComputeProgram(const uint8_t*, size_t, const char*)
{
    return nullptr;
}

void GfxDevice::DestroyComputeProgram(ComputeProgram*&)
{
}

void GfxDevice::UpdateComputeBindings(ComputeProgram*, ComputeShaderKernel*, ComputeShaderCBList*, ComputeProgramParamList*, bool)
{
}

void GfxDevice::CreateComputeConstantBuffers(int32_t, const uint32_t*, ComputeBufferID*)
{
}

void GfxDevice::DestroyComputeConstantBuffers(int32_t, const ComputeBufferID*)
{
}

void GfxDevice::SetComputeUniform(ComputeProgram*, const ComputeProgramParam*, size_t, const void*)
{
}

void GfxDevice::UpdateComputeConstantBuffers(int32_t, const ComputeBufferID*, uint32_t, uint32_t, const uint8_t*, const uint32_t*, const uint32_t*, const int32_t*)
{
}

void GfxDevice::UpdateComputeResources(const ComputeResources*)
{
}

void GfxDevice::SetComputeProgram(ComputeProgram*)
{
}

void GfxDevice::DispatchComputeProgram(ComputeProgram*, uint32_t, uint32_t, uint32_t)
{
}

void GfxDevice::DispatchComputeProgramIndirect(ComputeProgram*, ComputeBufferID, uint32_t)
{
}

void GfxDevice::SetAsyncCommandValue(int32_t)
{
}

// ---------------------------------------------------------------------------------------------
// Null-geometry draws, stereo output and device state

void GfxDevice::DrawNullGeometry(GfxPrimitiveType, int32_t, int32_t)
{
}

void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t)
{
}

void GfxDevice::DrawIndexedNullGeometry(GfxPrimitiveType, GfxBuffer*, int32_t, int32_t, int32_t)
{
}

void GfxDevice::DrawIndexedNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, ComputeBufferID, uint32_t)
{
}

void GfxDevice::SetStereoBackBuffer(int32_t)
{
}

void GfxDevice::RestoreBackBufferTarget(int32_t)
{
}

void GfxDevice::SetSinglePassStereo(int32_t mode)
{
    if (mode != m_State.singlePassStereo)
        m_StereoSupport.SetSinglePassStereo(mode);
}

void GfxDevice::SetStereoScissorRect(const RectInt rects[2])
{
    m_StereoSupport.SetEyeScissorRects(rects);
    SetScissorRect(rects[m_StereoSupport.GetActiveEye() == 1 ? 1 : 0]);
}

void GfxDevice::NotifyVRModule(int32_t event, intptr_t value)
{
    if (IVRModule* module = GetVRModule())
        module->NotifyGfxDevice(event, value);
}

bool GfxDevice::IsBackEndReady()
{
    return true;
}

int32_t GfxDevice::GetBeginFrameResult()
{
    return 0;
}

int32_t GfxDevice::QueryBackEndValue()
{
    return 0;
}

bool GfxDevice::SetBackBufferForDisplay(int32_t)
{
    return false;
}

void GfxDevice::ExecuteAsyncUploads(int32_t timeSliceMs, const AsyncUploadBufferSettings& settings)
{
    GetAsyncUploadManager().ProcessUploads(*this, timeSliceMs, settings);
}

void GfxDevice::WaitForAsyncUpload(const AsyncUploadFence& fence, const AsyncUploadBufferSettings& settings)
{
    GetAsyncUploadManager().WaitForUploads(*this, fence, settings);
}

void GfxDevice::SaveDeviceState(GfxDeviceState& state)
{
    state = m_State;
}

void GfxDevice::RestoreDeviceState(const GfxDeviceState& state)
{
    m_State = state;
}

void GfxDevice::CopyStateFrom(GfxDevice& other)
{
    GfxDeviceState snapshot;
    other.SaveDeviceState(snapshot);
    RestoreDeviceState(snapshot);
}

void GfxDevice::OnRealDeviceThreadChanged(ThreadId)
{
}

void GfxDevice::ExecuteAsync(int32_t count, GfxAsyncCommandFunction function, GfxAsyncCommandArgs** arguments, void* userData, JobGroupHandle& fence)
{
    if (fence.IsValid())
        SyncJobGroupHandle(fence);
    for (int32_t i = 0; i < count; ++i)
    {
        GfxAsyncCommandArgs* argument = arguments[i];
        argument->device = this;
        function(argument, userData);
        argument->OnComplete();
    }
}

GfxJobsSyncPoint GfxDevice::GetDefaultJobsSyncPoint()
{
    return kGfxJobsSyncPointEndOfFrame;
}

RenderSurfaceBase* GfxDevice::CreateProxyRenderSurface()
{
    return nullptr;
}

void GfxDevice::AssignProxyRenderSurface(RenderSurfaceBase** target, RenderSurfaceBase* value)
{
    if (target != nullptr)
        *target = value;
}

void GfxDevice::ReleaseProxyRenderSurface(RenderSurfaceBase** surface)
{
    if (surface != nullptr && *surface != nullptr)
        *surface = nullptr;
}

void GfxDevice::BeginAsyncCommand(AsyncCommandEntry*, bool)
{
}

void GfxDevice::EndAsyncCommand(AsyncCommandEntry*, bool)
{
}

bool GfxDevice::PollAsyncCommand(AsyncCommand*)
{
    return true;
}

void GfxDevice::ReleaseAsyncCommand(AsyncCommand*)
{
}

// ---------------------------------------------------------------------------------------------
// Render passes, emulated over render-target bindings, clears, input bindings and resolves

void GfxDevice::BeginRenderPass(const RenderPassSetup*)
{
    const RenderPassSetup& pass = m_RenderPass;
    const size_t attachmentCount = pass.attachments.size();
    const int32_t subPassCount = int32_t(pass.subPasses.size());
    // First and last sub-pass of each attachment's use, and whether a sub-pass reads it. First
    // starts at 0x7FFFFFF, not 0x7FFFFFFF: any sub-pass index lies below either.
    dynamic_array<int32_t> first(attachmentCount, MemLabelIdentifier::GfxDevice);
    dynamic_array<int32_t> last(attachmentCount, MemLabelIdentifier::GfxDevice);
    dynamic_array<uint8_t> read(attachmentCount, MemLabelIdentifier::GfxDevice);
    for (size_t i = 0; i < attachmentCount; ++i)
    {
        first[i] = 0x7FFFFFF;
        last[i] = 0;
        read[i] = 0;
    }
    const int32_t depth = pass.depthAttachment;
    if (depth >= 0 && size_t(depth) < attachmentCount)
    {
        first[size_t(depth)] = 0;
        last[size_t(depth)] = subPassCount - 1;
    }
    for (int32_t j = 0; j < subPassCount; ++j)
    {
        for (int32_t index : pass.subPasses[size_t(j)].colorAttachments)
        {
            first[size_t(index)] = std::min(first[size_t(index)], j);
            last[size_t(index)] = std::max(last[size_t(index)], j);
        }
        for (int32_t index : pass.subPasses[size_t(j)].inputAttachments)
            read[size_t(index)] = 1;
    }
    // Clears and don't-cares apply at the first use, loads after it; everything is stored until
    // the last use, where a don't-care that nothing reads as an input is dropped.
    auto loadAction = [&](size_t index, int32_t j) {
        const int32_t action = pass.attachments[index].loadAction;
        if (action == kRenderBufferLoadClear || action == kRenderBufferLoadDontCare)
            return j <= first[index] ? action : int32_t(kRenderBufferLoadLoad);
        return action;
    };
    auto storeAction = [&](size_t index, int32_t j) {
        if (pass.attachments[index].storeAction == kRenderBufferStoreDontCare && j == last[index] && read[index] == 0)
            return int32_t(kRenderBufferStoreDontCare);
        return int32_t(kRenderBufferStoreStore);
    };
    m_SubPassActions.resize_initialized(size_t(subPassCount));
    for (int32_t j = 0; j < subPassCount; ++j)
    {
        RenderSubPassActions& actions = m_SubPassActions[size_t(j)];
        actions.colorLoadActions.clear();
        actions.colorStoreActions.clear();
        for (int32_t index : pass.subPasses[size_t(j)].colorAttachments)
        {
            actions.colorLoadActions.push_back(loadAction(size_t(index), j));
            actions.colorStoreActions.push_back(storeAction(size_t(index), j));
        }
        actions.depthLoadAction = depth >= 0 ? loadAction(size_t(depth), j) : int32_t(kRenderBufferLoadLoad);
        actions.depthStoreAction = depth >= 0 ? storeAction(size_t(depth), j) : int32_t(kRenderBufferStoreStore);
    }
    NextSubPass();
}

void GfxDevice::NextSubPass()
{
    const RenderPassSetup& pass = m_RenderPass;
    if (m_CurrentSubPass < 0 || size_t(m_CurrentSubPass) >= pass.subPasses.size() || size_t(m_CurrentSubPass) >= m_SubPassActions.size())
        return;
    const RenderSubPass& subPass = pass.subPasses[size_t(m_CurrentSubPass)];
    const RenderSubPassActions& actions = m_SubPassActions[size_t(m_CurrentSubPass)];
    RenderTargetSetup setup;
    setup.colorCount = int32_t(subPass.colorAttachments.size());
    const float* clearColor = nullptr;
    for (int32_t k = 0; k < setup.colorCount; ++k)
    {
        const RenderPassAttachment& attachment = pass.attachments[size_t(subPass.colorAttachments[size_t(k)])];
        setup.color[k] = attachment.surface;
        setup.colorLoadAction[k] = RenderBufferLoadAction(actions.colorLoadActions[size_t(k)]);
        setup.colorStoreAction[k] = RenderBufferStoreAction(actions.colorStoreActions[size_t(k)]);
        if (setup.colorLoadAction[k] == kRenderBufferLoadClear)
            clearColor = attachment.clearColor;
    }
    if (setup.colorCount > 0)
    {
        const RenderPassAttachment& target = pass.attachments[size_t(subPass.colorAttachments[0])];
        setup.mipLevel = target.GetMipLevel();
        setup.cubemapFace = target.GetCubeFace();
        setup.depthSlice = target.GetDepthSlice();
    }
    setup.flags = 0x20 | (subPass.readOnlyDepth ? 0x40 : 0);
    const RenderPassAttachment* depth = pass.depthAttachment >= 0 ? &pass.attachments[size_t(pass.depthAttachment)] : nullptr;
    if (depth != nullptr)
    {
        setup.depth = depth->surface;
        setup.depthLoadAction = RenderBufferLoadAction(actions.depthLoadAction);
        setup.depthStoreAction = RenderBufferStoreAction(actions.depthStoreAction);
    }
    SetRenderTargetsCommon(setup);
    uint32_t clearFlags = clearColor != nullptr ? kGfxClearColor : 0u;
    if (depth != nullptr && setup.depthLoadAction == kRenderBufferLoadClear)
        clearFlags |= kGfxClearDepth | kGfxClearStencil;
    if (clearFlags != 0)
    {
        static const float kNoColor[4] = {};
        Clear(clearFlags, clearColor != nullptr ? clearColor : kNoColor, depth != nullptr ? depth->clearDepth : 1.0f, depth != nullptr ? depth->clearStencil : 0);
    }
    // Input attachments are read as the global textures "_KestuFBInput0" ...
    ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    for (size_t i = 0; globals != nullptr && i < subPass.inputAttachments.size() && i < size_t(kFramebufferFetchInputCount); ++i)
    {
        const RenderSurfaceBase* surface = pass.attachments[size_t(subPass.inputAttachments[i])].surface;
        globals->SetTextureWithID(FastPropertyName(GetFramebufferFetchInputName(int32_t(i))), surface->textureID, kTexDim2D);
    }
}

void GfxDevice::EndRenderPass()
{
    for (const RenderPassAttachment& attachment : m_RenderPass.attachments)
    {
        if (attachment.storeAction != kRenderBufferStoreResolve && attachment.storeAction != kRenderBufferStoreStoreAndResolve)
            continue;
        RenderSurfaceBase* surface = attachment.surface;
        if (surface == nullptr || surface->resolveTarget == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (surface->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        RenderSurfaceHandle source;
        source.object = surface;
        RenderSurfaceHandle destination;
        destination.object = surface->resolveTarget;
        if (surface->colorSurface)
            ResolveColorSurface(source, destination);
        else
            ResolveDepthIntoTexture(source, destination);
    }
}

bool PollAsyncCommandOnRealDevice(AsyncCommand* command)
{
    // Without a real device nothing can still be running.
    return !IsRealGfxDeviceCreated() || GetRealGfxDevice()->PollAsyncCommand(command);
}

void ReleaseAsyncCommandOnRealDevice(AsyncCommand* command)
{
    if (IsRealGfxDeviceCreated())
        GetRealGfxDevice()->ReleaseAsyncCommand(command);
}

// ---------------------------------------------------------------------------------------------
// Compute skinning and blend shapes: the built-in compute shaders' dispatches, installed from above.

namespace
{
GfxComputeSkinningFunction s_ComputeSkinning = nullptr;
GfxComputeBlendShapesFunction s_ComputeBlendShapes = nullptr;
} // namespace

void SetGfxComputeSkinningFunctions(GfxComputeSkinningFunction skinning, GfxComputeBlendShapesFunction blendShapes)
{
    s_ComputeSkinning = skinning;
    s_ComputeBlendShapes = blendShapes;
}

void GfxDevice::SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* sourceSkin, GfxBuffer* bones, GfxBuffer* output, uint32_t vertexCount, uint32_t bonesPerVertex, uint32_t channelFlags)
{
    if (s_ComputeSkinning != nullptr)
        s_ComputeSkinning(*this, sourceVertices, sourceSkin, bones, output, vertexCount, bonesPerVertex, channelFlags);
}

void GfxDevice::ApplyBlendShapesCompute(GfxBuffer* vertices, GfxBuffer* blendShapes, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelFlags, float weight)
{
    if (s_ComputeBlendShapes != nullptr)
        s_ComputeBlendShapes(*this, vertices, blendShapes, firstVertex, vertexCount, channelFlags, weight);
}
