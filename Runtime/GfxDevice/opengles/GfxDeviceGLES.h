// The graphics device over OpenGL ES 2 and 3 (renderers 8, 11 and 17), driven directly by the
// thread that owns the master context; every GL call goes through the call layer (gGL). It
// binds render targets through the framebuffer records of the active context, applies render
// state, keeps buffers, textures and render surfaces as GL objects under their texture IDs,
// reads pixels back and presents through the shell. GPU programs are GLSL programs
// (GpuProgramGLES.h) drawn through DrawBuffers.
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

class GfxDeviceGLES;
class GlslGpuProgramGLES;
class VertexDeclarationCache;
class VertexDeclarationGLES;

// The device's back end of single-pass stereo: viewport and scissor straight to GL, the stereo
// constant buffers as entries of the device's uniform-buffer list, and the per-range draw. A
// member of the device rather than a second base: its viewport and scissor operations have the
// names and signatures of the device's own, which only store the rectangles in stereo.
class SinglePassStereoGLES final : public ISinglePassStereoImpl
{
public:
    explicit SinglePassStereoGLES(GfxDeviceGLES& device) : m_Device(device) {}
    void SetViewport(const RectInt& rect) override;
    // The device's scissor flag is set and the test enabled, so that the device's own scissor
    // operations that follow find them agreeing.
    void ApplyScissorRects(const RectInt rects[2]) override;
    void SetScissorRect(const RectInt& rect) override;
    // Dirty copies are uploaded and the eye's buffers bound; when switching, entries whose two
    // eyes share one buffer are left bound.
    void SetActiveEye(int32_t eye, bool switching) override;
    // The entry of the key (made with the data) becomes the record's stereo buffer.
    void InitStereoConstantBuffer(int32_t recordIndex, uint64_t bufferKey, const void* data) override;
    void UploadStereoRecord(int32_t recordIndex, const StereoGlobalsRecord& record) override;
    void UpdateStereoRecord64(int32_t recordIndex, uint32_t byteOffset, const void* data) override;
    void UpdateStereoRecord16(int32_t recordIndex, uint32_t byteOffset, const void* data) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                     int32_t rangeCount, VertexDeclaration* declaration, bool drawBothEyes) override;
    // The uniform-buffer entry of a record (UniformBufferListGLES::kNotFound before it is made).
    uint32_t GetRecordBuffer(int32_t recordIndex) const;

private:
    void WriteRecord(int32_t recordIndex, uint32_t byteOffset, const void* data, uint32_t size);

    GfxDeviceGLES& m_Device;
    uint32_t m_RecordBuffers[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

// A render surface of this device: a texture under the surface's texture ID, or a renderbuffer.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t renderbuffer = 0;
    // The display's GL internal format (surfaces wrapped from the shell).
    uint32_t internalFormat = 0;
    // Set when the device makes the storage.
    GraphicsFormat format = 0;
    // The separate stencil renderbuffer of a depth surface (0 when none).
    uint32_t stencilRenderbuffer = 0;
    // How many texture IDs name the storage the device made (null for wrapped surfaces).
    int32_t* sharedCount = nullptr;
};

// The kinds of memory barrier the device tracks, in the order of their GL bits.
enum BarrierKindGLES : int32_t
{
    kBarrierVertexAttribArrayGLES = 0,
    kBarrierElementArrayGLES,
    kBarrierUniformGLES,
    kBarrierTextureFetchGLES,
    kBarrierShaderImageAccessGLES,
    kBarrierCommandGLES,
    kBarrierPixelBufferGLES,
    kBarrierTextureUpdateGLES,
    kBarrierBufferUpdateGLES,
    kBarrierFramebufferGLES,
    kBarrierTransformFeedbackGLES,
    kBarrierAtomicCounterGLES,
    kBarrierShaderStorageGLES,
    kBarrierKindCountGLES,
};
// The GL bit of each kind.
extern const uint32_t kBarrierBitsGLES[kBarrierKindCountGLES];
// What a draw can observe (every kind but command, pixel buffer, texture update and buffer
// update), an indirect draw (with command) and a dispatch.
constexpr uint32_t kBarriersNeededByDrawGLES = 0x3C2F;
constexpr uint32_t kBarriersNeededByIndirectDrawGLES = 0x3C6F;
constexpr uint32_t kBarriersNeededByDispatchGLES = 0x382C;

