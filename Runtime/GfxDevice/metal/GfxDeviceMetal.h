// The graphics device over Metal (renderer 16), made when the shell chose Metal. This build's
// device is the part the displays need: render surfaces over the shell's Metal textures with
// their texture IDs, render-target binding that fetches a display's drawable on first use,
// clears, the final blit onto a drawable, one command buffer per frame on the main display's
// queue, and the present that hands the frame to the shell and starts the displays' next one.
// Render state, buffers and textures are kept by the device and not yet handed to Metal
// encoders. Metal objects are opaque platform handles.
#pragma once
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"

class VertexDeclarationCache;

// A render surface of this device: its texture, the resolve texture a multisampled colour
// surface resolves into, the stencil texture beside a depth texture, and the display surface
// whose drawable the surface stands for until the drawable is fetched (all retained but the
// display).
struct RenderSurfaceMetal : RenderSurfaceBase
{
    void* texture = nullptr;
    void* resolveTexture = nullptr;
    void* stencilTexture = nullptr;
    void* ownerDisplay = nullptr;
    uint32_t pixelFormat = 0;
};

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    // Sends the initialise event with the device; the destructor sends the shutdown event.
    explicit GfxDeviceMetal(void* mtlDevice);
    ~GfxDeviceMetal() override;

    using GfxDevice::SetRenderTargets;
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
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    size_t GetRenderSurfaceStructSize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool IsThreadable() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Finish() override;
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    void* GetMTLDevice() const { return m_Device; }
    // The MTLDevice.
    void* GetNativeGfxDevice() override { return m_Device; }
    // The frame's command buffer (made when a frame begins or a clear needs one), or null.
    void* GetCurrentCommandBuffer() const { return m_CommandBuffer; }
    void* GetOrCreateCommandBuffer();
    enum : int32_t
    {
        kCommitNoWait = 0,
        kCommitAndWait = 2,
    };
    // Commits the frame's command buffer, when there is one (the next work starts another);
    // kCommitAndWait returns once it has completed.
    void EndEncodingAndCommit(int32_t waitMode);
    // The texture the next BlitTextureIdMetal draws onto (null: the active colour surface's).
    void SetFinalBlitTarget(void* texture) { m_FinalBlitTarget = texture; }
    void* GetFinalBlitTarget() const { return m_FinalBlitTarget; }
    // The texture drawing lands in: the active colour surface's resolve texture, else its own.
    void* GetActiveColorTexture() const;

private:
    // The surface as a Metal surface; null for the device's own placeholder back buffer.
    RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface) const;

    void* m_Device;
    void* m_CommandBuffer = nullptr;
    void* m_FinalBlitTarget = nullptr;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_NormalizationBackface = false;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    dynamic_array<DeviceBlendState*> m_BlendStates;
    dynamic_array<DeviceDepthState*> m_DepthStates;
    dynamic_array<DeviceStencilState*> m_StencilStates;
    dynamic_array<DeviceRasterState*> m_RasterStates;
    // Threaded when the device runs behind a client with a render thread.
    VertexDeclarationCache* m_VertexDeclarationCache = nullptr;
};

// The real device as Metal device (null when the real device is another kind).
GfxDeviceMetal* GetGfxDeviceMetal();
// Creates the device on the shell's MTLDevice: resolves the descriptor classes, has the shell
// set up the main display and patch the heap descriptor class, reads the capabilities. Null
// without a Metal device.
GfxDevice* CreateGfxDeviceMetal();
// The least of the Metal capability set-up (before the device is made): names, the shader bits
// and limits of an iOS GPU, and the format words from the Metal lists of sampled texture formats
// and render-texture formats with the device's multisample counts.
struct GraphicsCaps;
void InitGraphicsCapsMetal(GraphicsCaps& caps, void* mtlDevice);
// The descriptor classes from the Metal framework bundle, by name ("MTLHeapDescriptor" ...).
void ResolveMetalDescriptorClasses();
void* GetMetalDescriptorClass(const char* name);
// The current main command buffer, or null (no device, or no frame open).
void* GetMetalCurrentCommandBuffer();

// Render surfaces over Metal textures.
RenderSurfaceBase* CreateDisplayRenderSurfaceMetal(bool colorSurface);
// Releases the surface's textures and sets it from the description.
void ResetDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer);
// Gets or allocates the surface's texture ID, records the texture under it (retained by the
// surface, replacing the previous one); answers the ID.
uint32_t RegisterSurfaceMTLTexture(RenderSurfaceBase* surface, void* texture);
// The resolve texture as the second object of the texture ID.
void SetTextureIdSecondaryMetal(uint32_t textureID, void* texture);
// The Metal device's record of a texture ID in the texture id map: the texture object and the
// resolve texture (not owned: the render surface or texture that registered them keeps them).
struct TextureRecordMetal : TextureIdRecord
{
    static constexpr uint8_t kKind = 2;
    TextureRecordMetal() { kind = kKind; }

    void* object = nullptr;
    void* secondaryObject = nullptr;
};
// The ID's record (made when missing; null for an ID out of the map's range), or without making.
TextureRecordMetal* GetOrCreateTextureRecordMetal(uint32_t textureID);
TextureRecordMetal* GetTextureRecordMetal(uint32_t textureID);
// Sets up a display surface from a description: size, samples clamped to 1..4 (4 when the
// device refuses the count), back-buffer flag, pixel format and flags (0x40 display surface;
// the memoryless bit when asked).
void SetupDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer, uint32_t textureID, uint32_t pixelFormat, uint32_t flags);
// Begins a display frame on the pair: they become the back buffer and the active target.
void BeginDisplayFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The final blit onto a drawable texture: BlitTextureIdMetal then draws onto it.
void FinalBlitMetal(void* drawableTexture);
// Draws the texture of the ID onto the final-blit target (else the active colour surface).
void BlitTextureIdMetal(uint32_t textureID, uint32_t flags);

// Shell services the Metal device uses (the platform layer passes them on to the shell).
void* GetMetalBundle();
void* GetMetalDevice();
void* GetMainDisplayCommandQueue();
RenderSurfaceBase* GetMainDisplayRenderColorBuffer();
RenderSurfaceBase* GetMainDisplayRenderDepthBuffer();
void StartDisplaysFrameRendering();
void EndDisplaysFrameRendering();
// The display surface's drawable texture this frame (fetched on first use), or null.
void* AcquireDrawableTexture(void* displaySurface);
// Adds do-nothing setStorageMode: and setSize: to the heap descriptor class where it lacks them.
void PatchMTLHeapDescriptorClass(void* heapDescriptorClass);
