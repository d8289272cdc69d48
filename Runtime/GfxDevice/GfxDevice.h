// The abstract graphics device: one object through which every renderer, camera, texture and
// shader issues GPU work. Its 279 virtual operations (the two destructors, then the rows of
// GfxDeviceOps.def in the same order) keep one slot order for every device; about a fifth are
// pure, the others have a default body here (GfxDevice.cpp, GfxDeviceOperations.cpp) that is a
// no-op, a fixed answer or logic the back ends inherit. Beside the operations the device keeps
// the state every back end shares: the transforms and the built-in shader values derived from
// them, the render-target bookkeeping, the frame statistics and the stereo support.
//
// The back ends derive from GfxThreadableDevice: the OpenGL ES device (GfxDeviceGLES.h) or the
// Metal device (GfxDeviceMetal.h), as the shell chose; a recording client may stand in front of
// the real device (threaded/GfxDeviceClient.h). Main-thread code reaches the device through
// GetGfxDevice, code on the device's own thread through GetRealGfxDevice.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/ComputeShaderKernel.h"
#include "Runtime/Threads/Thread.h"

// The engine's render surface: a colour or depth buffer of a render texture or of a display.
// A back end allocates its own larger record (GetRenderSurfaceStructSize) that begins with this
// one; records are plain data, copied by bytes (AliasRenderSurfacePlatform).
struct RenderSurfaceBase
{
    // Create flags.
    enum Flags : uint32_t
    {
        kCreateMipmaps = 0x2,
        // No storage of the device's own: a display surface (the shell keeps the storage), or a
        // surface whose back-end creation failed.
        kDisplaySurface = 0x40,
        // With kCreateMipmaps: the device regenerates the chain after each pass that renders to it.
        kAutoGenerateMips = 0x80,
        kDynamicallyScalable = 0x100,
        // Keeps a dynamically scalable depth surface at its full size.
        kNoDepthScaling = 0x1000,
        // Memoryless: its contents are never loaded or stored (store action don't care).
        kMemoryless = 0x2000,
        // Stored top-down: rectangles are flipped for it (FlipRectForRenderSurface).
        kStoredFlipped = 0x8000,
    };
    uint32_t textureID = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // Equal to the size at creation; dynamic resolution changes them.
    uint16_t scaledWidth = 0;
    uint16_t scaledHeight = 0;
    // Depth or slice count.
    uint16_t depth = 0;
    uint8_t mipCount = 0;
    int32_t depthFormat = 0;
    int32_t samples = 1;
    uint32_t flags = 0;
    TextureDimension dimension = kTexDimNone;
    // Load and store action bytes (RenderBufferLoadAction, RenderBufferStoreAction).
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    bool colorSurface = true;
    bool backBuffer = false;
    // A threaded client's record: the real device's surface is looked up (GetRealRenderSurface).
    bool clientSurface = false;
    // What an anti-aliased surface resolves into at the end of a render pass.
    RenderSurfaceBase* resolveTarget = nullptr;
};

// The flags word of a client record is also written by the render thread (kDisplaySurface when
// its creation failed there): read it with these wherever that may happen.
inline uint32_t LoadRenderSurfaceFlags(const RenderSurfaceBase& surface)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(surface.flags)).load(std::memory_order_acquire);
}
inline void OrRenderSurfaceFlags(RenderSurfaceBase& surface, uint32_t bits)
{
    std::atomic_ref<uint32_t>(surface.flags).fetch_or(bits, std::memory_order_acq_rel);
}

// The real device's surface for a surface: the one a threaded client's record points to, or the
// surface itself. Null stays null.
RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface);

// Render-target load and store actions of one attachment.
enum RenderBufferLoadAction : int32_t
{
    kRenderBufferLoadLoad = 0,
    kRenderBufferLoadClear = 1,
    kRenderBufferLoadDontCare = 2,
};
enum RenderBufferStoreAction : int32_t
{
    kRenderBufferStoreStore = 0,
    kRenderBufferStoreResolve = 1,
    kRenderBufferStoreStoreAndResolve = 2,
    kRenderBufferStoreDontCare = 3,
};

// Which surfaces a draw goes to: colour attachments, depth, the mip, face (-1 none), slice and
// the per-attachment load and store actions.
struct RenderTargetSetup
{
    static constexpr int kMaxColorAttachments = 8;
    RenderSurfaceBase* color[kMaxColorAttachments] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    RenderBufferLoadAction colorLoadAction[kMaxColorAttachments] = {};
    RenderBufferStoreAction colorStoreAction[kMaxColorAttachments] = {};
    RenderBufferLoadAction depthLoadAction = kRenderBufferLoadLoad;
    RenderBufferStoreAction depthStoreAction = kRenderBufferStoreStore;

    // One colour attachment with the depth surface, loaded and stored.
    void InitSingle(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface);
};

// The largest rectangle of the source's aspect inside the destination, centred, sizes rounded
// down; empty for an empty source.
RectInt AspectFitRect(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight);

// One attachment of a render pass: its surface, load action (0 load, 1 clear, 2 don't care),
// store action (0 store, 1 resolve, 2 store and resolve, 3 don't care), clear value (a colour, or
// for the depth attachment the depth and stencil) and the target within the surface, packed:
// bits 28-31 cube face, 20-27 mip level, 0-19 depth slice, each signed.
struct RenderPassAttachment
{
    RenderSurfaceBase* surface = nullptr;
    int32_t loadAction = kRenderBufferLoadLoad;
    int32_t storeAction = kRenderBufferStoreStore;
    float clearColor[4] = {};
    float clearDepth = 1.0f;
    int32_t clearStencil = 0;
    int32_t packedTarget = 0;

