// The graphics device over Metal (renderer 16), made when the shell chose Metal: the object over
// the shell's MTLDevice, its capabilities, and each display frame's command buffers. Metal
// objects are opaque platform handles reached only through ApiMetal.h. The device runs on the
// thread that owns it (the render thread "KestuGfxDeviceWorker" behind a threaded client, each of
// whose commands then runs in its own autorelease pool, CallInAutoreleasePool); Metal's
// completion handlers touch only the frame semaphore and the completed-frame counter.
//
// Two classes: GfxDeviceMetalBase holds the rendering state and GfxDeviceMetal the resources. The
// 58 pure operations of GfxDeviceOps.def, by file:
//   [x] StatesMetal.cpp (base): the 21 state, viewport and scissor rows. One state object per
//       distinct description (StatesMetal.h); binding a different one marks its dirty flag.
//   [x] CommandBuffersMetal.cpp: IsThreadable, BeginFrame, EndFrame (base), PresentFrame,
//       Finish (Metal); with Flush, SetBackBufferColorDepthSurface and the Metal-only
//       SplitCommandBuffer. The frame: begin on the shell's surfaces, encode into one main
//       command buffer, wait on the frame semaphore (4 slots), commit with a completion handler
//       that publishes the completed frame, let the shell present, begin the next frame.
//   [x] RenderSurfacesMetal.cpp: SetRenderTargets and the render-surface rows (base), Clear and
//       ResolveColorSurface (Metal). Passes open lazily from the current setup at the first
//       clear or draw, which acquires a display's drawable; a clear outside a pass is the pass's
//       load actions, one inside a pass draws a quad with the internal clear shader and hands
//       the saved states back. Resolves share, take or blit-copy textures; passes over
//       auto-mipmapped surfaces regenerate their chains.
//   [x] TexturesMetal.cpp: SetTextureParams, the texture uploads and deletion (Metal); with the
//       texture-ID entries, the handed-out cache, copies, mipmaps and CopyBuffer (base).
//   [x] SamplersMetal.cpp: SetTextures (base): the stages' texture and sampler tables, issued to
//       the open render encoder, and the shared sampler states.
//   [x] BuffersMetal.cpp: CreateBuffer, UpdateBuffer, DeleteBuffer (Metal; the base's refuse, as
//       graphics jobs do), UpdateBufferDiscard, BeginBufferWrite, EndBufferWrite (base): regions
//       of scratch memory (ScratchMetal.cpp), relocated when the GPU may still read them.
//   [x] GfxDeviceMetal.cpp: IsShaderActive, DestroySubProgram, SetShadersMainThread (refused,
//       GfxThreadableDevice).
//   [x] ReadbackMetal.cpp: CaptureScreenshot, ReadbackImage (Metal), GrabIntoRenderTexture
//       (base): reads that wait for the GPU, then resume the pass on its contents.
//   [x] ConstantBuffersMetal.cpp: SetShaderPropertiesCopied and BeforeDrawCall, with the
//       programs' constant buffers (ConstantBuffersMetal.h), the per-draw matrices, the buffer
//       binding caches and the parameter values.
//   [x] DrawsMetal.cpp: DrawBuffers (beside the indirect, null-geometry and batch draws): the
//       per-draw pipeline, depth-stencil and raster state and the draw calls with their
//       statistics.
// Beside the pure rows: asynchronous readback (AsyncReadbackMetal.cpp), frame timings
// (FrameTimingMetal.h), the plugin interface, custom texture updates and names
// (PluginInterfaceMetal.cpp).
// Beside them: creation, InvalidateState, SetInvertProjectionMatrix, the native pointers and the
// single-pass stereo back end (the device is its own ISinglePassStereoImpl: viewport and scissor
// run the device's own bodies, the stereo constant buffer operations do nothing).
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/CommandBuffersMetal.h"
#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/PipelinesMetal.h"
#include "Runtime/GfxDevice/metal/SamplersMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"
#include "Runtime/GfxDevice/metal/ScratchMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

class CappedSemaphore;
class GpuProgramMetal;
class GfxDeviceMetal;
class VertexDeclarationCache;
struct GraphicsCaps;

// A render surface of this device: its texture, the resolve texture a multisampled colour
// surface resolves into, the stencil texture beside a depth texture, and the display surface
// whose drawable the surface stands for until the drawable is fetched (all retained but the
// display).
struct RenderSurfaceMetal : RenderSurfaceBase
{
    void* texture = nullptr;
    void* resolveTexture = nullptr;
    void* stencilTexture = nullptr;
    // Single-sample depth and stencil: the resolve targets of a multisampled depth surface.
    void* depthResolveTexture = nullptr;
    void* stencilResolveTexture = nullptr;
    void* ownerDisplay = nullptr;
    uint32_t pixelFormat = 0;
    // The RenderTextureFormat of a colour surface (kept for resizes).
    uint32_t format = 0;
    // 4: render single-sampled into the resolve texture where the GPU cannot store and resolve.
    uint32_t msaaHint = 0;
};