// Cache-line aligned, as the device is allocated.
class alignas(64) GfxDeviceGLES : public GfxThreadableDevice
{
public:
    // Empty until Init: no GL work happens here.
    GfxDeviceGLES();
    // Makes the master context current, sends the shutdown event and frees what the device made.
    ~GfxDeviceGLES() override;

    // Over the shell's master context at the context level (1 OpenGL ES 2.0, 2 to 4 ES 3.x, 5 to
    // 12 desktop core): the call layer and caps, the master context's record, the creation line
    // on the console, the default states and the initialise event. False (nothing sent) when the
    // shell has no context to draw with.
    bool Init(int32_t level);

    // 2 (OpenGL ES 2) or 3 (OpenGL ES 3 and above), from the caps' level.
    int32_t GetAPILevel() const { return m_APILevel; }
    // The caps' context level.
    int32_t GetContextLevel() const;
    DeviceStateGLES& GetDeviceState() { return m_DeviceState; }

    // Memory barriers. A shader write into a resource records the command counter + 1 as its
    // last write; a use of it that needs a kind marks the kind pending while that kind's last
    // barrier is older than the write.
    uint64_t GetBarrierCommandCounter() const { return m_BarrierCommandCounter; }
    uint32_t GetPendingBarriers() const { return m_PendingBarriers; }
    uint32_t GetNeededBarriers() const { return m_NeededBarriers; }
    void MarkBarrierUse(BarrierKindGLES kind, uint64_t lastShaderWrite);
    // Before the next operation: what it can observe (kBarriersNeeded...).
    void SetNeededBarriers(uint32_t mask) { m_NeededBarriers = mask; }
    // Before every draw and dispatch: one glMemoryBarrier with the pending kinds the operation
    // can observe; kinds it cannot stay pending. Nothing at all while none is pending and the
    // operation binds nothing for shader writes.
    void FlushPendingBarriers();
    // An immediate barrier of the kind when its last barrier is older than the write.
    void IssueBarrierIfNeeded(BarrierKindGLES kind, uint64_t lastShaderWrite);