    static int32_t PackTarget(int32_t cubeFace, int32_t mipLevel, int32_t depthSlice);
    int32_t GetCubeFace() const { return packedTarget >> 28; }
    int32_t GetMipLevel() const { return int32_t(uint32_t(packedTarget) << 4) >> 24; }
    int32_t GetDepthSlice() const { return int32_t(uint32_t(packedTarget) << 12) >> 12; }
};

// One sub-pass: the attachments it reads as inputs and those it writes as colour targets (by
// index into the pass's attachments), and whether it only reads the depth attachment.
struct RenderSubPass
{
    dynamic_array<int32_t> inputAttachments;
    dynamic_array<int32_t> colorAttachments;
    bool readOnlyDepth = false;
};

// What BeginRenderPass takes: the sub-passes, the attachments and the depth attachment's index
// (-1 none).
struct RenderPassSetup
{
    dynamic_array<RenderSubPass> subPasses;
    dynamic_array<RenderPassAttachment> attachments;
    int32_t depthAttachment = -1;
};

// The load and store actions the emulated render pass binds in one sub-pass: one per colour
// attachment of the sub-pass, and the depth attachment's.
struct RenderSubPassActions
{
    dynamic_array<int32_t> colorLoadActions;
    dynamic_array<int32_t> colorStoreActions;
    int32_t depthLoadAction = kRenderBufferLoadLoad;
    int32_t depthStoreAction = kRenderBufferStoreStore;
};

// The built-in shader values that programs read, indexed like the built-in names: 121 vectors
// (38 "_ProjectionParams"; 8 to 15 the light positions, which start as (1, 0, 0, 0)), 21 matrices
// (0 device projection, 1 view, 2 inverse view, 3 view-projection) and 25 texture environments
// of six int32 each (0, 0, 1, 0, 0, -1 at start). Any change sets the dirty byte; the parameter
// upload clears it.
struct BuiltinShaderParamValues
{
    static constexpr int kVectorCount = 121;
    static constexpr int kMatrixCount = 21;
    static constexpr int kTexEnvCount = 25;
    static constexpr int kVectorProjectionParams = 38;
    static constexpr int kFirstLightPosition = 8;
    static constexpr int kLightPositionCount = 8;
    static constexpr int kMatrixProjection = 0;
    static constexpr int kMatrixView = 1;
    static constexpr int kMatrixInverseView = 2;
    static constexpr int kMatrixViewProjection = 3;

    struct TexEnv
    {
        int32_t values[6];
    };

    BuiltinShaderParamValues();

    uint8_t dirty;
    Vector4f vectors[kVectorCount];
    Matrix4x4f matrices[kMatrixCount];
    TexEnv texEnvs[kTexEnvCount];
};

// What SaveDeviceState captures and RestoreDeviceState puts back, in this order: the built-in
// values, the transforms, and the state from the frame-in-progress flag to the state-dirty flag.
// Render-state objects, viewport, statistics and render passes are not part of it.
struct GfxDeviceState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionAsSet;
    Matrix4x4f worldViewMatrix;
    bool worldViewDirty = false;
    bool insideFrame = false;
    int32_t cubeFace = -1;
    int32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t singlePassStereo = 0; // 0 off, 1 side by side, 2 instancing
    int32_t stereoEyeMask = 3;    // bit 0 left, bit 1 right
    bool invertProjectionMatrix = false;
    bool userBackfaceMode = false;
    int32_t forcedCullMode = -1;
    float globalDepthBias = 0.0f;
    float globalSlopeDepthBias = 0.0f;
    bool stateDirty = true;

    GfxDeviceState();
};

typedef void (*GfxDeviceEventCallback)(GfxDevice& device, int32_t phase);

// The batch the device's own dynamic batching builds, from BeginDynamicBatching to
// EndDynamicBatching (DynamicBatching.cpp): one dynamic-VBO chunk that meshes are transformed
// into. Counts are in the topology's own indices (quad indices for quads).
struct GfxDynamicBatchState
{
    bool active = false;
    uint64_t startTicks = 0;
    uint32_t channels = 0;
    uint32_t requestedChannels = 0;
    uint64_t maxVertices = 0;
    uint64_t maxIndices = 0;
    uint64_t verticesWritten = 0;
    uint64_t indicesWritten = 0;
    uint32_t meshes = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t stride = 0;
    uint8_t* vertexPointer = nullptr;
    uint8_t* indexPointer = nullptr;
    VertexDeclaration* declaration = nullptr;
};

class ImmediateModeState;

