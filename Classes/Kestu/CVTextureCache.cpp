#include "Classes/Kestu/CVTextureCache.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <cstdio>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/OpenGLES/EAGL.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
bool CVTextureCacheUsesMetal()
{
    return GetSelectedRenderingAPI() == apiMetal;
}

MTLPixelFormat CVTextureCacheMainDisplayColorFormat()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    const KestuDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
    if (surface != nullptr && surface->api == apiMetal && static_cast<const KestuDisplaySurfaceMTL*>(surface)->colorFormat != 0)
        return MTLPixelFormat(static_cast<const KestuDisplaySurfaceMTL*>(surface)->colorFormat);
    return MTLPixelFormatBGRA8Unorm;
}

kits::objc::Object* CVTextureCacheObject(void* object)
{
    return static_cast<kits::objc::Object*>(object);
}

void* CVTextureCacheCreateTexture(void* cache, void* image, size_t width, size_t height, bool halfFloat)
{
    CVReturn status;
    void* texture = nullptr;
    CVPixelBuffer* buffer = kits::Cast<CVPixelBuffer>(CVTextureCacheObject(image));
    if (CVTextureCacheUsesMetal())
    {
        CVMetalTextureRef metalTexture = nullptr;
        const MTLPixelFormat format = halfFloat ? MTLPixelFormatR16Float : CVTextureCacheMainDisplayColorFormat();
        status = CVMetalTextureCacheCreateTextureFromImage(nullptr, kits::Cast<CVMetalTextureCache>(CVTextureCacheObject(cache)), buffer, nullptr, format, width, height, 0, &metalTexture);
        texture = metalTexture;
    }
    else
    {
        CVOpenGLESTextureRef glTexture = nullptr;
        CVOpenGLESTextureCache* glCache = kits::Cast<CVOpenGLESTextureCache>(CVTextureCacheObject(cache));
        if (!halfFloat)
            status = CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, glCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, int32_t(width), int32_t(height), GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, &glTexture);
        else if (GetSelectedRenderingAPI() == apiOpenGLES3)
            status = CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, glCache, buffer, nullptr, GL_TEXTURE_2D, GL_R16F, int32_t(width), int32_t(height), GL_RED, GL_HALF_FLOAT, 0, &glTexture);
        else
            status = CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, glCache, buffer, nullptr, GL_TEXTURE_2D, GL_RED_EXT, int32_t(width), int32_t(height), GL_RED_EXT, GL_HALF_FLOAT_OES, 0, &glTexture);
        texture = glTexture;
    }
    if (status != kCVReturnSuccess)
    {
        printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", status);
        return nullptr;
    }
    return texture;
}
}

void* CreateCVTextureCache()
{
    CVReturn status;
    void* cache = nullptr;
    if (CVTextureCacheUsesMetal())
    {
        CVMetalTextureCacheRef metalCache = nullptr;
        status = CVMetalTextureCacheCreate(nullptr, nullptr, static_cast<MTLDevice*>(GetMetalDevice()), nullptr, &metalCache);
        cache = metalCache;
    }
    else
    {
        CVOpenGLESTextureCacheRef glCache = nullptr;
        status = CVOpenGLESTextureCacheCreate(nullptr, nullptr, static_cast<EAGLContext*>(shell::GetMainDisplayContextGLES()), nullptr, &glCache);
        cache = glCache;
    }
    if (status != kCVReturnSuccess)
    {
        // The OpenGL ES wording under Metal too.
        printf("Error at CVOpenGLESTextureCacheCreate: %d", status);
        fflush(stdout);
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(void* cache)
{
    if (CVTextureCacheUsesMetal())
        CVMetalTextureCacheFlush(kits::Cast<CVMetalTextureCache>(CVTextureCacheObject(cache)), 0);
    else
        CVOpenGLESTextureCacheFlush(kits::Cast<CVOpenGLESTextureCache>(CVTextureCacheObject(cache)), 0);
}

void* CreateTextureFromCVTextureCache(void* cache, void* image, size_t width, size_t height)
{
    return CVTextureCacheCreateTexture(cache, image, width, height, false);
}

void* CreateHalfFloatTextureFromCVTextureCache(void* cache, void* image, size_t width, size_t height)
{
    return CVTextureCacheCreateTexture(cache, image, width, height, true);
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    if (CVTextureCacheUsesMetal())
    {
        NSAssertionFailure("GetGLTextureFromCVTextureCache", nullptr, "Classes/Kestu/CVTextureCache", 122, "%s", "KestuSelectedRenderingAPI() != apiMetal");
        return 0;
    }
    return CVOpenGLESTextureGetName(kits::Cast<CVOpenGLESTexture>(CVTextureCacheObject(texture)));
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (!CVTextureCacheUsesMetal())
    {
        NSAssertionFailure("GetMetalTextureFromCVTextureCache", nullptr, "Classes/Kestu/CVTextureCache", 128, "%s", "KestuSelectedRenderingAPI() == apiMetal");
        return nullptr;
    }
    return CVMetalTextureGetTexture(kits::Cast<CVMetalTexture>(CVTextureCacheObject(texture)));
}

uintptr_t GetTextureFromCVTextureCache(void* texture)
{
    if (CVTextureCacheUsesMetal())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

CVPixelBuffer* CreatePixelBufferForCVTextureCache(size_t width, size_t height)
{
    kits::Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionaryWithCapacity(5);
    attributes->setObject(NSNumber::numberWithInt(int32_t(kCVPixelFormatType_32BGRA)).get(), kCVPixelBufferPixelFormatTypeKey);
    attributes->setObject(NSNumber::numberWithInteger(NSInteger(width)).get(), kCVPixelBufferWidthKey);
    attributes->setObject(NSNumber::numberWithInteger(NSInteger(height)).get(), kCVPixelBufferHeightKey);
    attributes->setObject(NSNumber::numberWithBool(true).get(), CVTextureCacheUsesMetal() ? kCVPixelBufferMetalCompatibilityKey : kCVPixelBufferOpenGLESCompatibilityKey);
    attributes->setObject(kits::New<NSDictionary>().get(), kCVPixelBufferIOSurfacePropertiesKey);
    CVPixelBufferRef buffer = nullptr;
    const CVReturn status = CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, attributes.get(), &buffer);
    // A failed creation leaves nothing usable behind: report it and answer null.
    if (status != kCVReturnSuccess || buffer == nullptr)
    {
        printf("Error at CVPixelBufferCreate: %d\n", status);
        if (buffer != nullptr)
            buffer->release();
        return nullptr;
    }
    return buffer;
}

void* CreateReadableRTFromCVTextureCache(void* cache, size_t width, size_t height, CVPixelBuffer** pixelBuffer)
{
    CVPixelBuffer* buffer = CreatePixelBufferForCVTextureCache(width, height);
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    if (buffer == nullptr)
        return nullptr;
    return CreateTextureFromCVTextureCache(cache, buffer, width, height);
}

void ReleaseCVTextureCacheObjects(KestuDisplaySurfaceBase* surface)
{
    for (void** field : {&surface->textureCacheTexture, &surface->pixelBuffer, &surface->textureCache})
    {
        if (*field != nullptr)
            CVTextureCacheObject(*field)->release();
        *field = nullptr;
    }
}