// Flags-word bits of a surface read only by the Metal device: sRGB colour, random write (the
// texture is also shader-writable), and no resolve: a colour surface is bound multisampled, a
// depth surface gets no depth or stencil resolve textures.
constexpr uint32_t kMetalSurfaceSRGB = 0x4;
constexpr uint32_t kMetalSurfaceRandomWrite = 0x10;
constexpr uint32_t kMetalSurfaceNoResolve = 0x4000;
// The pixel format of a colour surface of a RenderTextureFormat (0: none), its sRGB variant when asked.
uint32_t GetSurfaceColorFormatMetal(uint32_t renderTextureFormat, bool sRGB);
// Single-sample depth (and stencil) companions of a surface under the single-sample hint.
void CreateSingleSampleDepthTexturesMetal(RenderSurfaceMetal& surface, int32_t depthFormat);
// A surface that stands for a display's drawable gets the drawable's texture on first use in
// the frame: as its resolve texture when it is multisampled and resolves into the display,
// else as its own texture; the link to the display is then cleared.
void AcquireDrawableForSurfaceMetal(RenderSurfaceMetal* surface);

// The Metal descriptor classes, looked up by name in the Metal framework bundle
// (ResolveMetalDescriptorClasses): every Metal descriptor is made from one of them.
enum MetalDescriptorClass : int32_t
{
    kMetalDepthStencilDescriptor,
    kMetalStencilDescriptor,
    kMetalRenderPipelineDescriptor,
    kMetalComputePipelineDescriptor,
    kMetalRenderPipelineColorAttachmentDescriptor,
    kMetalRenderPassDescriptor,
    kMetalRenderPassAttachmentDescriptor,
    kMetalRenderPassColorAttachmentDescriptor,
    kMetalRenderPassDepthAttachmentDescriptor,
    kMetalRenderPassStencilAttachmentDescriptor,
    kMetalSamplerDescriptor,
    kMetalVertexDescriptor,
    kMetalVertexAttributeDescriptor,
    kMetalVertexBufferLayoutDescriptor,
    kMetalTextureDescriptor,
    kMetalCompileOptions,
    kMetalStageInputOutputDescriptor,
    kMetalHeapDescriptor,
    kMetalBufferLayoutDescriptor,
    kMetalAttributeDescriptor,
    kMetalDescriptorClassCount
};

// The Metal device's process-wide state: the shell's MTLDevice and the current command queue
// (both retained), the one device, the frame counter (incremented when a display frame begins;
// resources record it as their last use), the completed-frame counter (the frame counter value of
// the latest completed frame's command buffer), the frame semaphore and the device's queue of
// scratch blocks retired while in flight. Completion handlers write the completed-frame counter
// and signal the semaphore; everything else is the device thread's.
struct MetalProcessState
{
    void* device = nullptr;
    void* commandQueue = nullptr;
    GfxDeviceMetal* gfxDevice = nullptr;
    std::atomic<uint32_t> frameCounter{0};
    std::atomic<uint32_t> completedFrame{0};
    CappedSemaphore* frameSemaphore = nullptr;
    ScratchBlockQueueMetal* retiredScratchBlocks = nullptr;
    void* descriptorClasses[kMetalDescriptorClassCount] = {};
};
MetalProcessState& GetMetalProcessState();
inline uint32_t GetMetalFrameCounter()
{
    return GetMetalProcessState().frameCounter.load(std::memory_order_acquire);
}
inline uint32_t GetMetalCompletedFrame()
{
    return GetMetalProcessState().completedFrame.load(std::memory_order_acquire);
}

