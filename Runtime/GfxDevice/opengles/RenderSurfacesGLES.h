// The GL storage behind the OpenGL ES device's render surfaces and the pixel copies out of render
// targets: textures and renderbuffers of colour and depth surfaces (shared by every texture ID
// that names them, through one reference count), multisample resolves, grabs of a rectangle of
// the active target into a texture, and read-back into CPU images of any uncompressed format.
// The device operations apply pending load actions before calling the copies. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"

// Surface flags the OpenGL ES device reads beside those of RenderSurfaceBase: mips made again
// from level 0 after rendering (with kCreateMipmaps), and storage as a multisampled texture.
constexpr uint32_t kSurfaceAutoGenerateMipsGLES = 0x80;
// Array surfaces rendered as views (one per slice) in one pass, where the caps have multiview.
constexpr uint32_t kSurfaceMultiviewGLES = 0x200;
constexpr uint32_t kSurfaceMultisampledTextureGLES = 0x4000;

class GfxDeviceGLES;
class ImageReference;
struct RenderSurfaceGLES;

// The surface's graphics format, the default samples clamped to the caps' maxSamples, its
// texture record (a surface with a texture ID) and, unless it is a placeholder (kDisplaySurface),
// its GL storage: a texture for a texture ID that a single-sampled (or multisampled-texture)
// target can hold, else a renderbuffer; depth formats with stencil get a separate stencil
// renderbuffer only where the caps have no packed depth-stencil. False (logged, nothing left
// behind) when GL refuses the storage.
bool CreateColorSurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface, GraphicsFormat format);
bool CreateDepthSurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface, GraphicsFormat format);
// One reference less: the last one deletes the texture and renderbuffers; with others left only
// this texture ID's copy of the record goes.
void DestroySurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface);
// The surface's storage becomes known under one more texture ID (a copy of the record of the
// ID it had), with one more reference.
void ShareSurfaceTextureGLES(RenderSurfaceGLES& surface, TextureID sharedFrom);

// The graphics format the surface holds: the one its storage was made with, the display's from
// its GL internal format, else RGBA8.
GraphicsFormat GetSurfaceGraphicsFormatGLES(const RenderSurfaceBase* surface);
// Whether copying out of the source (into the destination, when given) needs a multisample
// resolve first.
bool SurfaceNeedsResolveGLES(const RenderSurfaceBase* source, const RenderSurfaceBase* destination);

// The pixel copies behind the device operations of the same names.
void ResolveColorSurfaceGLES(GfxDeviceGLES& device, RenderSurfaceBase* destination, RenderSurfaceBase* source);
void ResolveDepthIntoTextureGLES(GfxDeviceGLES& device, RenderSurfaceBase* destination);
void GrabIntoRenderTextureGLES(GfxDeviceGLES& device, RenderSurfaceBase* destination, int32_t x, int32_t y, int32_t width, int32_t height);
// Reads (x, y, width, height) of the active target into the image at (destinationX,
// destinationY): straight where the layouts agree (a half-float target into a float image as
// floats), else through an RGBA8 (or RGBA float) buffer and a conversion. A rectangle that does
// not fit the image, an image without pixels or a conversion that does not exist is refused
// (error, false).
bool ReadbackImageGLES(GfxDeviceGLES& device, ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY);
