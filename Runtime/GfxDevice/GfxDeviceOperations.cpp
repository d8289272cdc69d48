// The default bodies of the device's operations from CreateRenderColorSurface on: render
// surfaces, textures, the frame, readback and names, plugin events, compute, null-geometry
// draws, device state and compute skinning.
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/ComputeShader.h"

// ---------------------------------------------------------------------------------------------
// Render surfaces

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID, int32_t, int32_t, int32_t, int32_t, TextureDimension, GraphicsFormat, uint32_t)
{
    return RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID, int32_t, int32_t, int32_t, int32_t, TextureDimension, GraphicsFormat, uint32_t)
{
    return RenderSurfaceHandle();
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle&)
{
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
    m_BackBufferColorSurface = color != nullptr ? color : &m_BackBufferColor;
    m_BackBufferDepthSurface = depth != nullptr ? depth : &m_BackBufferDepth;
}

void GfxDevice::SetFrameTimingUserData(void*)
{
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceBase* surface = KESTU_NEW(RenderSurfaceBase, MemLabelIdentifier::GfxDevice);
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ForgetRenderSurface(surface);
    KESTU_DELETE(surface, MemLabelIdentifier::GfxDevice);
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

bool GfxDevice::IsRenderTextureSizeSupported(int32_t width, int32_t height)
{
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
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

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    TextureIdMapEntry entry;
    if (const TextureIdMapEntry* existing = TextureIdMap::GetResource(texture))
        entry = *existing;
    entry.object = reinterpret_cast<void*>(nativeTexture);
    TextureIdMap::UpdateResource(texture, entry);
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

void GfxDevice::CopyTextureElement(TextureID, int32_t, int32_t, TextureID, int32_t, int32_t)
{
}

void GfxDevice::CopyTextureRegion(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t, int32_t, int32_t)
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
// Immediate mode: its emulation state comes with the immediate-mode operations' own work.

void GfxDevice::ImmediateVertex(float, float, float)
{
}

void GfxDevice::ImmediateNormal(float, float, float)
{
}

void GfxDevice::ImmediateColor(float, float, float, float)
{
}

void GfxDevice::ImmediateTexCoordAll(float, float, float)
{
}

void GfxDevice::ImmediateTexCoord(int32_t, float, float, float)
{
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType, uint32_t)
{
}

void GfxDevice::ImmediateEnd()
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
    return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultGraphicsFormat);
}

RenderTextureFormat GfxDevice::GetDefaultHDRRenderTextureFormat()
{
    return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultHDRGraphicsFormat);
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

