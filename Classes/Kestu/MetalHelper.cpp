#include "Classes/Kestu/MetalHelper.h"
#include <cstdlib>
#include "Classes/Kestu/CVTextureCache.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/KestuAppController.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
void* s_MTLTextureDescriptorClass = nullptr;

// Replaces a field that holds its own reference.
template<typename T>
void MetalHelperAssign(T*& field, T* value)
{
    if (field == value)
        return;
    if (value != nullptr)
        value->retain();
    if (field != nullptr)
        field->release();
    field = value;
}

template<typename T>
void MetalHelperAssign(T*& field, const kits::Ref<T>& value)
{
    MetalHelperAssign(field, value.get());
}

// The sample count the device takes: the asked one, or 4 when it refuses that.
NSUInteger MetalHelperSampleCount(MTLDevice* device, int32_t asked)
{
    const NSUInteger count = NSUInteger(asked);
    return device != nullptr && device->supportsTextureSampleCount(count) ? count : 4;
}

kits::Ref<MTLTextureDescriptor> MetalHelperDescriptor(MTLTextureType type, MTLPixelFormat format, uint32_t width, uint32_t height, NSUInteger samples)
{
    kits::Ref<MTLTextureDescriptor> descriptor = kits::New<MTLTextureDescriptor>();
    descriptor->textureType = type;
    descriptor->pixelFormat = format;
    descriptor->width = width;
    descriptor->height = height;
    descriptor->depth = 1;
    descriptor->arrayLength = 1;
    descriptor->mipmapLevelCount = 1;
    descriptor->sampleCount = samples;
    descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
    return descriptor;
}

DisplaySurfaceDescription MetalHelperRenderDescription(const KestuDisplaySurfaceMTL* surface)
{
    return {int32_t(surface->renderWidth), int32_t(surface->renderHeight), 1, surface->sampleCount, 1};
}

DisplaySurfaceDescription MetalHelperSystemDescription(const KestuDisplaySurfaceMTL* surface)
{
    return {int32_t(surface->systemWidth), int32_t(surface->systemHeight), 1, 1, 1};
}

// Step 1 of the engine surfaces: the colour surface the engine renders into.
void MetalHelperBuildRenderColorBuffer(KestuDisplaySurfaceMTL* surface)
{
    const DisplaySurfaceDescription render = MetalHelperRenderDescription(surface);
    if (surface->targetColorTexture != nullptr)
    {
        if (surface->targetMSAATexture != nullptr)
            surface->renderColorBuffer = CreateRenderSurfaceFromMTLTextureWithResolve(surface->renderColorBuffer, surface->targetMSAATexture, surface->targetColorTexture, render, nullptr);
        else
            surface->renderColorBuffer = CreateRenderSurfaceFromMTLTextureWithResolve(surface->renderColorBuffer, surface->targetColorTexture, nullptr, render, nullptr);
    }
    else if (surface->targetMSAATexture != nullptr)
        surface->renderColorBuffer = CreateRenderSurfaceFromMTLTextureWithResolve(surface->renderColorBuffer, surface->targetMSAATexture, surface->drawableTexture, render, surface);
    else
        surface->renderColorBuffer = CreateRenderSurfaceFromMTLTextureWithResolve(surface->renderColorBuffer, surface->drawableTexture, nullptr, render, surface);
}

void MetalHelperBuildSystemColorBuffer(KestuDisplaySurfaceMTL* surface)
{
    surface->systemColorBuffer = CreateRenderSurfaceFromMTLTextureWithResolve(surface->systemColorBuffer, surface->drawableProxies[0], nullptr, MetalHelperSystemDescription(surface), surface);
}

void MetalHelperDestroyEngineSurface(RenderSurfaceBase*& surface)
{
    DestroyDisplayRenderSurface(surface);
    surface = nullptr;
}
}

void InitRenderingMTL()
{
    GetGLESCapabilities().msaaSupported = true;
    NSBundle* bundle = static_cast<NSBundle*>(GetMetalBundle());
    s_MTLTextureDescriptorClass = bundle != nullptr ? bundle->classNamed("MTLTextureDescriptor") : nullptr;
}

void* GetMTLTextureDescriptorClass()
{
    return s_MTLTextureDescriptorClass;
}

