// The engine's side of the displays' rendering surfaces: wrapping the shell's native buffers
// as engine render surfaces, making them the render target, copying a finished frame onto a
// display, and the rendering options a surface is built with. Main thread.
#pragma once
#include <cstdint>

struct RenderSurfaceBase;
class LowerResBlitTexture;

// The engine description of a display buffer.
struct DisplaySurfaceDescription
{
    int32_t width;
    int32_t height;
    int32_t depth;   // always 1
    int32_t samples;
    int32_t backBuffer; // always 1
};

// Registers the GL texture (or keeps the renderbuffer) under the surface, made when null, as
// a 2D display surface of the description; answers the surface.
RenderSurfaceBase* CreateRenderSurfaceFromGLTexture(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, const DisplaySurfaceDescription& description);
// Metal: wraps the texture as a display surface of the description with the texture's pixel
// format (memoryless when the device supports that and the texture lives in tile memory); the
// surface keeps the texture. The resolve variant also keeps the texture it resolves into and
// the display surface whose drawable it stands for (null: none).
RenderSurfaceBase* CreateRenderSurfaceFromMTLTexture(RenderSurfaceBase* surface, bool colorSurface, void* texture, const DisplaySurfaceDescription& description);
RenderSurfaceBase* CreateRenderSurfaceFromMTLTextureWithResolve(RenderSurfaceBase* surface, void* texture, void* resolveTexture, const DisplaySurfaceDescription& description, void* ownerDisplay);
// A depth surface from the depth texture with the stencil texture beside it.
RenderSurfaceBase* CreateDepthRenderSurfaceFromMTLTextures(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture, const DisplaySurfaceDescription& description);
// Null: a new empty display surface of the interface's device (none for other interfaces).
// Else the surface's texture is deleted and it is reset from the description.
RenderSurfaceBase* RecreateDisplayRenderSurface(RenderSurfaceBase* surface, bool colorSurface, const DisplaySurfaceDescription& description);
// Deletes the surface's texture and frees it through the device; null does nothing.
void DestroyDisplayRenderSurface(RenderSurfaceBase* surface);
// The pair becomes the active target (face -1), memoryless attachments neither loaded nor stored.
void SetDisplayRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Copies the source colour surface onto the display's colour and depth surfaces through the
// lower-resolution blit texture. A source whose texture ID is out of range is logged and the
// copy skipped for this frame.
void BlitSurfaceToDisplay(RenderSurfaceBase* source, RenderSurfaceBase* displayColor, RenderSurfaceBase* displayDepth);
// Size and texel size of the blit texture (vertical negated for Metal) and the native texture
// under its texture ID (a GL name, or a Metal texture's handle).
void SetDisplayBlitSource(LowerResBlitTexture* texture, int32_t api, uintptr_t nativeTexture, int32_t width, int32_t height);
// A display goes away: under OpenGL ES all work is finished first; then the cameras that render
// into the pair go back to the main back buffer (no camera records targets).
void RetargetCamerasOfDisplay(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The rendering options a surface request reads, fresh each time.
// The current quality level's anti-aliasing clamped to 1..4 (1 without quality settings).
int32_t GetDisplaySurfaceSampleCount();
// The player settings' colour space is linear.
bool IsLinearColorSpaceActive();
// The colour gamut in use is Display P3 (3); sRGB (0) otherwise.
int32_t GetColorGamutInUse();
bool GetMetalFramebufferOnly();
// The player setting asks for memoryless depth (1 always, 2 never here: its condition is not
// met by any display of this system) and the device supports memoryless targets.
bool UseMemorylessDepth();
bool GetDisableDepthAndStencilBuffers();
