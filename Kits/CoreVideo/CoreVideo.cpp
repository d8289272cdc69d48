#include "Kits/CoreVideo/CoreVideo.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/Sim/SimConfig.h"

const char* const kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
const char* const kCVPixelBufferWidthKey = "Width";
const char* const kCVPixelBufferHeightKey = "Height";
const char* const kCVPixelBufferMetalCompatibilityKey = "MetalCompatibility";
const char* const kCVPixelBufferOpenGLESCompatibilityKey = "OpenGLESCompatibility";
const char* const kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";

namespace
{
CVReturn s_CoreVideoForcedStatus[kits::corevideo::kCallCount] = {};

CVReturn CoreVideoForced(kits::corevideo::Call call)
{
    return s_CoreVideoForcedStatus[call];
}

// Makes the context current for the scope, putting the previous one back.
class CoreVideoContextScope
{
public:
    explicit CoreVideoContextScope(EAGLContext* context)
        : m_Previous(EAGLContext::currentContext()), m_Switched(context != nullptr && context != m_Previous)
    {
        if (m_Switched)
        {
            // Work of the previous context must be visible to the cache's context.
            if (m_Previous != nullptr)
                glFinish();
            EAGLContext::setCurrentContext(context);
        }
    }
    ~CoreVideoContextScope()
    {
        if (m_Switched)
            EAGLContext::setCurrentContext(m_Previous);
    }
    CoreVideoContextScope(const CoreVideoContextScope&) = delete;
    CoreVideoContextScope& operator=(const CoreVideoContextScope&) = delete;

private:
    EAGLContext* m_Previous;
    bool m_Switched;
};

// BGRA rows to RGBA rows and back (the swap is its own inverse).
void CoreVideoSwapRedBlue(uint8_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}
}

KITS_OBJC_IMPLEMENT_CLASS(CVPixelBuffer, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        for (CVReturn& status : s_CoreVideoForcedStatus)
            status = kCVReturnSuccess;
    });
})
KITS_OBJC_IMPLEMENT_CLASS(CVOpenGLESTexture, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CVOpenGLESTextureCache, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CVMetalTexture, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CVMetalTextureCache, nullptr)

void kits::corevideo::SetForcedStatus(Call call, CVReturn status)
{
    if (call >= 0 && call < kCallCount)
        s_CoreVideoForcedStatus[call] = status;
}

// ---- Pixel buffers ----

CVPixelBuffer::CVPixelBuffer(size_t width, size_t height, OSType format, NSDictionary* attributes)
    : m_Width(width), m_Height(height), m_Format(format), m_Bytes(width * height * 4, 0), m_Attributes(attributes)
{
}

bool CVPixelBuffer::attributeIsTrue(const char* key) const
{
    const NSNumber* value = m_Attributes ? kits::Cast<NSNumber>(m_Attributes->objectForKey(std::string(key))) : nullptr;
    return value != nullptr && value->boolValue();
}

bool CVPixelBuffer::isIOSurfaceBacked() const
{
    return m_Attributes && kits::Cast<NSDictionary>(m_Attributes->objectForKey(std::string(kCVPixelBufferIOSurfacePropertiesKey))) != nullptr;
}

void CVPixelBuffer::bindGLTexture(EAGLContext* context, uint32_t texture)
{
    m_GLContext = kits::Ref<EAGLContext>(context);
    m_GLTexture = texture;
}

void CVPixelBuffer::unbindGLTexture(uint32_t texture)
{
    if (m_GLTexture != texture)
        return;
    m_GLTexture = 0;
    m_GLContext = nullptr;
}

void CVPixelBuffer::readBackGLTexture()
{
    if (m_GLTexture == 0 || !m_GLContext)
        return;
    CoreVideoContextScope scope(m_GLContext.get());
    GLint oldRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_GLTexture, 0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GLsizei(m_Width), GLsizei(m_Height), GL_RGBA, GL_UNSIGNED_BYTE, m_Bytes.data());
        CoreVideoSwapRedBlue(m_Bytes.data(), m_Width * m_Height);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    glDeleteFramebuffers(1, &framebuffer);
}

