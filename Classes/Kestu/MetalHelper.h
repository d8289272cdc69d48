// The Metal half of a display surface: the layer's drawable proxies, the optional off-screen
// target and multisampled colour texture, depth and stencil, their engine surfaces, the drawable
// fetched on first use in a frame, and the presents of the main and secondary displays. Main
// thread; the proxies are replaced under the layer's own lock.
#pragma once
#include <cstdint>
#include "Classes/Kestu/DisplayManager.h"

class CAMetalDrawable;
class CAMetalLayer;
class MTLCommandBuffer;
class MTLCommandQueue;
class MTLDevice;
class MTLTexture;

// Every object field holds its own reference (released by the destroys).
struct KestuDisplaySurfaceMTL : KestuDisplaySurfaceBase
{
    CAMetalLayer* layer;
    MTLDevice* device;
    MTLCommandQueue* commandQueue;
    MTLCommandQueue* drawableCommandQueue;
    MTLCommandBuffer* presentCommandBuffer;
    CAMetalDrawable* drawable;
    MTLTexture* drawableProxies[2];
    int32_t reservedBesideProxies[2];
    MTLTexture* drawableTexture;
    MTLTexture* targetColorTexture;
    MTLTexture* targetMSAATexture;
    MTLTexture* depthTexture;
    MTLTexture* stencilTexture;
    uint32_t colorFormat;
    uint32_t reservedAfterFormat;
    int32_t framebufferOnly;
};

// Graphics are ready under Metal: multisampling is supported and the texture descriptor class
// is looked up in the Metal framework bundle.
void InitRenderingMTL();
// The class InitRenderingMTL found (null before).
void* GetMTLTextureDescriptorClass();

// The pixel format of the surface's colour buffers: BGRA8Unorm(_sRGB), or BGR10_XR(_sRGB) when
// wide colour is asked for and supported.
uint32_t MetalColorFormatForSurface(bool srgb, bool wideColor, bool wideColorSupported);
// Wide colour is supported: the device has a wide-colour display.
bool MetalWideColorSupported();

// A zero-filled surface on the layer with the device and two new command queues.
KestuDisplaySurfaceMTL* CreateDisplaySurfaceMTL(CAMetalLayer* layer, MTLDevice* device);
void DestroyDisplaySurfaceMTL(KestuDisplaySurfaceMTL* surface);

void CreateSystemRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface);
void DestroySystemRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface);
void CreateRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface);
void DestroyRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface);
void CreateSharedDepthbufferMTL(KestuDisplaySurfaceMTL* surface);
void DestroySharedDepthbufferMTL(KestuDisplaySurfaceMTL* surface);
void CreateKestuRenderBuffersMTL(KestuDisplaySurfaceMTL* surface);
void DestroyKestuRenderBuffersMTL(KestuDisplaySurfaceMTL* surface);

// The texture of the display this frame: the layer's next drawable on first use (null surface
// or no drawable to give: null).
MTLTexture* AcquireDrawableTextureMTL(KestuDisplaySurfaceMTL* surface);
void StartFrameRenderingMTL(KestuDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(KestuDisplaySurfaceMTL* surface);
// Copies the target onto the display when there is one, then tells the render delegate.
void PreparePresentMTL(KestuDisplaySurfaceMTL* surface);
// Main display: the held drawable on the engine's current command buffer.
void PresentMTL(KestuDisplaySurfaceMTL* surface);
// Secondary display: the held drawable on a new command buffer of the drawable queue.
void PresentSecondaryMTL(KestuDisplaySurfaceMTL* surface);