// The Metal device's form of a GfxDrawItemBatch (its 64 bytes). Bind masks: bit 25 binds at the
// vertex stage at the index in bits 4 to 7, bit 26 at the fragment stage at the index in bits 8
// to 11.
struct DrawBatchMeshMetal
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexStride = 2;
    int32_t streamCount = 0;
    VertexStreamSource streams[4] = {};
    VertexDeclaration* declaration = nullptr;
};
struct DrawBatchItemMetal
{
    // Bit 0: the item starts the next mesh; bit 1: normalization backface; bit 2: the item binds
    // its material buffer and its vertex textures.
    uint32_t flags = 0;
    uint32_t firstRange = 0;
    uint32_t rangeCount = 0;
    uint32_t firstTexture = 0;
    uint32_t textureCount = 0;
    uint32_t firstVertexTexture = 0;
    uint32_t vertexTextureCount = 0;
    uint32_t materialOffset = 0;
    GfxBuffer* materialBuffer = nullptr;
};
struct DrawBatchMetal
{
    uint32_t drawCount = 0;
    // Each draw's block of per-draw data in data, one after the other.
    uint32_t dataSize = 0;
    const uint8_t* data = nullptr;
    // Bytes a program may read past a block.
    uint32_t extraReadSize = 0;
    uint32_t dataBindMask = 0;
    // drawCount items, allocated with KESTU_MALLOC (GfxDevice): the device frees them.
    DrawBatchItemMetal* items = nullptr;
    const DrawBuffersRange* ranges = nullptr;
    const GfxTextureBinding* textures = nullptr;
    const DrawBatchMeshMetal* meshes = nullptr;
    uint32_t materialBindMask = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(DrawBatchMetal) == sizeof(GfxDrawItemBatch), "the Metal batch is a draw item batch record");

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    // Releases the encoder state's command buffers, encoders and pass descriptor.
    ~GfxDeviceMetalBase() override;

    using GfxDevice::EndRenderPass;
    using GfxDevice::SetRenderTargets;
    using GfxDevice::DrawBuffers;
    // The GfxDevice body, raster and depth-stencil state dirty and the stencil reference unknown
    // (-1): the next draw sets every state again.
    void InvalidateState() override;
    // Only a change: the GfxDevice body, the stereo support told, raster and depth-stencil dirty.
    void SetInvertProjectionMatrix(bool enable) override;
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
    void SetNormalizationBackface(bool enable) override;
    // The matrix setters run the GfxDevice bodies, then hand the matrices to the stereo support.
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // Also the stereo back end's viewport and scissor (operations 0 and 2).
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void SetTextures(ShaderType stage, int32_t count, const GfxTextureBinding* bindings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // Hull and domain: a bound vertex program with a patch type; others: a
    // bound program.
    bool IsShaderActive(ShaderType stage) override;
    void DestroySubProgram(SubProgram* subProgram) override;
    // Deletes the program and clears every stage slot (with its parameters)
    // that held it.
    void DestroyGpuProgram(GpuProgram* program) override;
    // Opens the pass, then binds the programs with their constant buffers and values.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;
    // Keeps the programs and parameter tables in the stage slots, makes the records of their
    // constant buffers (one per name and size, with a bind index per stage), writes the values
    // and finds the stages' built-in per-draw matrices.
    void BindStagePrograms(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                           const uint8_t* const values[kShaderTypeCount]);
    // One program's prepared values written, converted to their declared types, into its
    // constant buffers, its textures and buffers bound; the position after the block, or null
    // when the block names a parameter the program does not have.
    const uint8_t* ApplyGpuProgramParameterValuesMetal(const GpuProgramMetal& program, const GpuProgramParameters& parameters, const uint8_t* stream);
    // The whole buffer of the key (name id, size) when a bound program reads it.
    void UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size) override;
    // New sizes for the bound buffers of the previous keys.
    void SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount) override;
    // The buffer cache of a stage (0 compute, 1 vertex, 2 fragment): a change of offset alone is
    // sent at once when no buffer change waits; other changes wait for BindPendingBuffersMetal
    // unless immediate.
    void SetBufferBindingMetal(int32_t stage, int32_t index, void* buffer, uint64_t offset, bool immediate);
    // The waiting bindings of the stages, as one call per stage over the changed indices (those
    // since the last full flush when full, else since the last flush).
    void BindPendingBuffersMetal(bool full, int32_t firstStage, int32_t lastStage);
    // Every record of a written pool (but the draw-call pool) bound at its stages.
    void BindConstantBuffersMetal();
    // {base instance, instance count (at least 1), 0, 0} into KestuDrawCallInfo, its pool bound.
    void WriteDrawCallConstantsMetal(uint32_t baseInstance, uint32_t instanceCount);
    void BindComputeBufferForStageMetal(int32_t stage, int32_t index, ComputeBufferID id);
    virtual BufferMetal* FindComputeBufferMetal(ComputeBufferID id);
    MetalConstantBufferManager& GetConstantBufferManager() { return m_Encoder.constantBuffers; }
    static constexpr int32_t kMetalBufferSlots = 31;
    void* GetBoundBufferMetal(int32_t stage, int32_t index) const { return m_BoundBuffers[stage].buffers[index]; }
    uint64_t GetBoundBufferOffsetMetal(int32_t stage, int32_t index) const { return m_BoundBuffers[stage].offsets[index]; }
    GpuProgram* GetStageProgram(ShaderType stage) const { return stage > 0 && stage < kShaderTypeCount ? m_StagePrograms[stage] : nullptr; }
    // Buffers are made by the device's own thread: these report "Can't allocate (initialize,
    // delete) buffers from graphics jobs" and do nothing.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    // The surface loads as don't care; where the current setup shows it, it is not stored.
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    // The GfxDevice body, then the pass ends with the targets back on the back buffer.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceStructSize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void SetRenderSurfaceDynamicScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // The stored name becomes the Metal buffer's label.
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // A blit of the source's data into the destination's, which then waits for this command
    // buffer before the CPU touches it.
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    // The texture becomes the ID's (no flags).
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // Names (PluginInterfaceMetal.cpp): the ID's texture gets the name, with " MSAA" when it is
    // multisampled, and its second object that label with " resolved".
    void SetTextureName(TextureID texture, const char* name) override;
    // For a vertex or fragment program: its name, and the label of its compiled function where
    // functions take labels.
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source) override;
    void RegisterRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override;
    // Stores the hint; without store-and-resolve a surface the current setup shows keeps
    // rendering multisampled (value 4 dropped).
    void SetRenderSurfaceMSAAHint(RenderSurfaceBase* surface, uint32_t hint) override;
    // Where the GPU resolves neither colour on store nor depth, the multisampled surfaces the
    // next setup replaces lose their hints.
    void ClearStaleSurfaceHintsMetal(const RenderTargetSetup& next);
    // Blit copies (PVRTC textures whole levels only); between formats of different layouts into
    // a renderable destination, a drawn copy.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination, int32_t destinationElement,
                            int32_t destinationMip, int32_t destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                           int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX,
                           int32_t destinationY, int32_t destinationZ) override;
    // The mip chain of a mip-mapped surface's texture, by a blit encoder.
    void GenerateMips(RenderSurfaceBase* surface) override;
    bool IsThreadable() override { return true; }
    // The frame-in-progress flag set (cleared) and the state marked dirty.
    void BeginFrame() override;
    void EndFrame() override;
    // The frame timings (FrameTimingMetal.h): the frame's CPU stamps while the player's frame
    // timing stats are on; the user data always goes to the current frame record.
    void SetFrameTimingUserData(void* data) override;
    FrameTimingManagerMetal* GetFrameTimingMetal() const { return static_cast<FrameTimingManagerMetal*>(m_FrameTimingManager); }
    // Copies a rectangle of the current first colour target (rows bottom-up) into the colour
    // surface's texture: a blit between equal formats, a drawn copy of a whole same-sized target
    // at (0, 0), else through the CPU in the destination's format. Nothing while depth is
    // memoryless (the automatic memoryless-depth flag is cleared) or from a write-only texture.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Colour attachment 0 and depth load from now on (surfaces and pending actions).
    void ResumeWithContentsMetal();
    // Ends the encoder, commits and waits, then reads the rectangle (rows bottom-up unless
    // invert projection; the cube face of the setup) into zeroed pixels in the format the
    // surface's pixels read back as (GetTextureFormatFromPixelFormatMetal). Rows stay top-down.
    // An empty view without a source texture; unread zeroes from a write-only texture, a pixel
    // format that reads back smaller, or a rectangle outside the texture.
    ImageReference ReadPixelsMetal(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height, dynamic_array<uint8_t>& pixels);
    // ReadPixelsMetal, flipped, converted into the destination (its size).
    bool ReadIntoImageMetal(const ImageReference& destination, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height);
    // Draws use the active targets: displays' drawables are fetched now.
    void BeforeDrawCall() override;
    // The MTLDevice, and the texture registered under an ID.
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    // A setup other than the current one ends the pass, becomes current and is a split point;
    // the same setup only takes the new flags and actions (a don't-care store action stays).
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    // The single-pass stereo back end: operation 1 sets the scissor flag; the eye's constants
    // go to the stereo constant buffers when they exist (none yet); the buffer operations do
    // nothing, since the device writes the stereo constants itself; the per-eye draw is the
    // device's draw.
    void ApplyScissorRects(const RectInt rects[2]) override;
    void SetActiveEye(int32_t eye, bool switching) override;
    void InitStereoConstantBuffer(int32_t recordIndex, uint64_t bufferKey, const void* data) override;
    void UploadStereoRecord(int32_t recordIndex, const StereoGlobalsRecord& record) override;
    void UpdateStereoRecord64(int32_t recordIndex, uint32_t byteOffset, const void* data) override;
    void UpdateStereoRecord16(int32_t recordIndex, uint32_t byteOffset, const void* data) override;
    // The eye's draw: the draw state with BeforeDrawCall, then the range draw (both eyes by
    // instancing when asked).
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                     int32_t rangeCount, VertexDeclaration* declaration, bool drawBothEyes) override;

    // Draws (DrawsMetal.cpp). The stereo support draws each eye through the eye's draw above;
    // a draw without a pipeline state for its key is dropped.
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                     int32_t rangeCount, VertexDeclaration* declaration) override;
    // From vertex 0 (direct), or from the index buffer at stride x first index; instances at
    // least 1, doubled under instanced stereo; twice under side-by-side stereo.
    void DrawNullGeometry(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex) override;
    void AfterDrawCall() override;
    using DepthStencilKey = DepthStencilKeyMetal;
    // The draw's pipeline key (programs, declaration, blend state, stream strides, pass format,
    // first free vertex buffer index, remap key, tessellation), its pipeline state set when it
    // changed, BeforeDrawCall when asked, then the depth-stencil and raster state when dirty.
    // False (the draw is dropped) without a render encoder or pipeline state.
    bool PrepareDrawStateMetal(VertexDeclaration* declaration, const VertexStreamSource* streams, int32_t streamCount, bool beforeDrawCall, metal::PipeKey& key);
    // Each range: the streams at the key's first free vertex buffer index + stream (offset base
    // vertex x stride), the draw (indexed with a buffer), the statistics. Instances are
    // max(1, count) shifted left by instanceShift.
    void DrawNullGeometryPerEyeMetal(GfxBuffer* indexBuffer, uint32_t indexStride, const DrawBuffersRange& range, metal::PipeKey& key);
    // A batch (GfxDrawItemBatch as DrawBatchMetal): every draw's data block copied into scratch
    // memory and bound as a constant buffer at the draw's offset, each item drawn with its mesh,
    // textures and ranges. The items are freed afterwards.
    void DrawItemBatch(const GfxDrawItemBatch* batch) override;
    void DrawRangesMetal(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                         int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift);
    // Programs with a tessellation stage (TessellationMetal.cpp). The wireframe-mode draw: the
    // tessellated draw once, in lines for the program's wireframe mode 1, and for mode 2 once
    // more in lines over the solid draw, blended source-alpha/one and depth-tested always.
    virtual void DrawBuffersWireframe(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                      int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift);
    // The tessellated draw: per range the program's patch kernel runs on the compute encoder
    // over the streams (stage input), writing control points, patch constants and factors into
    // tessellation scratch memory; then the patches are drawn from them.
    virtual void DrawBuffersTessellated(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                        int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift);
    // The device's compute pipelines and tessellation scratch memory (none without a device).
    virtual ComputePipelineCacheMetal* GetComputePipelinesMetal() { return nullptr; }
    virtual MetalScratchBuffer* GetTessellationScratchMetal() { return nullptr; }
    // Each random-write slot up to the highest at the fragment stage, at the slot's index: a
    // texture, else a compute buffer (written by the current command buffer).
    void BindRandomWriteTargetsMetal();
    // The first Metal buffer index of the vertex streams: past the vertex program's constant
    // buffers.
    uint16_t GetFirstFreeVertexBufferIndexMetal() const;
    // The attachment remap of the current sub-pass (the no-remap key outside one).
    uint64_t GetRemapKeyMetal() const;
    // The pipeline state last set on the open render encoder (null after a new pass or
    // InvalidateState).
    void* GetLastPipelineStateMetal() const { return m_LastPipelineState; }

    // The split point, after every change of render targets: with splitsCommandBufferCommits,
    // the command buffer is committed now, or when the open render encoder ends.
    virtual void SplitCommandBuffer();

    // Ends the open render encoder (nothing without one); unless keepTargets, the back buffer
    // becomes the current target.
    void EndRenderPass(bool keepTargets);
    // Ends the pass and makes the setup current with its clear values: eight RGBA colours and
    // the depth with the stencil (null: zero).
    void SetRenderTargetsImpl(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear);
    // Opens the render encoder of a pass built from the current setup. Clear flags (bit 0
    // colour, 1 depth, 2 stencil) clear by load actions with the values given, the others by the
    // setup's load actions with its pending clear values. Displays' drawables are acquired here.
    void OpenRenderPassMetal(uint32_t clearFlags, const float clearColor[4], float depth, int32_t stencil);
    // The explicit render-pass interface: the pass's attachments become the current setup (the
    // depth attachment the depth surface, the others the colour slots in order, at most eight)
    // with their clear values; each sub-pass sets the maps from the engine's attachment indices
    // to Metal's (nibble i of each word, identity outside a pass). The Metal pass itself ends
    // with the next target change or the frame's end.
    void BeginRenderPass(const RenderPassSetup* pass) override;
    void NextSubPass() override;
    void EndRenderPass() override;
    static constexpr uint32_t kIdentitySubPassMapMetal = 0x76543210;
    uint32_t GetSubPassInputMap() const { return m_SubPassInputMap; }
    uint32_t GetSubPassOutputMap() const { return m_SubPassOutputMap; }
    // A pass without clear flags unless a render encoder is open: before every draw.
    void EnsureRenderPassMetal();
    // (0, 0, width, height) of the current setup's first colour surface (its scaled size when
    // both scaled sizes are set) at the setup's mip level; the viewport and scissor reset to it
    // whenever the setup changes or the pass ends.
    RectInt GetFullTargetRectMetal() const;
    void ResetViewportAndScissorMetal();
    // Sets the kept viewport and scissor (cut to the target) on the open render encoder; on a
    // pass just opened only those that differ from the full target.
    void ApplyViewportAndScissorMetal(bool viewport, bool scissor, bool passOpened);
    // The render-pass format table: the open pass's index, and the keys in index order (a few
    // per game, looked up in order; indices are never reused).
    struct PassFormatKeyMetal
    {
        uint32_t colorFormats[RenderTargetSetup::kMaxColorAttachments] = {};
        uint32_t sampleCount = 0;
        uint32_t depthFormat = 0;
        uint32_t stencilFormat = 0;
        bool operator==(const PassFormatKeyMetal& other) const;
    };
    int16_t GetPassFormatIndex() const { return m_Encoder.passFormatIndex; }
    const dynamic_array<PassFormatKeyMetal>& GetPassFormatKeys() const { return m_PassFormatKeys; }
    // The index of the formats in the table, added at the end when new.
    int16_t FindOrAddPassFormatMetal(const PassFormatKeyMetal& key);
    // Ends the pass keeping the targets and commits, waiting as asked.
    void EndEncodingAndCommit(MetalCommitWait waitMode);
    // Starts a display frame on the shell's surfaces: the frame counter advances, a main command
    // buffer exists, the surfaces become the back buffer (cleared on first use) and the target.
    void BeginDisplayFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The end of a display frame that is not presented: the pass ends on the back buffer and the
    // frame's command buffer is committed.
    void EndFrameWithoutPresent();

    MetalEncoderState& GetEncoderState() { return m_Encoder; }
    TextureBindingsMetal& GetTextureBindings() { return m_TextureBindings; }
    // The texture the next BlitTextureIdMetal draws onto (null: the active colour surface's).
    void SetFinalBlitTarget(void* texture) { m_FinalBlitTarget = texture; }
    void* GetFinalBlitTarget() const { return m_FinalBlitTarget; }
    // Ends the pass and draws the source onto the destination in a pass of its own: the whole of
    // it, or with keepAspect fitted into it (AspectFitRect) with the rest cleared to opaque black.
    // One slice and level of each: the source's through a 2D view of it (nothing is drawn from
    // another one where Metal has no such views).
    void BlitTextureMetal(void* source, void* destination, bool keepAspect, uint32_t sourceSlice = 0, uint32_t sourceLevel = 0, uint32_t destinationSlice = 0,
                          uint32_t destinationLevel = 0);
    // The texture drawing lands in: the active colour surface's resolve texture, else its own.
    void* GetActiveColorTexture() const;
    bool IsRasterStateDirty() const { return m_RasterStateDirty; }
    bool IsDepthStencilStateDirty() const { return m_DepthStencilStateDirty; }
    // A draw takes each flag: it answers whether the state must be sent and clears it.
    bool TakeRasterStateDirty() { return std::exchange(m_RasterStateDirty, false); }
    bool TakeDepthStencilStateDirty() { return std::exchange(m_DepthStencilStateDirty, false); }
    const MetalStateCaches& GetStateCaches() const { return *m_StateCaches; }

    // Compute (ComputeMetal.cpp). A slot above 7 warns "Random write target index out of bounds".
    static constexpr int32_t kRandomWriteSlotCountMetal = 8;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override;
    int32_t GetHighestRandomWriteSlotMetal() const { return m_HighestRandomWriteSlot; }
    TextureID GetRandomWriteTextureMetal(int32_t slot) const { return m_RandomWriteTextures[slot]; }
    ComputeBufferID GetRandomWriteBufferMetal(int32_t slot) const { return m_RandomWriteBuffers[slot]; }
    // The pass ends, a compute encoder opens on the main command buffer, the state is invalidated
    // and the program becomes current.
    void SetComputeProgram(ComputeProgram* program) override;
    // The current program's pipeline state on the compute encoder (once per state); false
    // without a current program.
    bool ApplyComputePipelineMetal();
    const ComputeProgramMetal* GetCurrentComputeProgramMetal() const { return m_ComputeProgram; }