void GfxDevice::IssuePluginEventAndData(NativePluginEventAndDataCallback callback, int32_t eventID, void* data)
{
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::IssuePluginEvent(NativePluginEventAndDataCallback callback, void* value)
{
    IssuePluginEventAndData(callback, 6, value);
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
// Compute, readback and random-write targets. The id pools and readback records come with the
// device's pools.

ComputeBufferID GfxDevice::AllocateComputeBufferID()
{
    return 0;
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID)
{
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

AsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return nullptr;
}

void GfxDevice::DeleteAsyncReadbackData(AsyncReadbackData*)
{
}

void GfxDevice::RequestAsyncReadbackData(AsyncReadbackData*, const AsyncGPUReadbackRequestDesc*)
{
}

void GfxDevice::UpdateAsyncReadbackData(AsyncReadbackData*, bool)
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

ComputeProgram* GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return nullptr;
}

void GfxDevice::DestroyComputeProgram(ComputeProgram*&)
{
}

void GfxDevice::UpdateComputeBindings(ComputeProgram*, const GpuProgramParameters*, const ComputeResourceLists*, uint32_t)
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

void GfxDevice::UpdateComputeConstantBuffers(int32_t, const ComputeBufferID*, const uint8_t* const*, const uint32_t*, const uint32_t*)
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

void GfxDevice::BeginAsyncCommand(AsyncCommandQueueEntry*, bool)
{
}

void GfxDevice::EndAsyncCommand(AsyncCommandQueueEntry*, bool)
{
}

bool GfxDevice::PollAsyncCommand(AsyncCommand*)
{
    return true;
}

void GfxDevice::ReleaseAsyncCommand(AsyncCommand*)
{
}

void GfxDevice::BeginRenderPass(const RenderPassSetup*)
{
}

void GfxDevice::NextSubPass()
{
}

void GfxDevice::EndRenderPass()
{
}

bool PollAsyncCommandOnRealDevice(AsyncCommand* command)
{
    // Without a real device nothing can still be running.
    return !IsRealGfxDeviceCreated() || GetRealGfxDevice().PollAsyncCommand(command);
}

void ReleaseAsyncCommandOnRealDevice(AsyncCommand* command)
{
    if (IsRealGfxDeviceCreated())
        GetRealGfxDevice().ReleaseAsyncCommand(command);
}

// ---------------------------------------------------------------------------------------------
// Compute skinning and blend shapes over the built-in compute shaders. A device without them
// (the resource file lacks the shader) does nothing and logs the missing resource each call.

namespace
{
ComputeShader* LoadBuiltinComputeShader(const char* name)
{
    Object* object = GetBuiltinResourceManager().GetResource(TypeOf<ComputeShader>(), basic_string(core::kBorrowText, name, MemLabelIdentifier::TempAlloc));
    return static_cast<ComputeShader*>(object);
}

ComputeBufferID ComputeBufferIDOf(const GfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->GetComputeBufferID() : 0;
}

uint32_t ComputeGroupsOf64(uint32_t count)
{
    return uint32_t((uint64_t(count) + 63) / 64);
}
}

void GfxDevice::SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* sourceSkin, GfxBuffer* bones, GfxBuffer* output, uint32_t vertexCount, uint32_t bonesPerVertex, uint32_t channelFlags)
{
    ComputeShader* shader = LoadBuiltinComputeShader("Internal-Skinning.compute");
    if (shader == nullptr)
        return;
    static const FastPropertyName s_Bones("g_mBones");
    static const FastPropertyName s_SourceVBO("g_SourceVBO");
    static const FastPropertyName s_SourceSkin("g_SourceSkin");
    static const FastPropertyName s_MeshVertsOut("g_MeshVertsOut");
    static const FastPropertyName s_VertCount("g_VertCount");
    // Positions are required; bits 1 and 2 add normals and tangents, nothing else is skinned.
    if ((channelFlags & ~6u) != 1)
        return;
    shader->SetValueParam(s_VertCount, 4, &vertexCount);
    const int32_t kernel = int32_t(4 * (bonesPerVertex / 2) + ((channelFlags / 2) % 4));
    shader->SetKernelResource(kernel, s_Bones, ComputeBufferIDOf(bones));
    shader->SetKernelResource(kernel, s_SourceVBO, ComputeBufferIDOf(sourceVertices));
    shader->SetKernelResource(kernel, s_SourceSkin, ComputeBufferIDOf(sourceSkin));
    shader->SetKernelResource(kernel, s_MeshVertsOut, ComputeBufferIDOf(output));
    shader->Dispatch(*this, kernel, ComputeGroupsOf64(vertexCount), 1, 1);
}

void GfxDevice::ApplyBlendShapesCompute(GfxBuffer* vertices, GfxBuffer* blendShapes, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelFlags, float weight)
{
    ComputeShader* shader = LoadBuiltinComputeShader("Internal-BlendShape.compute");
    if (shader == nullptr)
        return;
    static const FastPropertyName s_InOutMeshVertices("inOutMeshVertices");
    static const FastPropertyName s_InBlendShapeVertices("inBlendShapeVertices");
    static const FastPropertyName s_FirstVert("g_FirstVert");
    static const FastPropertyName s_VertCount("g_VertCount");
    static const FastPropertyName s_Weight("g_Weight");
    if ((channelFlags & ~6u) != 1 || vertexCount == 0)
        return;
    shader->SetValueParam(s_FirstVert, 4, &firstVertex);
    shader->SetValueParam(s_VertCount, 4, &vertexCount);
    shader->SetValueParam(s_Weight, 4, &weight);
    const int32_t kernel = (channelFlags & 6u) == 6u ? 2 : int32_t((channelFlags >> 1) & 1u);
    shader->SetKernelResource(kernel, s_InOutMeshVertices, ComputeBufferIDOf(vertices));
    shader->SetKernelResource(kernel, s_InBlendShapeVertices, ComputeBufferIDOf(blendShapes));
    shader->Dispatch(*this, kernel, ComputeGroupsOf64(vertexCount), 1, 1);
}
