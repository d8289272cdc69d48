// The device's shared state and the default bodies of its first operations, from the
// destructors to UpdateSkinPoseComputeBuffer; those of the geometry jobs (GeometryJobs.cpp),
// the shared geometry and chunk buffers (SharedGeometryBuffers.cpp), the dynamic batching
// (DynamicBatching.cpp) and the immediate mode (ImmediateMode.cpp) live with them.
#include "Runtime/GfxDevice/GfxDevice.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

BuiltinShaderParamValues::BuiltinShaderParamValues()
    : dirty(0)
{
    std::memset(matrices, 0, sizeof(matrices));
    for (int i = 0; i < kLightPositionCount; ++i)
        vectors[kFirstLightPosition + i] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (TexEnv& texEnv : texEnvs)
        texEnv = TexEnv{{0, 0, 1, 0, 0, -1}};
}

GfxDeviceState::GfxDeviceState()
{
    std::memset(worldMatrix.m_Data, 0, sizeof(worldMatrix.m_Data));
    std::memset(projectionAsSet.m_Data, 0, sizeof(projectionAsSet.m_Data));
    std::memset(worldViewMatrix.m_Data, 0, sizeof(worldViewMatrix.m_Data));
}

GfxDevice::GfxDevice(MemLabelId label)
    : m_MemoryLabel(label)
    , m_PendingJobFences(label)
    , m_DeviceEventCallbacks(label)
    , m_TextureIDsToFree(MemLabelIdentifier::DynamicArray)
{
    m_BackBufferColor.backBuffer = true;
    m_BackBufferColor.flags = RenderSurfaceBase::kDisplaySurface;
    m_BackBufferDepth.backBuffer = true;
    m_BackBufferDepth.colorSurface = false;
    m_BackBufferDepth.flags = RenderSurfaceBase::kDisplaySurface;
    m_StereoSupport.Initialize(nullptr, *this);
    m_ImmediateMode = KESTU_NEW(ImmediateModeState, MemLabelIdentifier::GfxDevice, *this);
}

GfxDevice::~GfxDevice()
{
    if (DynamicVBO* dynamicVBO = m_DynamicVBO.exchange(nullptr))
        KESTU_DELETE(dynamicVBO, m_MemoryLabel);
    if (m_ImmediateMode != nullptr)
        KESTU_DELETE(m_ImmediateMode, MemLabelIdentifier::GfxDevice);
    m_ImmediateMode = nullptr;
    // The back end deleted its buffers: the shared record must not hand them out again.
    ForgetSharedGeometryBuffersOf(*this);
    ForgetTransientGeometryBuffersOf(*this);
    for (TextureID texture : m_TextureIDsToFree)
        ::FreeTextureID(texture);
    m_TextureIDsToFree.clear();
}

// ---------------------------------------------------------------------------------------------
// State and render state

void GfxDevice::InvalidateState()
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->ResetCurrentVertex();
    m_State.userBackfaceMode = false;
    m_State.forcedCullMode = kCullUnknown;
    m_State.stateDirty = true;
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

bool GfxDevice::GetBackEndFlag()
{
    return false;
}