class GfxDevice
{
public:
    // The device's own allocations (records, arrays) take the label.
    explicit GfxDevice(MemLabelId label = MemLabelIdentifier::GfxDevice);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Slots 0 and 1. The base frees what it made; buffers still registered are the back end's.
    virtual ~GfxDevice();
    // State and render state
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual bool GetBackEndFlag();
    virtual void SetActiveGraphicsTier(int32_t tier);
    virtual void SetMaxBufferedFrames(int32_t count);
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier();
    virtual int32_t GetRenderJobCount(int32_t itemCount);
    virtual int32_t GetRenderJobMinItemCount();
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    virtual void SetStencilRef(int32_t stencilRef);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int32_t cullMode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() = 0;
    // Transforms and stereo
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual void UpdateStereoViewProjection(int32_t eye);
    virtual void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    virtual void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& matrix);
    virtual void SetStereoEyeVector(int32_t eye, const Vector4f& vector);
    virtual void SetStereoEyeVectors(const Vector4f& left, const Vector4f& right);
    virtual void SetBindingIds(int32_t first, int32_t second, int32_t third, int32_t tag, const void* data);
    virtual void SetStereoActiveEye(int32_t eyeMask);
    virtual void SaveStereoConstants();
    virtual void RestoreStereoConstants();
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix();
    virtual const Matrix4x4f& GetViewMatrix();
    virtual const Matrix4x4f& GetProjectionMatrix();
    virtual const Matrix4x4f& GetDeviceProjectionMatrix();
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY);
    virtual void SetNormalizationBackface(bool enable) = 0;
    // Viewport, scissor, textures and GPU programs
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() = 0;
    virtual RectInt GetCurrentViewport();
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() = 0;
    virtual RectInt GetScissorRect() = 0;
    // Single-pass stereo: the scissor rectangles of eyes 0 and 1; the active eye's is set (eye 1's
    // when eye 1 is active, else eye 0's).
    void SetStereoScissorRect(const RectInt rects[2]);
    const RectInt& GetStereoScissorRect(int32_t eye) const { return m_StereoSupport.GetEyeScissorRect(eye); }
    virtual void SetTextures(ShaderType stage, int32_t count, const GfxTextureBinding* bindings) = 0;
    virtual void SetStageBuffers(ShaderType stage, int32_t count, const GfxBufferBinding* bindings);
    virtual void SetTextureParams(TextureID texture, const GfxTextureParams& params) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output);
    virtual void SetShadersMainThread(const GfxPassPrograms* programs, const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) = 0;
    virtual bool IsShaderActive(ShaderType stage) = 0;
    virtual void DestroySubProgram(SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Constant buffers and buffers
    virtual void UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size);
    virtual void SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount);
    virtual void AllocateConstantBufferUpdateMemory(void** blocks, const int32_t* sizes, int32_t count);
    virtual void UpdateConstantBuffersFromJob(JobGroupHandle& fence, void* const* blocks, const int32_t* bufferIDs, const int32_t* sizes, int32_t count);
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual GfxBuffer* CreateDynamicVBOBuffer(GfxScratchMemory** scratch, uint64_t size, uint32_t target, uint32_t updateMode);
    virtual void MapDynamicVBOScratch(GfxScratchMemory* scratch, GfxBuffer* buffer, uint64_t size);
    virtual void* BeginBufferWriteWhole(GfxBuffer* buffer);
    virtual void UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int32_t count, uint32_t firstByte, uint32_t endByte);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual void DrawItemBatch(const GfxDrawItemBatch* batch);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels);
    virtual GfxBuffer* GetChunkBuffer(int32_t kind, uint32_t elementCount, uint32_t& elementSize);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    virtual GeometryBufferReference ReserveSharedGeometryBuffer(int32_t kind, uint32_t count, uint32_t stride);
    // Geometry jobs, dynamic batching, shared data and skinning
    virtual void DrawBuffersFromGeometryJob(const GeometryBufferReference& vertices, uint32_t vertexStride, const GeometryBufferReference& indices, uint32_t indexStride, GeometryJobFence fence, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);
    virtual void ScheduleGeometryJobs(GeometryJobFunc jobFunction, const GeometryJobInstruction* instructions, uint32_t count);
    // True only when a threaded device recorded the jobs for its render thread, because a chunk
    // had no mapping yet: they run later then.
    virtual bool ScheduleDynamicVBOGeometryJobs(GeometryJobFence fence, GeometryJobForEachFunc jobFunction, GeometryJobFunc combineFunction, GeometryJobPrepareFunc prepareFunction, void* jobData, uint32_t jobCount, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk);
    virtual void PutGeometryJobGroupHandle(GeometryJobFence& fence);
    virtual void SyncAsyncJobs();
    virtual void EndGeometryJobFrame();
    virtual void BeginDynamicBatching(uint32_t channels, uint32_t requestedChannels, uint32_t stride, VertexDeclaration* declaration, uint64_t maxVertices, uint64_t maxIndices, GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex, uint32_t vertexCount, const void* indices, uint32_t indexCount, uint64_t streamInfo, uint64_t transformFlags);
    virtual void EndDynamicBatching(int32_t transformType);
    virtual void AddSetPassCallStat();
    virtual void ReleaseSharedMeshData(SharedMeshDataBase* data);
    virtual void ReleaseSharedArrayData(SharedArrayData* data);
    virtual void ReleaseThreadSharedObject(GfxThreadSharedObject* object);
    virtual GPUSkinPoseBuffer* CreateGPUSkinningPoseBuffer();
    virtual void InitGPUSkinningPoseBuffer(GPUSkinPoseBuffer* buffer);
    virtual GPUSkinPoseBuffer* CreateAndInitGPUSkinningPoseBuffer();
    virtual void DeleteGPUSkinningPoseBuffer(GPUSkinPoseBuffer* buffer);
    virtual void UpdateGPUSkinningPoseBuffer(GPUSkinPoseBuffer* buffer, SharedBoneMatrices* matrices);
    virtual void SkinOnGPU(const GPUSkinningDescription* description, const GPUSkinningEntry* entries, int32_t count);
    virtual void SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* sourceSkin, GfxBuffer* bones, GfxBuffer* output, uint32_t vertexCount, uint32_t bonesPerVertex, uint32_t channelFlags);
    virtual void ApplyBlendShapesCompute(GfxBuffer* vertices, GfxBuffer* blendShapes, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelFlags, float weight);
    virtual void UpdateSkinPoseComputeBuffer(GfxBuffer* buffer, SharedBoneMatrices* matrices);
    // Render surfaces
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void MarkActiveSurfacesNotCleared();
    virtual void MarkSurfaceNotCleared(RenderSurfaceHandle surface);
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index = 0) = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() = 0;
    virtual int32_t GetActiveRenderTargetCount() = 0;
    virtual int32_t GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase** depth);
    virtual int32_t GetActiveRenderTargetWidth();
    virtual int32_t GetActiveRenderTargetHeight();
    virtual bool IsActiveRenderTargetBackBuffer();
    virtual RenderSurfaceBase* GetBackBufferColorSurface(int32_t displayIndex = 0);
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void SetFrameTimingUserData(void* data);
    virtual size_t GetRenderSurfaceStructSize(bool colorSurface) = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) = 0;
    virtual void SetColorSurfaceOption(RenderSurfaceBase* surface, bool enable);
    virtual void SetDepthSurfaceOption(RenderSurfaceBase* surface, bool enable);
    virtual void ReconfigureColorSurface(RenderSurfaceBase* surface, int32_t width, int32_t height, bool flag, float value);
    virtual void ReconfigureDepthSurface(RenderSurfaceBase* surface, bool flag, int32_t width, int32_t height, bool secondFlag, float value);
    virtual void SetRenderSurfaceDynamicScale(RenderSurfaceBase* surface, float widthScale, float heightScale);
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source);
    virtual void RegisterRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous);
    // A device's rendering hint for a multisampled surface (4: render it single-sampled).
    virtual void SetRenderSurfaceMSAAHint(RenderSurfaceBase* surface, uint32_t hint);
    virtual bool IsRenderTextureSizeSupported(int32_t width, int32_t height);
    virtual void SetRenderSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags);
    // Textures
    virtual TextureID CreateTextureID();
    virtual void AssignTextureIDToRenderSurface(RenderSurfaceBase* surface);
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t uploadFlags) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags);
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags);
    virtual void GenerateMips(RenderSurfaceBase* surface);
    virtual void CopyTexture(TextureID source, TextureID destination);
    // The mip counts are the textures' own (one mip is copied); z and depth address the slices of
    // a volume, whose element is 0.
    virtual void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination, int32_t destinationElement, int32_t destinationMip,
                                    int32_t destinationMipCount);
    virtual void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                                   int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX,
                                   int32_t destinationY, int32_t destinationZ);
    virtual SparseTextureTileSize CreateSparseTexture(TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount);
    virtual void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size, int32_t rowPitch);
    // Frame, fences and threads
    virtual bool IsThreadable() = 0;
    virtual void FinishFrameWork();
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void InvokeOnMainAndRenderThread(GfxDeviceThreadFunction function);
    virtual void PresentFrame() = 0;
    virtual void PresentFrameForwarded(int32_t presentArgument);
    virtual bool IsValidState();
    virtual bool HandleInvalidState();
    virtual void Flush();
    virtual void Finish() = 0;
    virtual uint32_t InsertCPUFence();
    virtual bool HasCPUFencePassed(uint32_t fence);
    virtual void WaitOnCPUFence(uint32_t fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();
    // Immediate mode
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, uint32_t vertexFormat);
    virtual void ImmediateEnd();
    // Readback, statistics, names and native access
    virtual bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall();
    virtual void SetActiveContext(void* context);
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SyncFrameStats();
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias);
    virtual void BeginProfileEvent(const char* name);
    virtual void EndProfileEvent();
    virtual void ProfileControl(int32_t control, uint32_t parameter);
    virtual void BeginTimerQueries();
    virtual bool EndTimerQueries(bool waitForCompletion);
    virtual void BeginGpuRecorder();
    virtual void EndGpuRecorder();
    virtual void SetGpuRecorderEnabled(bool enabled);
    virtual int32_t GetGpuRecorderSampleCount();
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);
    virtual RenderTextureFormat GetDefaultRenderTextureFormat();
    virtual RenderTextureFormat GetDefaultHDRRenderTextureFormat();
    virtual void* GetNativeGfxDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer);
    // dataSize: 0 hands the plugin the caller's pointer; otherwise a threaded client copies that
    // many bytes for the render thread (the caller's memory may be gone by then).
    virtual void IssuePluginEventAndData(NativePluginEventAndDataCallback callback, int32_t eventID, void* data, uint64_t dataSize);
    virtual void IssuePluginEvent(NativePluginEventAndDataCallback callback, void* value);
    virtual void IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback callback, TextureID texture, const void* parameters);
    virtual void InvokeNativePluginRenderCallbacks(int32_t eventID);
    virtual void IssuePluginRenderCallback(NativePluginRenderUserCallback callback, void* userData);
    // Compute, readback and random-write targets
    virtual ComputeBufferID AllocateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id);
    virtual void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset);
    virtual void GetComputeBufferData(GfxBuffer* buffer, void* data, size_t size, size_t offset);
    virtual void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value);
    virtual void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset);
    virtual void CopyBuffer(GfxBuffer* source, GfxBuffer* destination);
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData* data);
    virtual void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams* request);
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait);
    virtual void SetRandomWriteTargetTexture(int32_t index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasRandomWriteTargets();
    // name: "<shader>.<kernel>" for labels and messages, or null.
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name);
    virtual void DestroyComputeProgram(ComputeProgram*& program);
    // A device that reflects its programs fills the kernel's tables, the variant's constant-buffer
    // layouts and the kernel's loose uniforms from the program (resourcesResolved: the compiler
    // made the tables, only their bind points follow the program); the others leave them.
    virtual void UpdateComputeBindings(ComputeProgram* program, ComputeShaderKernel* kernel, ComputeShaderCBList* constantBuffers, ComputeProgramParamList* uniforms, bool resourcesResolved);
    virtual void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* bufferIDs);
    virtual void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs);
    virtual void SetComputeUniform(ComputeProgram* program, const ComputeProgramParam* parameter, size_t size, const void* data);
    // The count buffers of the data block (dataSize bytes) at their offsets and sizes; dirty bit i:
    // buffer i changed since the kernels using it last ran; a bind point of -1: the kernel does
    // not use the buffer.
    virtual void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs, uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int32_t* bindPoints);
    virtual void UpdateComputeResources(const ComputeResources* resources);
    virtual void SetComputeProgram(ComputeProgram* program);
    virtual void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    virtual void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    virtual void SetAsyncCommandValue(int32_t value);
    // Null-geometry draws, stereo output and device state
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount);
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    virtual void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t baseVertex);
    virtual void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    virtual void SetStereoBackBuffer(int32_t eye);
    virtual void RestoreBackBufferTarget(int32_t value);
    virtual void SetSinglePassStereo(int32_t mode);
    virtual void NotifyVRModule(int32_t event, intptr_t value);
    virtual bool IsBackEndReady();
    virtual int32_t GetBeginFrameResult();
    virtual int32_t QueryBackEndValue();
    virtual bool SetBackBufferForDisplay(int32_t displayIndex);
    virtual void ExecuteAsyncUploads(int32_t timeSliceMs, const AsyncUploadBufferSettings& settings);
    virtual void WaitForAsyncUpload(const AsyncUploadFence& fence, const AsyncUploadBufferSettings& settings);
    virtual void SaveDeviceState(GfxDeviceState& state);
    virtual void RestoreDeviceState(const GfxDeviceState& state);
    virtual void CopyStateFrom(GfxDevice& other);
    virtual void OnRealDeviceThreadChanged(ThreadId thread);
    virtual void ExecuteAsync(int32_t count, GfxAsyncCommandFunction function, GfxAsyncCommandArgs** arguments, void* userData, JobGroupHandle& fence);
    virtual GfxJobsSyncPoint GetDefaultJobsSyncPoint();
    virtual RenderSurfaceBase* CreateProxyRenderSurface();
    virtual void AssignProxyRenderSurface(RenderSurfaceBase** target, RenderSurfaceBase* value);
    virtual void ReleaseProxyRenderSurface(RenderSurfaceBase** surface);
    virtual void BeginAsyncCommand(AsyncCommandEntry* entry, bool flag);
    virtual void EndAsyncCommand(AsyncCommandEntry* entry, bool flag);
    virtual void InvokeDeviceEventCallbacks();
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    virtual bool PollAsyncCommand(AsyncCommand* command);
    virtual void ReleaseAsyncCommand(AsyncCommand* command);
    virtual void BeginRenderPass(const RenderPassSetup* setup);
    virtual void NextSubPass();
    virtual void EndRenderPass();

    // Non-virtual reads and helpers around the operations.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    bool IsInsideFrame() const { return m_State.insideFrame; }
    // Whether images read back from a render target come out with their rows upside down (no
    // device of this program's does: OpenGL ES and Metal read rows in the images' order).
    bool ReadsBackUpsideDown() const { return false; }
    bool IsStateDirty() const { return m_State.stateDirty; }
    int32_t GetStencilRef() const { return m_StencilRef; }
    int32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    // The depth format (0 none, 1 16-bit, 2 24-bit with stencil) of a depth surface made without
    // one of its own.
    int32_t GetDefaultDepthFormat() const { return m_DefaultDepthFormat; }
    int32_t GetSinglePassStereo() const { return m_State.singlePassStereo; }
    int32_t GetStereoActiveEye() const { return m_State.stereoEyeMask; }
    bool GetInvertProjectionMatrix() const { return m_State.invertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_State.userBackfaceMode; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_State.builtins; }
    // Writers set the dirty byte.
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_State.builtins; }
    // The built-in textures have filled their texture environments.
    bool AreBuiltinTexturesInstalled() const { return m_BuiltinTexturesInstalled; }
    void SetBuiltinTexturesInstalled(bool installed) { m_BuiltinTexturesInstalled = installed; }
    // Bit 0: the view changed, bit 1: the projection changed; the back end reads and clears it.
    uint32_t GetChangedMatrices() const { return m_ChangedMatrices; }
    void ClearChangedMatrices() { m_ChangedMatrices = 0; }
    SinglePassStereoSupport& GetStereoSupport() { return m_StereoSupport; }
    GfxJobsSyncPoint GetGfxJobsSyncPoint() const { return m_JobsSyncPoint; }
    void SetGfxJobsSyncPoint(GfxJobsSyncPoint point) { m_JobsSyncPoint = point; }
    // The statistics of the running frame and the saved copy.
    // The frustum of the device's view and projection as RefreshDeviceFrustum last took it (left,
    // right, bottom, top, near, far); not valid until then.
    const Plane* GetCachedFrustum() const { return m_CachedFrustum; }
    bool IsCachedFrustumValid() const { return m_CachedFrustumValid; }
    void SetCachedFrustum(const Plane planes[6])
    {
        for (int i = 0; i < 6; ++i)
            m_CachedFrustum[i] = planes[i];
        m_CachedFrustumValid = true;
    }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }
    FrameTimingManager* GetFrameTimingManager() const { return m_FrameTimingManager; }
    // The dynamic vertex buffer when one was made (null otherwise); GetDynamicVBO makes it.
    DynamicVBO* GetExistingDynamicVBO() const { return m_DynamicVBO.load(std::memory_order_acquire); }
    // True on a recording client that stands in front of the real device.
    bool IsThreadedClient() const { return m_IsThreadedClient; }
    // Graphics-job handles SyncAsyncJobs waits for.
    void AddPendingJobFence(const JobGroupHandle& fence) { m_PendingJobFences.push_back(fence); }
    // The emulation behind the Immediate* operations (null once ReleaseSharedResources ran).
    ImmediateModeState* GetImmediateModeState() const { return m_ImmediateMode; }
    const GfxDynamicBatchState& GetDynamicBatchState() const { return m_DynamicBatch; }

    // The checked entry to SetRenderTargets: a colour count within 0..8 with a surface for
    // each (or a depth surface alone), no depth surface among the colours and no colour surface
    // as the depth. A valid setup becomes the active one (its cube face, mip level and depth
    // slice the device's, state dirty) and is bound; an invalid one logs its error, leaves the
    // previous targets bound and answers false.
    bool SetRenderTargetsCommon(const RenderTargetSetup& setup);
    // One colour surface with its depth, loaded and stored (SetRenderTargetsCommon).
    void SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The last setup SetRenderTargetsCommon accepted.
    const RenderTargetSetup& GetActiveRenderTargetSetup() const { return m_ActiveSetup; }
    int32_t GetActiveCubeFace() const { return m_State.cubeFace; }
    int32_t GetActiveMipLevel() const { return m_State.mipLevel; }
    int32_t GetActiveDepthSlice() const { return m_State.depthSlice; }

    // The checked entries to the render-pass operations. BeginRenderPassCommon validates the
    // pass (each failure logs its error and begins nothing), keeps a copy of it in the device and
    // begins it at sub-pass 0. NextSubPassCommon advances (past the last sub-pass it logs and
    // stays advanced); EndRenderPassCommon ends the pass. Both log outside a pass.
    bool BeginRenderPassCommon(const RenderPassSetup& pass);
    void NextSubPassCommon();
    void EndRenderPassCommon();
    // -1 outside a render pass.
    int32_t GetCurrentSubPass() const { return m_CurrentSubPass; }
    // The active pass as the device keeps it, and the actions the emulation derived per sub-pass.
    const RenderPassSetup& GetRenderPass() const { return m_RenderPass; }
    const dynamic_array<RenderSubPassActions>& GetSubPassActions() const { return m_SubPassActions; }
    // The property names input attachments are bound under ("_KestuFBInput0" ...).
    static constexpr int kFramebufferFetchInputCount = 8;
    const char* GetFramebufferFetchInputName(int32_t index) const;

    // A copy of the surface's record under a new texture id, registered for dynamic resolution
    // like the original; null for a null surface.
    RenderSurfaceBase* DuplicateRenderSurface(TextureID texture, RenderSurfaceBase* surface);
    // A texture id the device frees with itself.
    TextureID CreateAllocatedTextureID();
    // The device's four tables of recently used vertex layouts (the caller picks one).
    static constexpr int32_t kVertexDeclarationMRUCount = 4;
    VertexDeclarationMRU& GetVertexDeclarationMRU(int32_t table) { return m_VertexDeclarationMRUs[table]; }