protected:
    // Wait on the frame semaphore, commit with the completion handler, housekeeping.
    void EndDisplayFrame();
    // The surface's Metal record; null for none.
    static RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceMetal*>(surface); }

    // A range of changed binding indices: since the last full flush and since the last flush
    // (-1 first: empty).
    struct PendingRangeMetal
    {
        int32_t fullFirst = -1;
        int32_t fullLast = -1;
        int32_t partialFirst = -1;
        int32_t partialLast = -1;
        void Extend(int32_t index);
    };
    struct BoundBuffersMetal
    {
        void* buffers[kMetalBufferSlots] = {};
        uint64_t offsets[kMetalBufferSlots] = {};
        PendingRangeMetal bufferPending;
        PendingRangeMetal offsetPending;
    };
    void ForgetBufferBindingsMetal();
    void* GetStageEncoderMetal(int32_t stage);
    void WriteBuiltinMatrixMetal(int32_t slot, const Matrix4x4f& matrix);

    MetalEncoderState m_Encoder;
    BoundBuffersMetal m_BoundBuffers[3];
    MetalBuiltinMatrixBinding m_BuiltinMatrices[kBuiltinPerDrawMatrixCount];
    bool m_AllMatricesPending = false;
    dynamic_array<uint8_t> m_ParameterValues{MemLabelIdentifier::GfxDevice};
    TextureBindingsMetal m_TextureBindings;
    bool m_RasterStateDirty = true;
    bool m_DepthStencilStateDirty = true;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_NormalizationBackface = false;
    void* m_FinalBlitTarget = nullptr;
    // The final blit's library, functions, quad buffers, vertex descriptor and the pipeline made
    // for the pixel format it last drew into (made on first use, kept while the device lives).
    struct FinalBlitRecordMetal
    {
        void* library = nullptr;
        void* vertexFunction = nullptr;
        void* fragmentFunction = nullptr;
        void* vertexBuffer = nullptr;
        void* indexBuffer = nullptr;
        void* vertexDescriptor = nullptr;
        void* pipeline = nullptr;
        uint32_t pixelFormat = 0;
        bool prepared = false;
    };
    FinalBlitRecordMetal m_FinalBlit;
    // Readies the blit for a destination of the pixel format; false without the blit functions.
    bool PrepareFinalBlitMetal(uint32_t pixelFormat);
    void ReleaseFinalBlitMetal();
    uint32_t m_SubPassInputMap = kIdentitySubPassMapMetal;
    uint32_t m_SubPassOutputMap = kIdentitySubPassMapMetal;
    int32_t m_PassDepthAttachment = -1;
    float m_PendingClearColors[RenderTargetSetup::kMaxColorAttachments][4] = {};
    float m_PendingClearDepth = 0;
    int32_t m_PendingClearStencil = 0;
    dynamic_array<PassFormatKeyMetal> m_PassFormatKeys;
    GpuProgram* m_StagePrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* m_StageParameters[kShaderTypeCount] = {};
    // The back-buffer records the back buffer falls back to: 1 sample, 1 mip, 2D.
    RenderSurfaceMetal m_BackBufferColorMetal;
    RenderSurfaceMetal m_BackBufferDepthMetal;
    MetalStateCaches* m_StateCaches = nullptr;
    void* m_LastPipelineState = nullptr;
    ComputeProgramMetal* m_ComputeProgram = nullptr;
    void* m_LastComputePipelineState = nullptr;
    int32_t m_HighestRandomWriteSlot = -1;
    TextureID m_RandomWriteTextures[kRandomWriteSlotCountMetal] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlotCountMetal] = {};
};