void GfxDevice::SetActiveGraphicsTier(int32_t tier)
{
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int32_t count)
{
    m_MaxBufferedFrames = count;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    if (m_State.invertProjectionMatrix == enable)
        return;
    m_State.invertProjectionMatrix = enable;
    m_State.stateDirty = true;
    BuiltinShaderParamValues& builtins = m_State.builtins;
    builtins.vectors[BuiltinShaderParamValues::kVectorProjectionParams].x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = builtins.matrices[BuiltinShaderParamValues::kMatrixProjection];
    for (int column = 0; column < 4; ++column)
        projection.Get(1, column) = -projection.Get(1, column);
    m_ChangedMatrices |= 2;
    builtins.dirty = 1;
    MultiplyMatrices4x4f(projection, builtins.matrices[BuiltinShaderParamValues::kMatrixView], builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
}

void GfxDevice::BlendBarrier()
{
}

int32_t GfxDevice::GetRenderJobCount(int32_t)
{
    return 1;
}

int32_t GfxDevice::GetRenderJobMinItemCount()
{
    return 128;
}

void GfxDevice::SetStencilRef(int32_t stencilRef)
{
    m_StencilRef = stencilRef;
}

// ---------------------------------------------------------------------------------------------
// Transforms and stereo

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    SetWorldMatrix(matrix);
    SetNormalizationBackface((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldViewDirty = true;
    m_State.worldMatrix = matrix;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& builtins = m_State.builtins;
    m_State.worldViewDirty = true;
    builtins.dirty = 1;
    builtins.matrices[BuiltinShaderParamValues::kMatrixView] = matrix;
    InvertMatrix4x4Affine(matrix, builtins.matrices[BuiltinShaderParamValues::kMatrixInverseView]);
    m_State.worldMatrix = Matrix4x4f::identity;
    MultiplyMatrices4x4f(builtins.matrices[BuiltinShaderParamValues::kMatrixProjection], matrix, builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
    m_ChangedMatrices |= 1;
    if (m_State.singlePassStereo != 0)
    {
        SetStereoMatrix(0, kStereoMatrixView, matrix);
        SetStereoMatrix(1, kStereoMatrixView, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& builtins = m_State.builtins;
    builtins.dirty = 1;
    Matrix4x4f& deviceProjection = builtins.matrices[BuiltinShaderParamValues::kMatrixProjection];
    deviceProjection = matrix;
    // The convention is the real device's: behind a client it is the back end that draws. A
    // client computes it itself (the conversion reads only the capabilities): the render thread
    // may own the real device at this moment.
    GfxDevice& real = IsRealGfxDeviceCreated() && !m_IsThreadedClient ? *GetRealGfxDevice() : *this;
    real.CalculateDeviceProjectionMatrix(deviceProjection, GetGraphicsCaps().usesMinusOneToOneClipDepth, m_State.invertProjectionMatrix);
    m_State.projectionAsSet = matrix;
    m_ChangedMatrices |= 2;
    if (m_State.singlePassStereo != 0)
    {
        SetStereoMatrix(0, kStereoMatrixProjection, matrix);
        SetStereoMatrix(1, kStereoMatrixProjection, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    BuiltinShaderParamValues& builtins = m_State.builtins;
    builtins.dirty = 1;
    MultiplyMatrices4x4f(builtins.matrices[BuiltinShaderParamValues::kMatrixProjection], builtins.matrices[BuiltinShaderParamValues::kMatrixView], builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
}

void GfxDevice::UpdateStereoViewProjection(int32_t eye)
{
    m_StereoSupport.UpdateEyeViewProjection(eye);
}

void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    m_StereoSupport.SetStereoMatrix(eye, kind, matrix);
}

void GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& matrix)
{
    m_StereoSupport.GetStereoMatrix(eye, kind, matrix);
}

void GfxDevice::SetStereoEyeVector(int32_t eye, const Vector4f& vector)
{
    m_StereoSupport.SetEyeVector(eye, vector);
}

void GfxDevice::SetStereoEyeVectors(const Vector4f& left, const Vector4f& right)
{
    m_StereoSupport.SetEyeVector(0, left);
    m_StereoSupport.SetEyeVector(1, right);
}

void GfxDevice::SetBindingIds(int32_t, int32_t, int32_t, int32_t, const void*)
{
}

void GfxDevice::SetStereoActiveEye(int32_t eyeMask)
{
    m_State.stereoEyeMask = eyeMask;
    m_State.stateDirty = true;
}

void GfxDevice::SaveStereoConstants()
{
    m_StereoSupport.SaveStereoGlobals();
}

void GfxDevice::RestoreStereoConstants()
{
    m_StereoSupport.RestoreStereoGlobals();
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_State.worldViewDirty)
    {
        MultiplyMatrices4x4f(m_State.builtins.matrices[BuiltinShaderParamValues::kMatrixView], m_State.worldMatrix, m_State.worldViewMatrix);
        m_State.worldViewDirty = false;
    }
    return m_State.worldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_State.worldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_State.builtins.matrices[BuiltinShaderParamValues::kMatrixView];
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_State.projectionAsSet;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_State.builtins.matrices[BuiltinShaderParamValues::kMatrixProjection];
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY)
{
    const bool reversedDepth = GetGraphicsCaps().usesReverseZ;
    if (clipDepthMinusOneToOne)
    {
        if (reversedDepth)
            for (int column = 0; column < 4; ++column)
                matrix.Get(2, column) = -matrix.Get(2, column);
        return;
    }
    if (invertY)
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    // Clip depth from -w..w to 0..w, or to w..0 with a reversed depth buffer.
    const float scale = reversedDepth ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = scale * matrix.Get(2, column) + 0.5f * matrix.Get(3, column);
}

// ---------------------------------------------------------------------------------------------
// Viewport, scissor, textures and GPU programs

RectInt GfxDevice::GetCurrentViewport()
{
    return GetViewport();
}

void GfxDevice::SetStageBuffers(ShaderType, int32_t, const GfxBufferBinding*)
{
}

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output)
{
    return ::CreateGpuProgram(programType, blob, blobSize, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        KESTU_DELETE(program, MemLabelIdentifier::GfxDevice);
}

// ---------------------------------------------------------------------------------------------
// Constant buffers and buffers

void GfxDevice::UpdateConstantBuffer(int32_t, const void*, int32_t)
{
}

void GfxDevice::SetConstantBuffers(const uint64_t*, const uint64_t*, int32_t, int32_t)
{
}

void GfxDevice::AllocateConstantBufferUpdateMemory(void** blocks, const int32_t* sizes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        blocks[i] = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, size_t(sizes[i]), 16);
}

void GfxDevice::UpdateConstantBuffersFromJob(JobGroupHandle& fence, void* const* blocks, const int32_t* bufferIDs, const int32_t* sizes, int32_t count)
{
    if (fence.IsValid())
        SyncJobGroupHandle(fence);
    for (int32_t i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(bufferIDs[i], blocks[i], sizes[i]);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, blocks[i]);
    }
}

GfxBuffer* GfxDevice::CreateDynamicVBOBuffer(GfxScratchMemory** scratch, uint64_t size, uint32_t target, uint32_t updateMode)
{
    if (scratch != nullptr)
        *scratch = nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.updateMode = updateMode;
    desc.dynamicVBO = 1;
    return CreateBuffer(desc);
}

void GfxDevice::MapDynamicVBOScratch(GfxScratchMemory* scratch, GfxBuffer* buffer, uint64_t size)
{
    if (scratch != nullptr)
        scratch->MapFreshRegion(buffer, size);
}

void* GfxDevice::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    return BeginBufferWrite(buffer, 0, 0);
}

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int32_t count, uint32_t firstByte, uint32_t endByte)
{
    const uint32_t mappedSize = endByte > firstByte ? endByte - firstByte : 0;
    uint8_t* mapped = static_cast<uint8_t*>(BeginBufferWrite(buffer, firstByte, mappedSize));
    for (int32_t i = 0; mapped != nullptr && i < count; ++i)
    {
        // A range outside the mapped span would write past it.
        if (ranges[i].offset < firstByte || ranges[i].offset + uint64_t(ranges[i].size) > endByte)
        {
            ErrorStringMsg("UpdateBufferRanges: range %d lies outside the updated span", int(i));
            continue;
        }
        std::memcpy(mapped + (ranges[i].offset - firstByte), ranges[i].source, ranges[i].size);
    }
    EndBufferWrite(buffer, mappedSize);
}

void GfxDevice::DrawItemBatch(const GfxDrawItemBatch*)
{
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsInfo*)
{
    return nullptr;
}

VertexDeclaration* GetVertexDeclarationCached(GfxDevice& device, const VertexChannelsInfo& key, int32_t table)
{
    if (table < 0 || table >= GfxDevice::kVertexDeclarationMRUCount)
        return device.GetVertexDeclaration(&key);
    return device.GetVertexDeclarationMRU(table).Get(device, key);
}

void GfxDevice::DrawBuffers(GfxBuffer*, uint32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*)
{
}

void GfxDevice::DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, VertexDeclaration*, GfxPrimitiveType, ComputeBufferID, uint32_t)
{
}