    using GfxDevice::SetRenderTargets;
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetNormalizationBackface(bool enable) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void SetTextures(ShaderType stage, int32_t count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels) override;
    bool IsShaderActive(ShaderType stage) override;
    void DestroySubProgram(SubProgram* subProgram) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // The copy of the constant buffer (id, size) takes the data and uploads before its next use.
    void UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size) override;
    // Where the keys (id, size) of a position differ, the binding moves from the old buffer to
    // the new one (made when missing); the draw's instancing array size is kept.
    void SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount) override;
    UniformBufferListGLES& GetUniformBuffers() { return m_UniformBuffers; }
    // The stereo pair of constant buffers: the buffers (left, size) and (right, size) become the
    // per-eye buffers of (mono, size) when all three exist.
    void SetBindingIds(int32_t left, int32_t right, int32_t mono, int32_t size, const void* data) override;
    SinglePassStereoGLES& GetStereoImpl() { return m_StereoImpl; }
    // The compute-buffer map: buffers of a compute usage under their compute buffer IDs, entered
    // by CreateBuffer and removed by DeleteBuffer.
    void RegisterComputeBuffer(ComputeBufferID id, BufferGLES* buffer);
    void UnregisterComputeBuffer(ComputeBufferID id, const BufferGLES* buffer);
    BufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    // Random-write slots 0 to 7, each a texture or a compute buffer (setting one clears the
    // other), bound before every draw; out-of-range slots warn and change nothing.
    static constexpr int32_t kRandomWriteSlotCount = 8;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    // The slot holds the buffer's compute buffer ID (0 for null).
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override { return m_HighestRandomWriteSlot != -1; }
    TextureID GetRandomWriteTexture(int32_t slot) const { return slot >= 0 && slot < kRandomWriteSlotCount ? m_RandomWriteTextures[slot] : 0; }
    ComputeBufferID GetRandomWriteBuffer(int32_t slot) const { return slot >= 0 && slot < kRandomWriteSlotCount ? m_RandomWriteBuffers[slot] : 0; }
    int32_t GetHighestRandomWriteSlot() const { return m_HighestRandomWriteSlot; }
    // The texture's mip as read-write image of the unit (an sRGB texture through a linear view,
    // nothing without view support), marked written by a shader.
    void BindImageTexture(TextureID texture, int32_t unit, int32_t mip);
    // The compute buffer at the binding (0x7FFFFFFF: none): as shader storage, or with bit 31 as
    // a buffer texture on texture unit (binding & 0xFFFF), with bit 30 as a buffer image on unit
    // (binding & 0x3FFFFFFF); optionally marked used by this frame and written by a shader. A
    // counter binding and byte offset of 0 or more bind its counter: the slot offset / 4 of the
    // counter scratch buffer takes it (the counter there before goes back to its own buffer) and
    // the scratch buffer is bound at the atomic-counter binding.
    void BindComputeBuffer(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool markUsed, bool markWritten);
    // The counter scratch buffer: 256 counters of 4 bytes, made on first use.
    static constexpr int32_t kCounterSlotCount = 256;
    // The compute buffer whose counter is in the scratch slot (0 none).
    ComputeBufferID GetCounterSlotOwner(int32_t slot) const { return slot >= 0 && slot < kCounterSlotCount ? m_CounterSlots[slot] : 0; }

    // Compute buffers for scripts: offsets and sizes are bounded by the buffer (an error
    // otherwise; SetComputeBufferData's size 0 means to the end); reads and copies wait for the
    // shader writes before them with a buffer-update barrier.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* data, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    // Four bytes of the source's counter (in the scratch slot it owns, else its counter buffer)
    // into the destination at the offset (offset + 4 within it).
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    // Buffers of equal sizes only (an error otherwise).
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    // Compute programs (null without compute in the caps): the code is the GLSL compute text;
    // "ERROR: Unable to link compute shader!" after a link failure.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    // The kernel's tables from the linked program: the constant buffers (the variant's list
    // takes new layouts), the loose uniforms, the thread-group size and, unless the compiler
    // resolved them (then only their bind points follow the program), samplers as textures,
    // buffer textures as in-buffers, storage blocks (with their "<name>_counter" atomic
    // counters as the 64-bit value) and images as out-buffers.
    void UpdateComputeBindings(ComputeProgram* program, ComputeShaderKernel* kernel, ComputeShaderCBList* constantBuffers, ComputeProgramParamList* uniforms, bool resourcesResolved) override;
    // The loose uniform through glProgramUniform*: more data than array size x components x
    // columns warns and sets what is expected, less is refused (logged).
    void SetComputeUniform(ComputeProgram* program, const ComputeProgramParam* parameter, size_t size, const void* data) override;
    // Uniform buffers of the pool under compute buffer ids (0 without compute).
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* bufferIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs) override;
    // Each buffer with a bind point: uploaded from the block when its dirty bit is set (its range
    // within the block), then bound.
    void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs, uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindPoints) override;
    // Textures on their units, buffers read and random-write targets (bit 31 of the bind point:
    // a texture image) for the next dispatch.
    void UpdateComputeResources(const ComputeResources* resources) override;
    void SetComputeProgram(ComputeProgram* program) override;
    // After the barriers the dispatch can observe; the indirect arguments (three counts at a
    // 4-aligned offset within the buffer) wait for shader writes with a command barrier.
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    // The GL buffer's name.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void RegisterRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    size_t GetRenderSurfaceStructSize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // The label of the surface's GL texture (its renderbuffer without a texture ID), where the
    // caps have debug labels.
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    // A surface of two or more slices and samples without a texture ID gets one.
    void AssignTextureIDToRenderSurface(RenderSurfaceBase* surface) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    // The record goes with its GL texture (and the units that held it); the ID stays its owner's
    // to free.
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format, int32_t mipCount,
                                uint32_t uploadFlags) override;
    // A GL texture made outside the device, under the ID with the target the dimension and the
    // name give; unregistering forgets it without deleting it.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // The GL name (0 without a record).
    void* GetNativeTexturePointer(TextureID texture) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    // Through glCopyImageSubData between textures whose formats have one block size; a missing
    // texture or another block size logs its error and copies nothing.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination, int32_t destinationElement, int32_t destinationMip,
                            int32_t destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth,
                           TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX, int32_t destinationY,
                           int32_t destinationZ) override;
    void SetTextureName(TextureID texture, const char* name) override;
    SparseTextureTileSize CreateSparseTexture(TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size, int32_t rowPitch) override;
    // The plugin fills level 0 of the texture: events 7 and 8 (first parameter layout) or 9 and
    // 10 (second), with the address of the pixel pointer the plugin sets.
    void IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback callback, TextureID texture, const void* parameters) override;
    bool IsThreadable() override { return true; }
    void BlendBarrier() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void Flush() override;
    void Finish() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // The context now current (ContextStateMapGLES::kMasterKey as a pointer: the one current
    // on this thread, as the master) gets its record; when the selection changed, the state the
    // device cached goes (InvalidateState).
    void SetActiveContext(void* context) override;
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY) override;
    // Texels (converted into the request's format) or a compute buffer range, through a
    // pixel-pack buffer filled at the request; finished (0) at the next update.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;

    // Before a clear: the bound states become interned copies that write what is cleared
    // (colour mask 0xF on the first colourCount targets, depth writes, stencil write mask 255
    // with the current reference), so the state cache knows the masks the clear leaves.
    void OpenWriteMasksForClear(bool color, int32_t colorCount, bool depth, bool stencil);
    // A target was bound: the viewport and scissor asked for while it waited go to GL (each
    // only when it differs from what GL has).
    void ApplyViewportAndScissor();
    // Programs and draws (DrawsGLES.cpp). A pass whose vertex program is a GLSL program binds it
    // with its values; the built-in matrices go out before a draw only when they changed and the
    // program reads them.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount]) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void AfterDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override;
    // The ranges in order, with their statistics; with stereo instancing every range draws twice
    // its instances (2 for none).
    void DrawBuffersStereo(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, bool stereoInstancing);
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    GlslGpuProgramGLES* GetBoundProgram() const { return m_Program; }
    uint32_t GetProgramChangeCounter() const { return m_ProgramChangeCounter; }

