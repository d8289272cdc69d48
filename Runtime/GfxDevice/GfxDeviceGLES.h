// The graphics device over OpenGL ES 2 and 3 on the main thread. So far it binds render
// targets through the framebuffer records of the active context, clears, keeps render-surface
// records with their GL objects and texture IDs, and presents through the shell. Draw state
// objects are accepted and not applied yet.
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

// A render surface of this device: a texture under the surface's texture ID, or a renderbuffer.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t renderbuffer = 0;
    uint32_t internalFormat = 0;
};

class GfxDeviceGLES : public GfxDevice
{
public:
    // apiLevel: 2 or 3 (the shell's interface code).
    explicit GfxDeviceGLES(int32_t apiLevel);
    ~GfxDeviceGLES() override;

    int32_t GetAPILevel() const { return m_APILevel; }

    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t stencilRef) override { m_StencilRef = stencilRef; }

    void SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void DeleteTexture(uint32_t textureID) override;
    void Finish() override;
    void InvalidateState() override;

protected:
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

private:
    int32_t m_APILevel;
};

// The OpenGL ES device's state of the active context (null without one).
struct GLESContextState;
GLESContextState* GetActiveContextStateGLES();

// An empty display render surface record of the device (memory label GfxDevice).
RenderSurfaceBase* CreateDisplayRenderSurfaceGLES(bool colorSurface);
// Registers the GL texture under the surface's texture ID (allocating the ID on first use);
// answers the ID.
uint32_t RegisterSurfaceGLTexture(RenderSurfaceBase* surface, uint32_t texture);
// Wraps GL names as a 2D display surface: the texture (registered under the surface's texture
// ID) or the renderbuffer, with the size, samples and back-buffer flag given.
RenderSurfaceBase* CreateRenderSurfaceFromGLTextureGLES(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, int32_t width, int32_t height, int32_t samples, bool backBuffer);