// ---------------------------------------------------------------------------------------------
// Geometry jobs, dynamic batching, shared data and skinning

void GfxDevice::SyncAsyncJobs()
{
    for (size_t i = m_PendingJobFences.size(); i > 0; --i)
        SyncJobGroupHandle(m_PendingJobFences[i - 1]);
    m_PendingJobFences.clear();
    if (AsyncCommandQueue* queue = GetAsyncCommandQueue())
        queue->Drain();
}

void GfxDevice::AddSetPassCallStat()
{
    ++m_Stats.counters.setPassCalls;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshDataBase* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedArrayData(SharedArrayData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseThreadSharedObject(GfxThreadSharedObject* object)
{
    if (object != nullptr)
        object->Release();
}

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinningPoseBuffer()
{
    return nullptr;
}

void GfxDevice::InitGPUSkinningPoseBuffer(GPUSkinPoseBuffer*)
{
}

GPUSkinPoseBuffer* GfxDevice::CreateAndInitGPUSkinningPoseBuffer()
{
    GPUSkinPoseBuffer* buffer = CreateGPUSkinningPoseBuffer();
    InitGPUSkinningPoseBuffer(buffer);
    return buffer;
}

void GfxDevice::DeleteGPUSkinningPoseBuffer(GPUSkinPoseBuffer*)
{
}

void GfxDevice::UpdateGPUSkinningPoseBuffer(GPUSkinPoseBuffer*, SharedBoneMatrices*)
{
}

void GfxDevice::SkinOnGPU(const GPUSkinningDescription*, const GPUSkinningEntry*, int32_t)
{
}

void GfxDevice::UpdateSkinPoseComputeBuffer(GfxBuffer* buffer, SharedBoneMatrices* matrices)
{
    if (matrices == nullptr)
        return;
    matrices->SyncFence();
    SetComputeBufferData(buffer, matrices->GetMatrices(), matrices->GetCount() * sizeof(Matrix4x4f), 0);
    matrices->Release();
}

// ---------------------------------------------------------------------------------------------
// Render targets

RectInt AspectFitRect(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return RectInt(0, 0, 0, 0);
    // Whichever axis fills the destination; the other scales down, rounded down.
    int32_t width = destinationWidth;
    int32_t height = int32_t(int64_t(sourceHeight) * destinationWidth / sourceWidth);
    if (height > destinationHeight)
    {
        height = destinationHeight;
        width = int32_t(int64_t(sourceWidth) * destinationHeight / sourceHeight);
    }
    return RectInt((destinationWidth - width) / 2, (destinationHeight - height) / 2, width, height);
}

void RenderTargetSetup::InitSingle(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface)
{
    *this = RenderTargetSetup();
    color[0] = colorSurface;
    colorCount = colorSurface != nullptr ? 1 : 0;
    depth = depthSurface;
}

bool GfxDevice::SetRenderTargetsCommon(const RenderTargetSetup& setup)
{
    bool valid = setup.colorCount >= 0 && setup.colorCount <= RenderTargetSetup::kMaxColorAttachments;
    for (int i = 0; valid && i < setup.colorCount; ++i)
        valid = setup.color[i] != nullptr;
    if (!valid || (setup.colorCount == 0 && setup.depth == nullptr))
    {
        ErrorString("Invalid render target setup");
        return false;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (!setup.color[i]->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    m_ActiveSetup = setup;
    m_ActiveColor = setup.colorCount > 0 ? setup.color[0] : nullptr;
    m_ActiveDepth = setup.depth;
    m_State.cubeFace = setup.cubemapFace;
    m_State.mipLevel = setup.mipLevel;
    m_State.depthSlice = setup.depthSlice;
    m_State.stateDirty = true;
    SetRenderTargets(setup);
    return true;
}

void GfxDevice::SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.InitSingle(color, depth);
    SetRenderTargetsCommon(setup);
}

// ---------------------------------------------------------------------------------------------
// Render passes

int32_t RenderPassAttachment::PackTarget(int32_t cubeFace, int32_t mipLevel, int32_t depthSlice)
{
    return int32_t((uint32_t(cubeFace) << 28) | ((uint32_t(mipLevel) & 0xFFu) << 20) | (uint32_t(depthSlice) & 0xFFFFFu));
}

namespace
{
bool IsRenderPassAttachmentIndex(const RenderPassSetup& pass, int32_t index)
{
    return index >= 0 && size_t(index) < pass.attachments.size();
}

// The checks of a pass, first failure wins. Indices outside the attachments and more colour
// attachments than a render target holds are refused too: they would index past the pass.
bool ValidateRenderPass(const RenderPassSetup& pass)
{
    if (pass.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return false;
    }
    if (pass.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return false;
    }
    int32_t referenceWidth = 0;
    int32_t referenceHeight = 0;
    int32_t referenceSamples = 0;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = pass.attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return false;
        }
        // A surface with a zero side (a placeholder) is not compared.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (referenceWidth == 0)
        {
            referenceWidth = surface->width;
            referenceHeight = surface->height;
            referenceSamples = surface->samples;
            continue;
        }
        if (surface->width != referenceWidth || surface->height != referenceHeight)
        {
            ErrorStringMsg("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", referenceWidth, referenceHeight, int(surface->width), int(surface->height), int(i));
            return false;
        }
        if (surface->samples != referenceSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return false;
        }
    }
    if (pass.depthAttachment != -1)
    {
        if (!IsRenderPassAttachmentIndex(pass, pass.depthAttachment))
        {
            ErrorStringMsg("BeginRenderPass: Depth attachment index %d is out of range", int(pass.depthAttachment));
            return false;
        }
        if (pass.attachments[size_t(pass.depthAttachment)].surface->colorSurface)
        {
            ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
            return false;
        }
    }
    for (size_t j = 0; j < pass.subPasses.size(); ++j)
    {
        const RenderSubPass& subPass = pass.subPasses[j];
        if (subPass.colorAttachments.size() > size_t(RenderTargetSetup::kMaxColorAttachments))
        {
            ErrorStringMsg("BeginRenderPass: Too many color attachments in subpass %d", int(j));
            return false;
        }
        for (int32_t index : subPass.colorAttachments)
        {
            if (!IsRenderPassAttachmentIndex(pass, index))
            {
                ErrorStringMsg("BeginRenderPass: Attachment index %d is out of range in subpass %d", int(index), int(j));
                return false;
            }
            if (!pass.attachments[size_t(index)].surface->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return false;
            }
        }
        for (int32_t index : subPass.inputAttachments)
        {
            if (!IsRenderPassAttachmentIndex(pass, index))
            {
                ErrorStringMsg("BeginRenderPass: Attachment index %d is out of range in subpass %d", int(index), int(j));
                return false;
            }
        }
    }
    return true;
}
} // namespace

bool GfxDevice::BeginRenderPassCommon(const RenderPassSetup& pass)
{
    if (!ValidateRenderPass(pass))
        return false;
    if (&pass != &m_RenderPass)
    {
        m_RenderPass.subPasses = pass.subPasses;
        m_RenderPass.attachments = pass.attachments;
        m_RenderPass.depthAttachment = pass.depthAttachment;
    }
    m_CurrentSubPass = 0;
    BeginRenderPass(&m_RenderPass);
    return true;
}

void GfxDevice::NextSubPassCommon()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubPass;
    if (size_t(m_CurrentSubPass) < m_RenderPass.subPasses.size())
        NextSubPass();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPassCommon()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPass();
    m_CurrentSubPass = -1;
}