// 64-byte aligned, as its allocation is.
class alignas(64) GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    // Sends the initialise event with the device; the destructor sends the shutdown event and
    // waits until the last committed command buffer has completed.
    GfxDeviceMetal();
    ~GfxDeviceMetal() override;

    // The capabilities from the process's MTLDevice, its feature sets, the system version and
    // the device name; before the device is made. The second form takes the system version
    // (major x 10000 + minor x 100 + patch) and the device.
    static void InitCaps(GraphicsCaps& caps);
    static void InitCaps(GraphicsCaps& caps, void* mtlDevice, int32_t systemVersion);

    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount,
                              uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format, int32_t mipCount,
                                uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // Dynamic geometry: a buffer without storage of its own over the general scratch buffer,
    // whose regions MapDynamicVBOScratch hands it.
    GfxBuffer* CreateDynamicVBOBuffer(GfxScratchMemory** scratch, uint64_t size, uint32_t target, uint32_t updateMode) override;
    // The pass ends on the back buffer, the shell gets the frame's statistics (callbackPresent:),
    // the display frame ends, the shell presents (endFrameRendering, startFrameRendering) and the
    // next display frame begins on the main display's surfaces.
    void PresentFrame() override;
    // The pass ends keeping the targets; the command buffer is committed without waiting.
    void Flush() override;
    // Flush, then a fresh main command buffer; nothing waits for the GPU.
    void Finish() override;
    // The main display's surfaces become the target and the back buffer's rectangle is read
    // into the RGBA32 pixels; true (the pixels stay zero where nothing could be read).
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    // The rectangle of the current first colour target into the image at the destination
    // corner; false, with "Reading pixels out of bounds of the current active render texture",
    // past the target's size, and silently from a memoryless target.
    bool ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY) override;
    // Asynchronous readback (AsyncReadbackMetal.cpp): a request blits into a shared buffer and
    // commits (status 1); the completion handler converts into the destination (status 0).
    // Kinds past 5 fail; an unknown source or a region outside it leaves the status as it was.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    // The custom texture update (PluginInterfaceMetal.cpp): the texture of the ID in the
    // parameters is described to the plugin (begin event 7 or 9), the pixels it hands back go
    // into level 0 when their size fits the texture, then the end event (8 or 10). Nothing for
    // an ID without a texture.
    void IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback callback, TextureID texture, const void* parameters) override;
    // Waits for a pending readback first.
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams* request) override;
    // With wait, yields while the readback is pending.
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;

    // The arguments buffer by compute-buffer ID (nothing without one). Without hasIndirectDraw
    // the arguments are read on the CPU: index count and instances (indexed), or vertex count,
    // instances and first vertex. No statistics.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology,
                             ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    // Always the GPU's indirect form.
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;

    ComputeBufferMapMetal& GetComputeBufferMap() { return m_ComputeBuffers; }
    BufferMetal* FindComputeBufferMetal(ComputeBufferID id) override;
    ComputePipelineCacheMetal* GetComputePipelinesMetal() override { return &m_ComputePipelines; }
    MetalScratchBuffer* GetTessellationScratchMetal() override { return m_PrivateScratch; }

    // Compute (ComputeMetal.cpp). Programs: Metal source with "computeMain" and a 12-byte
    // thread-group trailer.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    // Constant buffers go through the per-draw constant memory: no device objects.
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* bufferIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs) override;
    // Every buffer with a bind point is uploaded whole at each call (the IDs and the dirty mask
    // are not used); its binding waits for UpdateComputeResources.
    void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs, uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindPoints) override;
    void UpdateComputeResources(const ComputeResources* resources) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    // Without hasIndirectDraw the counts are read on the CPU (checked to fit the buffer).
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* data, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    // Binds the buffer of the ID to the compute stage at the index (nothing for an unknown ID).
    void BindComputeBufferMetal(ComputeBufferID id, int32_t index, bool written);
    ComputePipelineCacheMetal& GetComputePipelineCache() { return m_ComputePipelines; }
    // The general scratch buffer (kind 0: 4 MiB blocks, at most 16 free, 4 kept) and the private
    // one (kind 5: 4 MiB blocks from a 64 MiB heap, at most 1 free, 4 kept).
    MetalScratchBuffer& GetGeneralScratch() { return *m_GeneralScratch; }
    MetalScratchBuffer& GetPrivateScratch() { return *m_PrivateScratch; }
    ScratchBlockQueueMetal& GetRetiredScratchBlocks() { return m_RetiredScratchBlocks; }
    // The end of a display frame's scratch upkeep: both scratch buffers advance, retired blocks
    // the GPU is done with go.
    void AdvanceScratchFrames();