protected:
    friend DynamicVBO* GetDynamicVBO(GfxDevice& device);
    // A new dynamic vertex buffer for this device (label: the device's): by default one over the
    // device's own buffer operations and the shared geometry buffers.
    virtual DynamicVBO* CreateDynamicVBO();

    friend void AddDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback);
    friend void RemoveDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback);
    // The shared quads index buffers and the chunk buffers are the device's (SharedGeometryBuffers).
    friend GfxBuffer* GetQuadsIndexBuffer(GfxDevice& device, uint32_t quadCount);
    friend void CreateChunkBuffers(GfxDevice& device);
    // Stores the single-pass stereo mode it switches to.
    friend class SinglePassStereoSupport;

    // A surface goes away: it stops being an active target or the back buffer.
    void ForgetRenderSurface(const RenderSurfaceBase* surface);
    // The records the back buffer falls back to without a display's surfaces: a back end whose
    // code reads its own surface type gives records of that type (kept by the back end, with the
    // flags of the base ones). Called from the back end's constructor.
    void UsePlaceholderBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The body of CreateRenderColorSurface and CreateRenderDepthSurface: the record, its back-end
    // creation (a failure leaves it without storage) and its registration for dynamic resolution.
    RenderSurfaceBase* CreateRenderSurface(bool colorSurface, TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, TextureDimension dimension, GraphicsFormat format, uint32_t createFlags);
    // The back end's present: hands the frame's statistics to the shell (AppControllerPresent).
    void SendFrameStatsToShell();

    MemLabelId m_MemoryLabel;
    SinglePassStereoSupport m_StereoSupport;
    GfxDeviceState m_State;
    bool m_BuiltinTexturesInstalled = false;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    int32_t m_StencilRef = 0;
    Plane m_CachedFrustum[6];
    bool m_CachedFrustumValid = false;
    uint32_t m_ChangedMatrices = 0;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int32_t m_MaxBufferedFrames = 0;
    int32_t m_DefaultDepthFormat = 2;
    GfxJobsSyncPoint m_JobsSyncPoint = kGfxJobsSyncPointEndOfFrame;
    bool m_IsThreadedClient = false;
    FrameTimingManager* m_FrameTimingManager = nullptr;
    // Set once (GetDynamicVBO, or the client's constructor); read from any thread.
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr};
    // Vertex buffers of default per-vertex data: 16-byte elements (kind 0) and 28-byte ones
    // (kind 1); the 16-bit index buffer of up to 16384 quads, and the 32-bit one of more with
    // the quads it holds.
    GfxBuffer* m_ChunkBuffers[2] = {};
    GfxBuffer* m_QuadsIndexBuffer = nullptr;
    GfxBuffer* m_LargeQuadsIndexBuffer = nullptr;
    uint32_t m_LargeQuadsCount = 0;
    ImmediateModeState* m_ImmediateMode = nullptr;
    GfxDynamicBatchState m_DynamicBatch;
    dynamic_array<JobGroupHandle> m_PendingJobFences;
    VertexDeclarationMRU m_VertexDeclarationMRUs[kVertexDeclarationMRUCount];
    dynamic_array<GfxDeviceEventCallback> m_DeviceEventCallbacks;
    dynamic_array<TextureID> m_TextureIDsToFree;
    // Every buffer the device created and registered (GfxThreadableDevice::RegisterBuffer).
    GfxBuffer* m_RegisteredBuffers = nullptr;
    // The display's surfaces until a display hands its own over (the placeholders: these records
    // unless the back end gives its own), and the active targets.
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
    RenderSurfaceBase* m_PlaceholderBackBufferColor = &m_BackBufferColor;
    RenderSurfaceBase* m_PlaceholderBackBufferDepth = &m_BackBufferDepth;
    RenderSurfaceBase* m_BackBufferColorSurface = &m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepthSurface = &m_BackBufferDepth;
    RenderSurfaceBase* m_ActiveColor = nullptr;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    RenderTargetSetup m_ActiveSetup;
    // The active render pass (the device's own copy), its sub-pass (-1 outside) and the
    // emulation's actions per sub-pass.
    RenderPassSetup m_RenderPass;
    int32_t m_CurrentSubPass = -1;
    dynamic_array<RenderSubPassActions> m_SubPassActions;
};