const char* GfxDevice::GetFramebufferFetchInputName(int32_t index) const
{
    static const char* const kInputNames[kFramebufferFetchInputCount] = {
        "_KestuFBInput0", "_KestuFBInput1", "_KestuFBInput2", "_KestuFBInput3",
        "_KestuFBInput4", "_KestuFBInput5", "_KestuFBInput6", "_KestuFBInput7",
    };
    return index >= 0 && index < kFramebufferFetchInputCount ? kInputNames[index] : "<noninit>";
}

TextureID GfxDevice::CreateAllocatedTextureID()
{
    const TextureID texture = ::CreateTextureID();
    m_TextureIDsToFree.push_back(texture);
    return texture;
}

void GfxDevice::ForgetRenderSurface(const RenderSurfaceBase* surface)
{
    if (m_ActiveColor == surface)
        m_ActiveColor = nullptr;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    for (int i = 0; i < m_ActiveSetup.colorCount; ++i)
        if (m_ActiveSetup.color[i] == surface)
            m_ActiveSetup.color[i] = nullptr;
    if (m_ActiveSetup.depth == surface)
        m_ActiveSetup.depth = nullptr;
    if (m_BackBufferColorSurface == surface)
        m_BackBufferColorSurface = m_PlaceholderBackBufferColor;
    if (m_BackBufferDepthSurface == surface)
        m_BackBufferDepthSurface = m_PlaceholderBackBufferDepth;
}