void CVPixelBuffer::uploadGLTexture()
{
    if (m_GLTexture == 0 || !m_GLContext)
        return;
    CoreVideoContextScope scope(m_GLContext.get());
    std::vector<uint8_t> rgba = m_Bytes;
    CoreVideoSwapRedBlue(rgba.data(), m_Width * m_Height);
    GLint oldTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    glBindTexture(GL_TEXTURE_2D, m_GLTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_Width), GLsizei(m_Height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    glFlush();
}

CVReturn CVPixelBuffer::lock(uint64_t)
{
    if (m_LockCount++ == 0)
        readBackGLTexture();
    return kCVReturnSuccess;
}

CVReturn CVPixelBuffer::unlock(uint64_t flags)
{
    if (m_LockCount == 0)
        return kCVReturnError;
    if (--m_LockCount == 0 && (flags & kCVPixelBufferLock_ReadOnly) == 0)
        uploadGLTexture();
    return kCVReturnSuccess;
}

CVReturn CVPixelBufferCreate(void*, size_t width, size_t height, OSType format, NSDictionary* attributes, CVPixelBufferRef* pixelBufferOut)
{
    if (pixelBufferOut == nullptr)
        return kCVReturnInvalidArgument;
    *pixelBufferOut = nullptr;
    if (const CVReturn forced = CoreVideoForced(kits::corevideo::kCallPixelBufferCreate))
        return forced;
    if (format != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidPixelFormat;
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return kCVReturnInvalidSize;
    *pixelBufferOut = new CVPixelBuffer(width, height, format, attributes);
    return kCVReturnSuccess;
}

CVBufferRef CVBufferRetain(CVBufferRef buffer)
{
    if (buffer != nullptr)
        buffer->retain();
    return buffer;
}

void CVBufferRelease(CVBufferRef buffer)
{
    if (buffer != nullptr)
        buffer->release();
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, uint64_t flags)
{
    return buffer != nullptr ? buffer->lock(flags) : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, uint64_t flags)
{
    return buffer != nullptr ? buffer->unlock(flags) : kCVReturnInvalidArgument;
}

void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer)
{
    return buffer != nullptr && buffer->lockCount() > 0 ? buffer->bytes() : nullptr;
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->width() : 0;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->height() : 0;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->bytesPerRow() : 0;
}

// ---- OpenGL ES ----

CVOpenGLESTexture::CVOpenGLESTexture(EAGLContext* context, CVPixelBuffer* buffer, uint32_t target, uint32_t name)
    : m_Context(context), m_Buffer(buffer), m_Target(target), m_Name(name)
{
}

CVOpenGLESTexture::~CVOpenGLESTexture()
{
    if (m_Buffer)
        m_Buffer->unbindGLTexture(m_Name);
    if (m_Name != 0 && m_Context)
    {
        CoreVideoContextScope scope(m_Context.get());
        glDeleteTextures(1, &m_Name);
    }
}

CVOpenGLESTextureCache::CVOpenGLESTextureCache(EAGLContext* context)
    : m_Context(context)
{
}

CVReturn CVOpenGLESTextureCacheCreate(void*, NSDictionary*, EAGLContext* context, NSDictionary*, CVOpenGLESTextureCacheRef* cacheOut)
{
    if (cacheOut == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = nullptr;
    if (const CVReturn forced = CoreVideoForced(kits::corevideo::kCallGLESCacheCreate))
        return forced;
    if (context == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = new CVOpenGLESTextureCache(context);
    return kCVReturnSuccess;
}

CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(void*, CVOpenGLESTextureCacheRef cache, CVImageBufferRef image, NSDictionary*, uint32_t target,
                                                      int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type, size_t planeIndex,
                                                      CVOpenGLESTextureRef* textureOut)
{
    if (textureOut == nullptr)
        return kCVReturnInvalidArgument;
    *textureOut = nullptr;
    if (const CVReturn forced = CoreVideoForced(kits::corevideo::kCallGLESTextureCreate))
        return forced;
    if (cache == nullptr || image == nullptr || target != GL_TEXTURE_2D || planeIndex != 0 || width <= 0 || height <= 0)
        return kCVReturnInvalidArgument;
    const bool bgra = internalFormat == GL_RGBA && format == GL_BGRA_EXT && type == GL_UNSIGNED_BYTE;
    const bool half = format == GL_RED_EXT && (type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES);
    if (!bgra && !half)
        return kCVReturnInvalidPixelFormat;
    const size_t needed = size_t(width) * size_t(height) * (bgra ? 4 : 2);
    if (needed > image->width() * image->height() * 4 || (bgra && (size_t(width) != image->width() || size_t(height) != image->height())))
        return kCVReturnInvalidSize;
    if (!image->attributeIsTrue(kCVPixelBufferOpenGLESCompatibilityKey))
        return kCVReturnPixelBufferNotOpenGLCompatible;

    CoreVideoContextScope scope(cache->context());
    GLuint name = 0;
    glGenTextures(1, &name);
    GLint oldTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, bgra ? 4 : 2);
    if (bgra)
    {
        // Stored as RGBA: the GL of the host samples and renders it like the device's BGRA.
        std::vector<uint8_t> rgba(image->bytes(), image->bytes() + needed);
        CoreVideoSwapRedBlue(rgba.data(), size_t(width) * size_t(height));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, width, height, 0, GL_RED, GL_HALF_FLOAT, image->bytes());
    glBindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    glFlush();
    if (bgra)
        image->bindGLTexture(cache->context(), name);
    *textureOut = new CVOpenGLESTexture(cache->context(), image, target, name);
    return kCVReturnSuccess;
}

void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t)
{
    if (cache != nullptr)
        cache->noteFlush();
}

uint32_t CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture)
{
    return texture != nullptr ? texture->name() : 0;
}