void shell::PatchMTLHeapDescriptorClass(void* heapDescriptorClass)
{
    kits::objc::Class* cls = static_cast<kits::objc::Class*>(heapDescriptorClass);
    if (cls == nullptr)
        return;
    const std::function<void(kits::objc::Object*, uint64_t)> doNothing = [](kits::objc::Object*, uint64_t) {};
    if (!cls->instancesRespondToSelector("storageMode"))
        kits::objc::class_addMethod(cls, "setStorageMode:", doNothing);
    if (!cls->instancesRespondToSelector("size"))
        kits::objc::class_addMethod(cls, "setSize:", doNothing);
}

uint32_t MetalColorFormatForSurface(bool srgb, bool wideColor, bool wideColorSupported)
{
    if (wideColor && wideColorSupported)
        return srgb ? MTLPixelFormatBGR10_XR_sRGB : MTLPixelFormatBGR10_XR;
    return srgb ? MTLPixelFormatBGRA8Unorm_sRGB : MTLPixelFormatBGRA8Unorm;
}

bool MetalWideColorSupported()
{
    return DisplayHasWideColorGamut();
}

KestuDisplaySurfaceMTL* CreateDisplaySurfaceMTL(CAMetalLayer* layer, MTLDevice* device)
{
    KestuDisplaySurfaceMTL* surface = static_cast<KestuDisplaySurfaceMTL*>(calloc(1, sizeof(KestuDisplaySurfaceMTL)));
    MetalHelperAssign(surface->layer, layer);
    MetalHelperAssign(surface->device, device);
    if (device != nullptr)
    {
        MetalHelperAssign(surface->commandQueue, device->newCommandQueue());
        MetalHelperAssign(surface->drawableCommandQueue, device->newCommandQueue());
    }
    surface->api = apiMetal;
    return surface;
}

void DestroyDisplaySurfaceMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    DestroySystemRenderingSurfaceMTL(surface);
    DestroyRenderingSurfaceMTL(surface);
    DestroySharedDepthbufferMTL(surface);
    DestroyKestuRenderBuffersMTL(surface);
    MetalHelperAssign(surface->presentCommandBuffer, static_cast<MTLCommandBuffer*>(nullptr));
    MetalHelperAssign(surface->drawable, static_cast<CAMetalDrawable*>(nullptr));
    MetalHelperAssign(surface->drawableTexture, static_cast<MTLTexture*>(nullptr));
    for (MTLTexture*& proxy : surface->drawableProxies)
        MetalHelperAssign(proxy, static_cast<MTLTexture*>(nullptr));
    MetalHelperAssign(surface->commandQueue, static_cast<MTLCommandQueue*>(nullptr));
    MetalHelperAssign(surface->drawableCommandQueue, static_cast<MTLCommandQueue*>(nullptr));
    MetalHelperAssign(surface->device, static_cast<MTLDevice*>(nullptr));
    MetalHelperAssign(surface->layer, static_cast<CAMetalLayer*>(nullptr));
    free(surface);
}

void CreateSystemRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface)
{
    CAMetalLayer* layer = surface->layer;
    if (layer == nullptr || surface->device == nullptr)
        return;
    const MTLPixelFormat format = MTLPixelFormat(MetalColorFormatForSurface(surface->srgb != 0, surface->wideColor != 0, MetalWideColorSupported()));
    // The display shows the frame without its alpha, as the OpenGL ES layer's frames are shown:
    // clears and blends may leave alpha below 1.
    layer->setOpaque(true);
    layer->setPresentsWithTransaction(false);
    layer->setDrawsAsynchronously(true);
    layer->setDevice(surface->device);
    layer->setPixelFormat(format);
    layer->setFramebufferOnly(surface->framebufferOnly != 0);
    surface->colorFormat = uint32_t(format);

    kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, surface->systemWidth, surface->systemHeight, false);
    descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
    // The engine's render thread may look at the proxies: replace them under the layer's lock.
    kits::objc::Synchronized lock(layer);
    for (MTLTexture*& proxy : surface->drawableProxies)
    {
        kits::Ref<MTLTexture> texture = surface->device->newTextureWithDescriptor(descriptor.get());
        if (texture)
        {
            texture->setLabel("DrawableProxy");
            texture->setPurgeableState(MTLPurgeableStateEmpty);
        }
        MetalHelperAssign(proxy, texture);
    }
    MetalHelperAssign(surface->drawableTexture, surface->drawableProxies[0]);
}