void GfxDevice::UsePlaceholderBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr || depth == nullptr)
        return;
    color->backBuffer = depth->backBuffer = true;
    color->colorSurface = true;
    depth->colorSurface = false;
    color->flags = m_BackBufferColor.flags;
    depth->flags = m_BackBufferDepth.flags;
    if (m_BackBufferColorSurface == m_PlaceholderBackBufferColor)
        m_BackBufferColorSurface = color;
    if (m_BackBufferDepthSurface == m_PlaceholderBackBufferDepth)
        m_BackBufferDepthSurface = depth;
    m_PlaceholderBackBufferColor = color;
    m_PlaceholderBackBufferDepth = depth;
}

void FillKestuFrameStats(const GfxDeviceStats& frameStats, KestuFrameStats& stats)
{
    const GfxDeviceStats::Counters& counters = frameStats.counters;
    stats = KestuFrameStats();
    stats.counters64a[0] = counters.primitives;
    stats.counters64a[1] = counters.vertices;
    stats.counters64a[2] = counters.dynamicBatchedPrimitives;
    stats.counters64a[3] = counters.dynamicBatchedVertices;
    stats.counters32a[0] = int32_t(counters.drawCalls);
    stats.counters32a[1] = int32_t(counters.batches);
    stats.counters32b[0] = int32_t(counters.setPassCalls);
    stats.counters32b[1] = int32_t(counters.dynamicBatches);
    stats.counters32b[2] = int32_t(counters.dynamicBatchedMeshes);
}