private:
    friend class SinglePassStereoGLES;
    // The back buffer without a display's surfaces: records of this device's type without GL
    // storage, so that the back buffer binds framebuffer 0.
    RenderSurfaceGLES m_PlaceholderColorGLES;
    RenderSurfaceGLES m_PlaceholderDepthGLES;
    void SendBuiltinMatrix(int32_t slot, const Matrix4x4f& matrix);
    // One upload of the bytes into the buffer, counted by its kind (vertex or index).
    void CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes);
    // The error (once) when the bound program's geometry stage expects another topology.
    void CheckGeometryTopology(GfxPrimitiveType topology);
    // Before a draw: the random-write slots below the caps' count as image units and
    // shader-storage bindings of their index.
    void BindRandomWriteTargets();
    // The buffer texture over the compute buffer's GL buffer (made on first use, following the
    // GL buffer when it was replaced); 0 when no record can be made.
    TextureID EnsureBufferTexture(BufferGLES& buffer);
    void BindComputeBufferCounter(BufferGLES& buffer, int32_t counterBinding, int32_t counterOffset);
    DataBufferGLES& CounterScratch();
    // A compute buffer goes: its scratch slot and buffer texture with it.
    void ReleaseComputeBuffer(BufferGLES& buffer);
    // The device's end: constant buffers and the scratch buffer back to the pool.
    void ReleaseComputeResources();
    // The argument buffer of an indirect draw: its GL buffer when the ID is in the compute-buffer
    // map and the arguments (argumentSize bytes at the offset, 4-aligned) lie within it; 0
    // otherwise (logged for a bad offset).
    GLuint IndirectArgumentsBuffer(ComputeBufferID id, uint32_t offset, uint32_t argumentSize);
    // Clockwise when the user back-face mode equals the normalisation value.
    void ApplyFrontFace();
    // glViewport (which 0) or glScissor (1), only for a rectangle other than the one GL has.
    void SendRect(int32_t which, const RectInt& rect);
    // The sRGB-write rule: GL_FRAMEBUFFER_SRGB follows the request where the caps let it.
    void ApplySRGBWrite();
    void BindBlendState(const DeviceBlendState* state);
    void BindRasterState(const DeviceRasterState* state);
    // The ID's record with a new GL name of the target (the old one deleted: immutable storage
    // cannot change), after the finish quirk and the update barrier; null (logged) for a texture
    // registered from outside.
    TextureRecordGLES* PrepareTextureUpload(TextureID texture, uint32_t target);

    int32_t m_APILevel = 3;
    bool m_Initialized = false;
    bool m_SRGBWrite = false;
    // Memory barriers: the command counter, each kind's counter value at its last barrier, and
    // the pending and needed kinds.
    uint64_t m_BarrierCommandCounter = 0;
    uint64_t m_LastBarriers[kBarrierKindCountGLES] = {};
    uint32_t m_PendingBarriers = 0;
    uint32_t m_NeededBarriers = kBarriersNeededByDrawGLES;
    bool m_ShaderWritesSinceFlush = false;
    bool m_Wireframe = false;
    bool m_NormalizationBackface = false;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    // What GL has (valid: known since the last state reset).
    RectInt m_SentRects[2];
    bool m_SentRectsValid[2] = {};
    // Asked for while a target waited to be bound: sent when it is.
    bool m_DeferredRects[2] = {};
    // What the device bound, its current and default states.
    DeviceStateGLES m_DeviceState;
    // The uniform buffers of programs, and the instancing array size of the current draw.
    UniformBufferListGLES m_UniformBuffers;
    int32_t m_InstancingArraySize = 0;
    // The sRGB-write value last applied, and the raster state asked for (before the global bias
    // and the forced cull mode fold in).
    bool m_SRGBWriteApplied = false;
    const DeviceRasterState* m_RequestedRasterState = nullptr;
    // Threaded when the device runs behind a client with a render thread.
    VertexDeclarationCache* m_VertexDeclarationCache = nullptr;
    dynamic_array<TextureID> m_OwnedTextures;
    // The bound program and its parameters, the count of value applications (the uniform
    // cache's stamps), the values a property sheet gave, and the GL program the built-in
    // matrices last went to.
    GlslGpuProgramGLES* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    uint32_t m_ProgramChangeCounter = 1;
    dynamic_array<uint8_t> m_ParameterValues{MemLabelIdentifier::GfxDevice};
    uint32_t m_MatricesProgram = 0xFFFFFFFFu;
    bool m_ReportedGeometryTopology = false;
    SinglePassStereoGLES m_StereoImpl{*this};
    HashMap<ComputeBufferID, BufferGLES*> m_ComputeBuffers{MemLabelIdentifier::GfxDevice};
    // Random-write slots (a slot holds at most one of the two) and the highest in use (-1 none).
    TextureID m_RandomWriteTextures[kRandomWriteSlotCount] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlotCount] = {};
    int32_t m_HighestRandomWriteSlot = -1;
    // Errors reported once per device, not once per draw.
    bool m_ReportedRandomWriteSlotLimit = false;
    // Compute constant buffers by id; the counter scratch buffer and the owners of its slots.
    HashMap<ComputeBufferID, DataBufferGLES*> m_ComputeConstantBuffers{MemLabelIdentifier::GfxDevice};
    DataBufferGLES* m_CounterScratch = nullptr;
    ComputeBufferID m_CounterSlots[kCounterSlotCount] = {};
};

