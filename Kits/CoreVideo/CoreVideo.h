// CoreVideo pixel buffers and the two texture caches that alias them as GPU textures.
//
// A pixel buffer keeps its pixels in CPU memory. A Metal cache texture uses that memory
// directly. An OpenGL ES cache texture is a real GL texture of the cache's share group: its
// pixels are uploaded from the buffer when it is made and when the buffer is unlocked after a
// write, and read back into the buffer when the buffer is locked, so the CPU sees what the GPU
// rendered. Objects answered through an out argument belong to the caller (release()).
//
// Tests can make any call answer a chosen status (kits::corevideo::SetForcedStatus).
#pragma once
#include <cstdint>
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Metal/Metal.h"

class EAGLContext;

typedef int32_t CVReturn;
enum : CVReturn
{
    kCVReturnSuccess = 0,
    kCVReturnError = -6660,
    kCVReturnInvalidArgument = -6661,
    kCVReturnAllocationFailed = -6662,
    kCVReturnInvalidPixelFormat = -6680,
    kCVReturnInvalidSize = -6681,
    kCVReturnPixelBufferNotOpenGLCompatible = -6683,
    kCVReturnPixelBufferNotMetalCompatible = -6684,
};

typedef uint32_t OSType;
constexpr OSType kCVPixelFormatType_32BGRA = 0x42475241; // 'BGRA'
constexpr uint64_t kCVPixelBufferLock_ReadOnly = 1;

extern const char* const kCVPixelBufferPixelFormatTypeKey;
extern const char* const kCVPixelBufferWidthKey;
extern const char* const kCVPixelBufferHeightKey;
extern const char* const kCVPixelBufferMetalCompatibilityKey;
extern const char* const kCVPixelBufferOpenGLESCompatibilityKey;
extern const char* const kCVPixelBufferIOSurfacePropertiesKey;

class CVPixelBuffer : public NSObject
{
    KITS_OBJC_CLASS(CVPixelBuffer, NSObject)

public:
    CVPixelBuffer() = default;
    CVPixelBuffer(size_t width, size_t height, OSType format, NSDictionary* attributes);

    size_t width() const { return m_Width; }
    size_t height() const { return m_Height; }
    OSType pixelFormat() const { return m_Format; }
    size_t bytesPerRow() const { return m_Width * 4; }
    uint8_t* bytes() { return m_Bytes.data(); }
    NSDictionary* attributes() const { return m_Attributes.get(); }
    // The attribute is a true number.
    bool attributeIsTrue(const char* key) const;
    bool isIOSurfaceBacked() const;
    int32_t lockCount() const { return m_LockCount; }

    // The OpenGL ES texture that aliases these pixels (set by the OpenGL ES cache).
    void bindGLTexture(EAGLContext* context, uint32_t texture);
    void unbindGLTexture(uint32_t texture);
    CVReturn lock(uint64_t flags);
    CVReturn unlock(uint64_t flags);

private:
    void readBackGLTexture();
    void uploadGLTexture();

    size_t m_Width = 0;
    size_t m_Height = 0;
    OSType m_Format = 0;
    std::vector<uint8_t> m_Bytes;
    kits::Ref<NSDictionary> m_Attributes;
    int32_t m_LockCount = 0;
    kits::Ref<EAGLContext> m_GLContext;
    uint32_t m_GLTexture = 0;
};
typedef CVPixelBuffer* CVPixelBufferRef;
typedef CVPixelBuffer* CVImageBufferRef;
typedef CVPixelBuffer* CVBufferRef;

// Retain / release of a buffer (null does nothing; retain answers the buffer).
CVBufferRef CVBufferRetain(CVBufferRef buffer);
void CVBufferRelease(CVBufferRef buffer);

// Pixel formats other than 32BGRA, and zero sizes, are refused.
CVReturn CVPixelBufferCreate(void* allocator, size_t width, size_t height, OSType format, NSDictionary* attributes, CVPixelBufferRef* pixelBufferOut);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, uint64_t flags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, uint64_t flags);
// Null unless locked.
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);

// ---- OpenGL ES ----
class CVOpenGLESTexture : public NSObject
{
    KITS_OBJC_CLASS(CVOpenGLESTexture, NSObject)

public:
    CVOpenGLESTexture() = default;
    CVOpenGLESTexture(EAGLContext* context, CVPixelBuffer* buffer, uint32_t target, uint32_t name);
    ~CVOpenGLESTexture() override;
    uint32_t target() const { return m_Target; }
    uint32_t name() const { return m_Name; }

private:
    kits::Ref<EAGLContext> m_Context;
    kits::Ref<CVPixelBuffer> m_Buffer;
    uint32_t m_Target = 0;
    uint32_t m_Name = 0;
};
typedef CVOpenGLESTexture* CVOpenGLESTextureRef;