// Appends the function to the device's event callbacks (InvokeDeviceEventCallbacks).
void AddDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback);
// Takes every entry of the function out of the device's event callbacks.
void RemoveDeviceEventCallback(GfxDevice& device, GfxDeviceEventCallback callback);
// The camera code's reach into the embedded stereo support.
const Vector4f& GetStereoEyeVector(GfxDevice& device, int32_t eye);
void SetStereoBothEyesUpload(GfxDevice& device, uint8_t enabled);
int32_t GetGfxDeviceStereoActiveEye(GfxDevice& device);
// True unless single-pass stereo mode 1 runs; then whether the mask holds the eye's bit (eye 0
// the value 1, eye 1 the value 2; exchanged with swap).
bool ShouldDrawForStereoEye(GfxDevice& device, int32_t eye, int32_t eyeMask, bool swap);
// Makes the back buffer the active render target (what RenderTexture::SetActive does for null).
void SetBackBufferActive(GfxDevice& device);
// The graphics start-up's activation of the back buffer: the render-texture layer, above the
// device, installs its own (RenderTexture::SetActive for none); null restores SetBackBufferActive.
typedef void (*BackBufferActivationFunction)();
void SetBackBufferActivationFunction(BackBufferActivationFunction function);
// Converts a bottom-left-origin rectangle for a surface stored top-down (a back buffer, or a
// surface created stored flipped); any other surface, or none, leaves it.
void FlipRectForRenderSurface(const RenderSurfaceBase* surface, RectInt& rect);