// The OpenGL ES device for the renderer over the shell's master context (ContextGLES), at the
// level GetContextLevelGLES gives with the shell's selected rendering interface; null (nothing
// left behind) when the shell has no context.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer);
// The context level of a renderer: 8 gives 1, 17 gives 12, 11 the shell's interface (2 to 5)
// less one, or 4 for any other interface; other renderers 0.
int32_t GetContextLevelGLES(int32_t renderer, int32_t shellRenderingAPI);
// The name the creation line prints for a level (" <OpenGL ES 3.0>"; with clamped, the
// "(no extensions)" form of levels 1 to 12).
const char* GetContextLevelNameGLES(int32_t level, bool clamped);

// Points the program's attributes at the vertex streams for a draw: each channel of the
// program's mask (bit i: channel i) takes the next attribute index; a channel the declaration
// has in a stream below streamCount reads that stream, one in stream streamCount reads the
// device's chunk buffer for dynamicSize bytes (skipped when 0); others are skipped and keep
// their index. Indices from the caps' maxVertexAttribs up are not bound and warn. Every other
// attribute from 1 up is disabled afterwards; attribute 0 never is.
struct GfxVertexStreamGLES
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};
void BindVertexAttributesGLES(uint32_t channelMask, const VertexDeclarationGLES& declaration, const GfxVertexStreamGLES* streams, int32_t streamCount, uint32_t firstVertex,
                              uint32_t dynamicSize);