void GfxDevice::SendFrameStatsToShell()
{
    KestuFrameStats stats;
    FillKestuFrameStats(m_Stats, stats);
    AppControllerPresent(&stats);
}

// ---------------------------------------------------------------------------------------------
// Free functions over a device

void AddDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback)
{
    device.m_DeviceEventCallbacks.push_back(callback);
}

void RemoveDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback)
{
    dynamic_array<GfxDeviceEventCallback>& callbacks = device.m_DeviceEventCallbacks;
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
}

const Vector4f& GetStereoEyeVector(GfxDevice& device, int32_t eye)
{
    return device.GetStereoSupport().GetEyeVector(eye);
}

void SetStereoBothEyesUpload(GfxDevice& device, uint8_t enabled)
{
    device.GetStereoSupport().SetBothEyesUpload(enabled != 0);
}

int32_t GetGfxDeviceStereoActiveEye(GfxDevice& device)
{
    return device.GetStereoActiveEye();
}

bool ShouldDrawForStereoEye(GfxDevice& device, int32_t eye, int32_t eyeMask, bool swap)
{
    if (device.GetSinglePassStereo() != 1)
        return true;
    int32_t bit = eye == 0 ? 1 : 2;
    if (swap)
        bit = bit == 1 ? 2 : 1;
    return (eyeMask & bit) != 0;
}

void SetBackBufferActive(GfxDevice& device)
{
    device.SetRenderTargets(device.GetBackBufferColorSurface(0), device.GetBackBufferDepthSurface());
}

void FlipRectForRenderSurface(const RenderSurfaceBase* surface, RectInt& rect)
{
    if (surface == nullptr || (!surface->backBuffer && (surface->flags & RenderSurfaceBase::kStoredFlipped) == 0))
        return;
    const int32_t height = surface->height;
    const int32_t y = std::max(height - rect.y - rect.height, 0);
    rect.height = std::max(height - rect.y - y, 0);
    rect.y = y;
}
