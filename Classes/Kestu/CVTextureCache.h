// CoreVideo texture caches behind one interface for both rendering back ends: each function
// dispatches on the chosen rendering interface (Metal or OpenGL ES). Creation failures print
// their message and answer null; the typed getters stop when asked for the other interface's
// texture. Main thread.
#pragma once
#include <cstdint>
#include <cstddef>

struct KestuDisplaySurfaceBase;
class CVPixelBuffer;

// A new cache on the shell's Metal device or the main display's context; null on failure.
void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
// A BGRA texture of the image's plane 0 (null on failure).
void* CreateTextureFromCVTextureCache(void* cache, void* image, size_t width, size_t height);
// A one-channel half-float texture of the image's plane 0 (null on failure).
void* CreateHalfFloatTextureFromCVTextureCache(void* cache, void* image, size_t width, size_t height);
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
// The MTLTexture under Metal, the GL name otherwise.
uintptr_t GetTextureFromCVTextureCache(void* texture);
// A BGRA pixel buffer of the size compatible with the interface in use and IOSurface-backed;
// null, with the status printed, when it cannot be made.
CVPixelBuffer* CreatePixelBufferForCVTextureCache(size_t width, size_t height);
// A pixel buffer of the size (stored through pixelBuffer) and a cache texture over it: a render
// target whose pixels CoreVideo can read. Null (and no buffer) on failure.
void* CreateReadableRTFromCVTextureCache(void* cache, size_t width, size_t height, CVPixelBuffer** pixelBuffer);
// A display surface drops its off-screen target: releases its cache texture, pixel buffer and
// cache and clears the three fields.
void ReleaseCVTextureCacheObjects(KestuDisplaySurfaceBase* surface);