private:
    // Threaded when the device runs behind a client with a render thread.
    VertexDeclarationCache* m_VertexDeclarationCache = nullptr;
    ComputeBufferMapMetal m_ComputeBuffers;
    ComputePipelineCacheMetal m_ComputePipelines;
    ScratchBlockQueueMetal m_RetiredScratchBlocks;
    MetalScratchBuffer* m_GeneralScratch = nullptr;
    MetalScratchBuffer* m_PrivateScratch = nullptr;
    // The programs and parameter tables of the clear drawn inside a pass (made by the first).
    struct InternalClearShaderMetal
    {
        GpuProgramMetal* vertex = nullptr;
        GpuProgramMetal* fragment = nullptr;
        GpuProgramParameters* vertexParameters = nullptr;
        GpuProgramParameters* fragmentParameters = nullptr;
        bool valid = false;
    };
    InternalClearShaderMetal m_InternalClear;
    bool CreateInternalClearShaderMetal();
    void DestroyInternalClearShaderMetal();
};

// The real device as Metal device (null when the real device is another kind).
GfxDeviceMetalBase* GetGfxDeviceMetal();
// Creates the device on the shell's MTLDevice: resolves the descriptor classes, has the shell
// initialise the main display's rendering, retains the shell's device, has the shell patch the
// heap descriptor class, fills the capabilities, constructs the device. Null without a Metal
// device.
GfxDevice* CreateGfxDeviceMetal();
// The descriptor classes from the Metal framework bundle (null for a missing one).
void ResolveMetalDescriptorClasses();
void* GetMetalDescriptorClass(MetalDescriptorClass descriptorClass);
// A range's frame statistics: a draw call, instances x the primitives of the counted indices or
// vertices, instances x its vertices, and a batch for the first range.
void CountDrawMetal(GfxDeviceStats::Counters& stats, GfxPrimitiveType topology, uint64_t counted, uint64_t vertexCount, uint64_t instances, bool firstRange);
void* GetMetalDescriptorClass(const char* name);
// The current main command buffer (the device keeps it until it is committed), or null.
void* GetMetalCurrentCommandBuffer();