class CVOpenGLESTextureCache : public NSObject
{
    KITS_OBJC_CLASS(CVOpenGLESTextureCache, NSObject)

public:
    CVOpenGLESTextureCache() = default;
    explicit CVOpenGLESTextureCache(EAGLContext* context);
    EAGLContext* context() const { return m_Context.get(); }
    uint64_t flushCount() const { return m_Flushes; }
    void noteFlush() { ++m_Flushes; }

private:
    kits::Ref<EAGLContext> m_Context;
    uint64_t m_Flushes = 0;
};
typedef CVOpenGLESTextureCache* CVOpenGLESTextureCacheRef;

CVReturn CVOpenGLESTextureCacheCreate(void* allocator, NSDictionary* cacheAttributes, EAGLContext* context, NSDictionary* textureAttributes, CVOpenGLESTextureCacheRef* cacheOut);
// A 2D texture of the buffer's plane: GL_RGBA/GL_BGRA_EXT/GL_UNSIGNED_BYTE for 32BGRA, or a
// one-channel half-float texture (GL_RED with GL_HALF_FLOAT or GL_HALF_FLOAT_OES) that takes
// width × height × 2 bytes of the buffer.
CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(void* allocator, CVOpenGLESTextureCacheRef cache, CVImageBufferRef image, NSDictionary* textureAttributes, uint32_t target,
                                                      int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type, size_t planeIndex,
                                                      CVOpenGLESTextureRef* textureOut);
void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t options);
uint32_t CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture);
uint32_t CVOpenGLESTextureGetTarget(CVOpenGLESTextureRef texture);

// ---- Metal ----
class CVMetalTexture : public NSObject
{
    KITS_OBJC_CLASS(CVMetalTexture, NSObject)

public:
    CVMetalTexture() = default;
    explicit CVMetalTexture(kits::Ref<MTLTexture> texture) : m_Texture(std::move(texture)) {}
    MTLTexture* texture() const { return m_Texture.get(); }

private:
    kits::Ref<MTLTexture> m_Texture;
};
typedef CVMetalTexture* CVMetalTextureRef;

class CVMetalTextureCache : public NSObject
{
    KITS_OBJC_CLASS(CVMetalTextureCache, NSObject)

public:
    CVMetalTextureCache() = default;
    explicit CVMetalTextureCache(MTLDevice* device) : m_Device(device) {}
    MTLDevice* device() const { return m_Device.get(); }
    uint64_t flushCount() const { return m_Flushes; }
    void noteFlush() { ++m_Flushes; }

private:
    kits::Ref<MTLDevice> m_Device;
    uint64_t m_Flushes = 0;
};
typedef CVMetalTextureCache* CVMetalTextureCacheRef;

CVReturn CVMetalTextureCacheCreate(void* allocator, NSDictionary* cacheAttributes, MTLDevice* device, NSDictionary* textureAttributes, CVMetalTextureCacheRef* cacheOut);
// A texture of the pixel format over the buffer's memory: 4-byte formats need a 32BGRA buffer
// of at least the size, R16Float width × height × 2 bytes of it.
CVReturn CVMetalTextureCacheCreateTextureFromImage(void* allocator, CVMetalTextureCacheRef cache, CVImageBufferRef image, NSDictionary* textureAttributes,
                                                   MTLPixelFormat pixelFormat, size_t width, size_t height, size_t planeIndex, CVMetalTextureRef* textureOut);
void CVMetalTextureCacheFlush(CVMetalTextureCacheRef cache, uint64_t options);
MTLTexture* CVMetalTextureGetTexture(CVMetalTextureRef texture);

namespace kits::corevideo
{
enum Call : int32_t
{
    kCallPixelBufferCreate,
    kCallGLESCacheCreate,
    kCallGLESTextureCreate,
    kCallMetalCacheCreate,
    kCallMetalTextureCreate,
    kCallCount
};
// The call answers the status (and makes nothing) until cleared with kCVReturnSuccess; the
// simulator's reset clears every forced status.
void SetForcedStatus(Call call, CVReturn status);
}