// The bodies of SkinOnGPUCompute and ApplyBlendShapesCompute: dispatches of the built-in compute
// shaders, which live above the device (the shader layer installs them). Without them the two
// do nothing.
typedef void (*GfxComputeSkinningFunction)(GfxDevice& device, GfxBuffer* sourceVertices, GfxBuffer* sourceSkin, GfxBuffer* bones, GfxBuffer* output, uint32_t vertexCount, uint32_t bonesPerVertex, uint32_t channelFlags);
typedef void (*GfxComputeBlendShapesFunction)(GfxDevice& device, GfxBuffer* vertices, GfxBuffer* blendShapes, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelFlags, float weight);
void SetGfxComputeSkinningFunctions(GfxComputeSkinningFunction skinning, GfxComputeBlendShapesFunction blendShapes);

// The asynchronous command queue's calls on the real device.
bool PollAsyncCommandOnRealDevice(AsyncCommand* command);
void ReleaseAsyncCommandOnRealDevice(AsyncCommand* command);

// The process-wide device globals and the device's life (creation with its threading mode,
// shutdown). Main-thread code uses GetGfxDevice; only code on the device's own thread (the
// render-thread worker, the back ends) uses GetRealGfxDevice. Both are null before
// InitializeGfxDevice and after DestroyGfxDevice; the Unchecked forms are the same globals.
GfxDevice* GetGfxDevice();
GfxDevice* GetUncheckedGfxDevice();
void SetGfxDevice(GfxDevice* device);
bool IsGfxDeviceCreated();
GfxDevice* GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
// The real device exists (it outlives the main-thread one behind a client until the client goes).
bool IsRealGfxDeviceCreated();
// Records the thread that owns the real device and tells the real device
// (OnRealDeviceThreadChanged) when one exists.
void SetRealGfxDeviceThread(ThreadId thread);
// Whether the calling thread is the one that owns the real device.
bool IsRealGfxDeviceThread();

GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(GfxThreadingMode mode);
// The mode the boot options ask for, first match winning: "force-gfx-direct" 0, "force-gfx-st"
// 1, "force-gfx-mt" 2; a run that is not interactive 1; "gfx-disable-mt-rendering" 0; more than
// one processor core 2, else 0. The first form asks the session and the machine.
GfxThreadingMode GetGfxThreadingModeFromOptions();
GfxThreadingMode GetGfxThreadingModeFromOptions(bool interactive, int processorCount);
// The mode a renderer can run in: only renderers 2, 4, 13, 14, 16, 18, 21, 22 and 23 keep a
// threaded mode (OpenGL ES always runs direct), and mode 4 stays 4 only for 13, 18, 21, 22, 23.
GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int32_t renderer);
// The renderer of the shell's interface code: 2 → 8, 3 → 11, 4 → 16, anything else 4.
GfxDeviceRenderer GetRendererFromRenderingAPI(int32_t api);

// Start-up (once, main thread): chooses the threading mode, creates the device for the shell's
// interface, reads the jobs sync point, finishes the capabilities, makes the back buffer active,
// installs the two graphics-jobs player-loop steps and tells the shell (callbackGfxInited).
// Null when no device could be made; the threading mode is then the options' choice again.
GfxDevice* InitializeGfxDevice();
// Stores the adjusted mode for the renderer and creates the device (main-thread device: the real
// one, or a client in front of it); null, with the mode restored, on failure.
GfxDevice* CreateGfxDeviceWithThreadingMode(int32_t renderer, bool clientFlag);
// Creates the device the current threading mode asks for: the real device (modes 0 and 5), or
// a client in front of it whose real device GetRealGfxDevice answers. The flag goes to the
// client unchanged.
GfxDevice* CreateClientOrRealGfxDevice(int32_t renderer, bool clientFlag);
// Makes the calling thread the real-device thread and asks the renderer's factory: OpenGL ES
// for 8, 11 and 17, Metal for 16; null for any other renderer.
GfxDevice* CreateRealGfxDevice(int32_t renderer);
// The device's default sync point, replaced by "gfx-jobs-sync" when it names one of its four
// values exactly (case-sensitive).
void ReadGfxJobsSyncPointOption(GfxDevice& device);
// Shutdown: the shared geometry buffers go, then the main-thread device, the capabilities'
// data, the texture id map, the render-surface map and the asynchronous command queue. Both
// device globals are cleared (the real one too when it is the same device). Nothing before
// InitializeGfxDevice.
void DestroyGfxDevice();
// The real device's destruction (a render-thread worker's, behind a client).
void DestroyRealGfxDevice();

// The key's declaration through the device's recently-used table of the index (0 to 3), asking
// the device's GetVertexDeclaration on a miss. Only the thread that drives the device calls it.
VertexDeclaration* GetVertexDeclarationCached(GfxDevice& device, const VertexChannelsInfo& key, int32_t table);

// A factory a test puts in place of the renderer's back end (null removes it). Only tests call
// it: it lets the real creation path run over a test device.
typedef GfxDevice* (*GfxDeviceFactory)();
void SetGfxDeviceFactoryForTesting(int32_t renderer, GfxDeviceFactory factory);

// The graphics layer's device-side state (built once, kept for the process).
void CreateGraphicsDeviceState();
// Waits for the main-thread device's asynchronous jobs.
void SyncGfxDeviceJobs();
// Waits for them when the point is kGfxJobsSyncPointImmediate or the device's configured point,
// then drains the asynchronous command queue.
void SyncGfxDeviceJobsAtPoint(GfxJobsSyncPoint point);
// The device's end-of-frame clean-up, right before the present: released shared geometry
// buffers, the geometry-job frame, the device's event callbacks.
void EndOfFrameGfxDeviceCleanup(GfxDevice& device);