// Calls the member function inside an autorelease pool pushed before and popped after it, so
// that Metal objects autoreleased by the call go at once.
template<typename Object, typename Result, typename Parameter, typename Argument>
Result CallInAutoreleasePool(Object* object, Result (Object::*function)(Parameter), Argument&& argument)
{
    ApiMetal::AutoreleasePoolScope pool;
    return (object->*function)(static_cast<Argument&&>(argument));
}

// Render surfaces over Metal textures.
RenderSurfaceBase* CreateDisplayRenderSurfaceMetal(bool colorSurface);
// Releases the surface's textures and sets it from the description.
void ResetDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer);
// Gets or allocates the surface's texture ID, records the texture under it (retained by the
// surface, replacing the previous one); answers the ID.
uint32_t RegisterSurfaceMTLTexture(RenderSurfaceBase* surface, void* texture);
// Sets up a display surface from a description: size, samples clamped to 1..4 (4 when the
// device refuses the count), back-buffer flag, dimension, pixel format and flags (0x40 display
// surface; a memoryless one is neither loaded nor stored, a mipmapped one counts its full chain).
void SetupDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer, TextureDimension dimension, uint32_t textureID,
                                    uint32_t pixelFormat, uint32_t flags);
// The shell set new surfaces: a display frame begins on the pair (BeginDisplayFrame).
void BeginDisplayFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The final blit onto a drawable texture: BlitTextureIdMetal then draws onto it.
void FinalBlitMetal(void* drawableTexture);
// Draws the texture of the ID onto the final-blit target (else the active colour surface), with
// keepAspect fitted into it and letterboxed in opaque black.
void BlitTextureIdMetal(uint32_t textureID, bool keepAspect);

// Shell services the Metal device uses (the platform layer passes them on to the shell).
void* GetMetalBundle();
void* GetMetalDevice();
void* GetMainDisplayCommandQueue();
// The main display's second queue, which presents its frames when VR asks for one.
void* GetMainDisplayPresentationCommandQueue();
// The main display's refresh rate in frames a second; 0 without a main display.
int32_t GetMainDisplayRefreshRate();
RenderSurfaceBase* GetMainDisplayRenderColorBuffer();
RenderSurfaceBase* GetMainDisplayRenderDepthBuffer();
void StartDisplaysFrameRendering();
void EndDisplaysFrameRendering();
// The main display's colour and depth surfaces become the render target.
void BindMainDisplayRenderTarget();
// The display surface's drawable texture this frame (fetched on first use), or null.
void* AcquireDrawableTexture(void* displaySurface);
// Adds do-nothing setStorageMode: and setSize: to the heap descriptor class where it lacks them.
void PatchMTLHeapDescriptorClass(void* heapDescriptorClass);