void DestroySystemRenderingSurfaceMTL(KestuDisplaySurfaceMTL*)
{
    // The proxies are replaced by the next creation.
}

void CreateRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface)
{
    DestroyRenderingSurfaceMTL(surface);
    MTLDevice* device = surface->device;
    if (device == nullptr)
        return;
    const MTLPixelFormat format = MTLPixelFormat(surface->colorFormat);
    const bool needTarget = surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight || surface->useTextureCache;
    if (needTarget)
    {
        if (surface->useTextureCache)
            surface->textureCache = CreateCVTextureCache();
        if (surface->textureCache != nullptr)
        {
            CVPixelBufferRef pixelBuffer = nullptr;
            surface->textureCacheTexture = CreateReadableRTFromCVTextureCache(surface->textureCache, surface->renderWidth, surface->renderHeight, &pixelBuffer);
            surface->pixelBuffer = pixelBuffer;
            MetalHelperAssign(surface->targetColorTexture, static_cast<MTLTexture*>(reinterpret_cast<void*>(GetTextureFromCVTextureCache(surface->textureCacheTexture))));
        }
        else
            MetalHelperAssign(surface->targetColorTexture, device->newTextureWithDescriptor(MetalHelperDescriptor(MTLTextureType2D, format, surface->renderWidth, surface->renderHeight, 1).get()));
        if (surface->targetColorTexture != nullptr)
            surface->targetColorTexture->setLabel("targetColorRT");
    }
    if (surface->sampleCount > 1)
    {
        const NSUInteger samples = MetalHelperSampleCount(device, surface->sampleCount);
        MetalHelperAssign(surface->targetMSAATexture, device->newTextureWithDescriptor(MetalHelperDescriptor(MTLTextureType2DMultisample, format, surface->renderWidth, surface->renderHeight, samples).get()));
        if (surface->targetMSAATexture != nullptr)
            surface->targetMSAATexture->setLabel("targetAAColorRT");
    }
}

void DestroyRenderingSurfaceMTL(KestuDisplaySurfaceMTL* surface)
{
    MetalHelperAssign(surface->targetColorTexture, static_cast<MTLTexture*>(nullptr));
    MetalHelperAssign(surface->targetMSAATexture, static_cast<MTLTexture*>(nullptr));
    ReleaseCVTextureCacheObjects(surface);
}

void CreateSharedDepthbufferMTL(KestuDisplaySurfaceMTL* surface)
{
    DestroySharedDepthbufferMTL(surface);
    MTLDevice* device = surface->device;
    if (surface->depthAndStencilDisabled || device == nullptr)
        return;
    const bool multisampled = surface->sampleCount > 1;
    const NSUInteger samples = multisampled ? MetalHelperSampleCount(device, surface->sampleCount) : 1;
    const MTLTextureType type = multisampled ? MTLTextureType2DMultisample : MTLTextureType2D;
    kits::Ref<MTLTextureDescriptor> depth = MetalHelperDescriptor(type, MTLPixelFormatDepth32Float, surface->renderWidth, surface->renderHeight, samples);
    if (surface->memorylessDepth)
        depth->storageMode = MTLStorageModeMemoryless;
    MetalHelperAssign(surface->depthTexture, device->newTextureWithDescriptor(depth.get()));
    kits::Ref<MTLTextureDescriptor> stencil = MetalHelperDescriptor(type, MTLPixelFormatStencil8, surface->renderWidth, surface->renderHeight, samples);
    MetalHelperAssign(surface->stencilTexture, device->newTextureWithDescriptor(stencil.get()));
}

void DestroySharedDepthbufferMTL(KestuDisplaySurfaceMTL* surface)
{
    MetalHelperAssign(surface->depthTexture, static_cast<MTLTexture*>(nullptr));
    MetalHelperAssign(surface->stencilTexture, static_cast<MTLTexture*>(nullptr));
}