uint32_t CVOpenGLESTextureGetTarget(CVOpenGLESTextureRef texture)
{
    return texture != nullptr ? texture->target() : 0;
}

// ---- Metal ----

CVReturn CVMetalTextureCacheCreate(void*, NSDictionary*, MTLDevice* device, NSDictionary*, CVMetalTextureCacheRef* cacheOut)
{
    if (cacheOut == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = nullptr;
    if (const CVReturn forced = CoreVideoForced(kits::corevideo::kCallMetalCacheCreate))
        return forced;
    if (device == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = new CVMetalTextureCache(device);
    return kCVReturnSuccess;
}

CVReturn CVMetalTextureCacheCreateTextureFromImage(void*, CVMetalTextureCacheRef cache, CVImageBufferRef image, NSDictionary*, MTLPixelFormat pixelFormat,
                                                   size_t width, size_t height, size_t planeIndex, CVMetalTextureRef* textureOut)
{
    if (textureOut == nullptr)
        return kCVReturnInvalidArgument;
    *textureOut = nullptr;
    if (const CVReturn forced = CoreVideoForced(kits::corevideo::kCallMetalTextureCreate))
        return forced;
    if (cache == nullptr || image == nullptr || planeIndex != 0 || width == 0 || height == 0)
        return kCVReturnInvalidArgument;
    const uint32_t pixelSize = MTLPixelFormatBytesPerPixel(pixelFormat);
    if (pixelSize != 2 && pixelSize != 4)
        return kCVReturnInvalidPixelFormat;
    if (width * height * pixelSize > image->width() * image->height() * 4 || (pixelSize == 4 && (width != image->width() || height != image->height())))
        return kCVReturnInvalidSize;
    if (!image->attributeIsTrue(kCVPixelBufferMetalCompatibilityKey))
        return kCVReturnPixelBufferNotMetalCompatible;
    kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(pixelFormat, width, height, false);
    descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
    descriptor->storageMode = MTLStorageModeShared;
    kits::Ref<MTLTexture> texture = kits::New<MTLTexture>(cache->device(), descriptor.get(), image->bytes(), width * pixelSize, image);
    *textureOut = new CVMetalTexture(texture);
    return kCVReturnSuccess;
}

void CVMetalTextureCacheFlush(CVMetalTextureCacheRef cache, uint64_t)
{
    if (cache != nullptr)
        cache->noteFlush();
}

MTLTexture* CVMetalTextureGetTexture(CVMetalTextureRef texture)
{
    return texture != nullptr ? texture->texture() : nullptr;
}
