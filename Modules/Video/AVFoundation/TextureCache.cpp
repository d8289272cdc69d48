#include "Modules/Video/AVFoundation/TextureCache.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"

template<>
TextureCacheImp<true>::TextureCacheImp()
{
    // Only the Metal device answers an MTLDevice.
    GfxDevice* gfx = IsGfxDeviceCreated() ? GetRealGfxDevice() : nullptr;
    void* device = gfx != nullptr && gfx->GetRenderer() == kGfxRendererMetal ? gfx->GetNativeGfxDevice() : nullptr;
    MTLDevice* mtlDevice = kits::Cast<MTLDevice>(static_cast<kits::objc::Object*>(device));
    CVMetalTextureCacheRef cache = nullptr;
    if (mtlDevice != nullptr && CVMetalTextureCacheCreate(nullptr, nullptr, mtlDevice, nullptr, &cache) == kCVReturnSuccess)
        m_Cache = cache;
}

template<>
TextureCacheImp<true>::~TextureCacheImp()
{
    if (m_Cache != nullptr)
        static_cast<CVMetalTextureCache*>(m_Cache)->release();
}

template<>
TextureCacheImp<false>::TextureCacheImp()
{
    EAGLContext* context = kits::Cast<EAGLContext>(static_cast<kits::objc::Object*>(GetMainDisplayContextGLES()));
    CVOpenGLESTextureCacheRef cache = nullptr;
    if (context != nullptr && CVOpenGLESTextureCacheCreate(nullptr, nullptr, context, nullptr, &cache) == kCVReturnSuccess)
        m_Cache = cache;
}

template<>
TextureCacheImp<false>::~TextureCacheImp()
{
    if (m_Cache != nullptr)
        static_cast<CVOpenGLESTextureCache*>(m_Cache)->release();
}