// The OpenGL ES device's state of the active context (null without one).
struct ContextStateGLES;
ContextStateGLES* GetActiveContextStateGLES();

// An empty display render surface record of the device (memory label GfxDevice).
RenderSurfaceBase* CreateDisplayRenderSurfaceGLES(bool colorSurface);
// Registers the GL texture under the surface's texture ID (allocating the ID on first use);
// answers the ID.
uint32_t RegisterSurfaceGLTexture(RenderSurfaceBase* surface, uint32_t texture);

// Whether a surface has storage: a renderbuffer or a GL texture under its texture ID (a
// placeholder has neither).
bool GLESSurfaceHasNativeObject(const RenderSurfaceBase* surface);


// Fills a surface (made when null) around GL objects made outside the engine: the texture ID
// (whose record takes the format and size), renderbuffer, format, flags, dimension, size, slices
// and samples (clamped to the caps' maxSamples) given; a memoryless one is never loaded or stored.
RenderSurfaceBase* SetupExternalRenderSurfaceGLES(RenderSurfaceBase* surface, bool colorSurface, TextureDimension dimension, TextureID textureID, uint32_t renderbuffer,
                                                  GraphicsFormat format, uint32_t flags, int32_t width, int32_t height, int32_t slices, int32_t samples, bool backBuffer);
// Wraps GL names as a 2D display surface: the texture (registered under the surface's texture
// ID) or the renderbuffer, with the size, samples and back-buffer flag given.
RenderSurfaceBase* CreateRenderSurfaceFromGLTextureGLES(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, int32_t width, int32_t height, int32_t samples, bool backBuffer);