void CreateKestuRenderBuffersMTL(KestuDisplaySurfaceMTL* surface)
{
    const DisplaySurfaceDescription render = MetalHelperRenderDescription(surface);
    MetalHelperAssign(surface->drawableTexture, surface->drawableProxies[0]);
    MetalHelperBuildRenderColorBuffer(surface);
    if (surface->depthTexture != nullptr)
        surface->renderDepthBuffer = CreateDepthRenderSurfaceFromMTLTextures(surface->renderDepthBuffer, surface->depthTexture, surface->stencilTexture, render);
    else
        surface->renderDepthBuffer = RecreateDisplayRenderSurface(surface->renderDepthBuffer, false, render);
    MetalHelperBuildSystemColorBuffer(surface);
    surface->systemDepthBuffer = RecreateDisplayRenderSurface(surface->systemDepthBuffer, false, MetalHelperSystemDescription(surface));
}

void DestroyKestuRenderBuffersMTL(KestuDisplaySurfaceMTL* surface)
{
    MetalHelperDestroyEngineSurface(surface->renderColorBuffer);
    MetalHelperDestroyEngineSurface(surface->renderDepthBuffer);
    MetalHelperDestroyEngineSurface(surface->systemColorBuffer);
    MetalHelperDestroyEngineSurface(surface->systemDepthBuffer);
}

MTLTexture* AcquireDrawableTextureMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return nullptr;
    if (surface->drawable == nullptr)
    {
        if (surface->layer == nullptr)
            return nullptr;
        kits::Ref<CAMetalDrawable> drawable = surface->layer->nextDrawable();
        if (!drawable)
            return nullptr;
        MetalHelperAssign(surface->drawable, drawable);
    }
    MetalHelperAssign(surface->drawableTexture, surface->drawable->texture());
    return surface->drawableTexture;
}

void* shell::AcquireDrawableTexture(void* displaySurface)
{
    return AcquireDrawableTextureMTL(static_cast<KestuDisplaySurfaceMTL*>(displaySurface));
}

void StartFrameRenderingMTL(KestuDisplaySurfaceMTL* surface)
{
    MetalHelperAssign(surface->drawable, static_cast<CAMetalDrawable*>(nullptr));
    MetalHelperAssign(surface->drawableTexture, surface->drawableProxies[0]);
    if (surface->systemColorBuffer != nullptr)
        MetalHelperBuildSystemColorBuffer(surface);
    if (surface->targetColorTexture == nullptr && surface->renderColorBuffer != nullptr)
        MetalHelperBuildRenderColorBuffer(surface);
}

void EndFrameRenderingMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface->presentCommandBuffer != nullptr)
    {
        if (GetMetalCurrentCommandBuffer() != nullptr)
            NSAssertionFailure("EndFrameRenderingMTL", nullptr, "Classes/Kestu/MetalHelper", 380, "%s", "KestuCurrentMTLCommandBuffer() == nil");
        surface->presentCommandBuffer->enqueue();
        surface->presentCommandBuffer->commit();
        MetalHelperAssign(surface->presentCommandBuffer, static_cast<MTLCommandBuffer*>(nullptr));
    }
    MetalHelperAssign(surface->drawableTexture, static_cast<MTLTexture*>(nullptr));
    MetalHelperAssign(surface->drawable, static_cast<CAMetalDrawable*>(nullptr));
}

void PreparePresentMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface->targetColorTexture != nullptr)
        BlitSurfaceToDisplay(surface->renderColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    RenderPluginDelegate* delegate = GetAppController().renderDelegate.get();
    if (delegate != nullptr && delegate->respondsToSelector("onFrameResolved"))
        kits::objc::objc_msgSend<void>(delegate, "onFrameResolved");
}

void PresentMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface->drawable == nullptr)
        return;
    if (MTLCommandBuffer* commandBuffer = kits::Cast<MTLCommandBuffer>(static_cast<kits::objc::Object*>(GetMetalCurrentCommandBuffer())))
        commandBuffer->presentDrawable(surface->drawable);
}

void PresentSecondaryMTL(KestuDisplaySurfaceMTL* surface)
{
    if (surface->drawable == nullptr || surface->drawableCommandQueue == nullptr)
        return;
    MetalHelperAssign(surface->presentCommandBuffer, surface->drawableCommandQueue->commandBuffer());
    surface->presentCommandBuffer->presentDrawable(surface->drawable);
}
