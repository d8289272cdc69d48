// The graphics device over Metal (renderer 16), made when the shell chose Metal. This build's
// device is the part the displays need: render surfaces over the shell's Metal textures with
// their texture IDs, render-target binding that fetches a display's drawable on first use,
// clears, the final blit onto a drawable, one command buffer per frame on the main display's
// queue, and the present that hands the frame to the shell and starts the displays' next one.
// Draw state objects are accepted and not applied. Metal objects are opaque platform handles.
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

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

class GfxDeviceMetal : public GfxDevice
{
public:
    explicit GfxDeviceMetal(void* mtlDevice);
    ~GfxDeviceMetal() override;

    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t stencilRef) override { m_StencilRef = stencilRef; }

    void BeginFrame() override;
    void SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void DeleteTexture(uint32_t textureID) override;
    void PresentFrameForwarded(int32_t presentFrameIndex) override;

    void* GetMTLDevice() const { return m_Device; }
    // The frame's command buffer (made when a frame begins or a clear needs one), or null.
    void* GetCurrentCommandBuffer() const { return m_CommandBuffer; }
    void* GetOrCreateCommandBuffer();
    // The texture the next BlitTextureIdMetal draws onto (null: the active colour surface's).
    void SetFinalBlitTarget(void* texture) { m_FinalBlitTarget = texture; }
    void* GetFinalBlitTarget() const { return m_FinalBlitTarget; }
    // The texture drawing lands in: the active colour surface's resolve texture, else its own.
    void* GetActiveColorTexture() const;

protected:
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

private:
    // The surface as a Metal surface; null for the device's own placeholder back buffer.
    RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface) const;

    void* m_Device;
    void* m_CommandBuffer = nullptr;
    void* m_FinalBlitTarget = nullptr;
};

// The real device as Metal device (null when the real device is another kind).
GfxDeviceMetal* GetGfxDeviceMetal();
// Creates the device on the shell's MTLDevice: resolves the descriptor classes, has the shell
// set up the main display and patch the heap descriptor class, reads the capabilities. Null
// without a Metal device.
GfxDevice* CreateGfxDeviceMetal();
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
