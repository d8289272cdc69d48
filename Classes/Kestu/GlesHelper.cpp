#include "Classes/Kestu/GlesHelper.h"
#include "Classes/Kestu/CVTextureCache.h"
#include <GLES3/gl3.h>
#include <cstdlib>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/QuartzCore/CALayer.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#ifndef GL_DRAW_FRAMEBUFFER_APPLE
#define GL_DRAW_FRAMEBUFFER_APPLE 0x8CA9
#define GL_READ_FRAMEBUFFER_APPLE 0x8CA8
#endif

namespace
{
constexpr GLenum kGlesColorFormat = GL_RGBA8;             // 0x8058
constexpr GLenum kGlesPackedDepthFormat = GL_DEPTH24_STENCIL8; // 0x88F0
constexpr GLenum kGlesDepthFormat = GL_DEPTH_COMPONENT24;  // 0x81A6

GLESCapabilities s_GLESCapabilities;
GLESSurfaceBuildCounts s_GLESSurfaceBuildCounts;

bool GlesMultisampled(const KestuDisplaySurfaceGLES* surface)
{
    return s_GLESCapabilities.msaaSupported && surface->sampleCount > 1;
}

int GlesContextLevel(const KestuDisplaySurfaceGLES* surface)
{
    return surface->context != nullptr ? int(surface->context->API()) : 0;
}

// The layer's RGBA8 buffer would show linear-space frames unencoded: under OpenGL ES 3 they are
// drawn into an sRGB target, which the final blit copies over with its stored (encoded) values.
// A texture cache's target stays RGBA8.
bool GlesEncodesFinalBlit(const KestuDisplaySurfaceGLES* surface)
{
    return surface->srgb != 0 && !surface->useTextureCache && GlesContextLevel(surface) >= 3;
}

GLenum GlesRenderColorFormat(const KestuDisplaySurfaceGLES* surface)
{
    return GlesEncodesFinalBlit(surface) ? GL_SRGB8_ALPHA8 : surface->colorFormat;
}

void GlesRenderbufferStorageMultisample(const KestuDisplaySurfaceGLES* surface, GLenum format)
{
    if (GlesContextLevel(surface) >= 3)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format, GLsizei(surface->renderWidth), GLsizei(surface->renderHeight));
    else if (gGL != nullptr && gGL->glRenderbufferStorageMultisample != nullptr)
        gGL->glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format, GLsizei(surface->renderWidth), GLsizei(surface->renderHeight));
}

void GlesDiscard(const KestuDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (GlesContextLevel(surface) >= 3)
        glInvalidateFramebuffer(target, count, attachments);
    else if (s_GLESCapabilities.discardSupported && gGL != nullptr && gGL->glInvalidateFramebuffer != nullptr)
        gGL->glInvalidateFramebuffer(target, count, attachments);
}

void GlesDeleteRenderbuffer(uint32_t& name)
{
    if (name != 0)
        glDeleteRenderbuffers(1, &name);
    name = 0;
}

void GlesDeleteFramebuffer(uint32_t& name)
{
    if (name != 0)
        glDeleteFramebuffers(1, &name);
    name = 0;
}

void GlesDestroyEngineSurface(RenderSurfaceBase*& surface)
{
    DestroyDisplayRenderSurface(surface);
    surface = nullptr;
}
}

GLESCapabilities& GetGLESCapabilities()
{
    return s_GLESCapabilities;
}

GLESSurfaceBuildCounts& GetGLESSurfaceBuildCounts()
{
    return s_GLESSurfaceBuildCounts;
}

bool CheckFramebufferCompleteGLES(const char* what)
{
#ifdef NDEBUG
    (void)what;
    return true;
#else
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    static bool s_Logged = false;
    if (!s_Logged)
    {
        s_Logged = true;
        ErrorStringMsg("OpenGL ES display framebuffer (%s) is incomplete: 0x%x", what, status);
    }
    return false;
#endif
}

void InitRenderingGLES()
{
    const int32_t api = GetSelectedRenderingAPI();
    if (!(api == apiOpenGLES2 || api == apiOpenGLES3))
    {
        NSAssertionFailure("InitRenderingGLES", nullptr, "Classes/Kestu/GlesHelper", 44, "%s", "api == apiOpenGLES2 || api == apiOpenGLES3");
        return;
    }
    if (api == apiOpenGLES2)
    {
        // The extensions the device read from the driver.
        s_GLESCapabilities.discardSupported = HasGLESExtension(kGL_EXT_discard_framebuffer);
        s_GLESCapabilities.msaaSupported = HasGLESExtension(kGL_APPLE_framebuffer_multisample);
        s_GLESCapabilities.packedDepthStencilSupported = HasGLESExtension(kGL_OES_packed_depth_stencil);
    }
    else
        s_GLESCapabilities = {true, true, true};
}

kits::Ref<EAGLContext> CreateContextGLES(EAGLContext* shareWith)
{
    if (shareWith == nullptr)
        return nullptr;
    return EAGLContext::initWithAPI(shareWith->API(), shareWith->sharegroup());
}

EAGLContext* GetCurrentContextGLES()
{
    return EAGLContext::currentContext();
}

void SetCurrentContextGLES(EAGLContext* context)
{
    EAGLContext::setCurrentContext(context);
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(EAGLContext* context)
    : m_Old(EAGLContext::currentContext()), m_New(context)
{
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_New);
        KestuSetGLESContextState(m_New);
    }
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(KestuDisplaySurfaceBase* surface)
    : EAGLContextSetCurrentAutoRestore(surface == nullptr || surface->api == apiMetal ? EAGLContext::currentContext() : static_cast<KestuDisplaySurfaceGLES*>(surface)->context)
{
}

EAGLContextSetCurrentAutoRestore::~EAGLContextSetCurrentAutoRestore()
{
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_Old);
        KestuSetGLESContextState(m_Old);
    }
}

KestuDisplaySurfaceGLES* CreateDisplaySurfaceGLES(CAEAGLLayer* layer)
{
    KestuDisplaySurfaceGLES* surface = static_cast<KestuDisplaySurfaceGLES*>(calloc(1, sizeof(KestuDisplaySurfaceGLES)));
    if (layer != nullptr)
        layer->retain();
    surface->layer = layer;
    EAGLContext* master = static_cast<EAGLContext*>(shell::GetRenderingAPIContextEAGL());
    kits::Ref<EAGLContext> context = CreateContextGLES(master);
    surface->context = context.get();
    if (surface->context != nullptr)
        surface->context->retain();
    surface->api = master != nullptr ? int32_t(master->API()) : GetSelectedRenderingAPI();
    return surface;
}

void DestroyDisplaySurfaceGLES(KestuDisplaySurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    {
        EAGLContextSetCurrentAutoRestore scope(surface->context);
        DestroySystemRenderingSurfaceGLES(surface);
        DestroyRenderingSurfaceGLES(surface);
        DestroySharedDepthbufferGLES(surface);
        DestroyKestuRenderBuffersGLES(surface);
    }
    if (surface->context != nullptr)
    {
        KestuForgetGLESContextState(surface->context);
        surface->context->release();
    }
    if (surface->layer != nullptr)
        surface->layer->release();
    free(surface);
}

void CreateSystemRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    DestroySystemRenderingSurfaceGLES(surface);
    ++s_GLESSurfaceBuildCounts.system;
    if (surface->layer == nullptr)
        return;
    surface->layer->setOpaque(true);
    kits::Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionaryWithCapacity(2);
    properties->setObject(NSNumber::numberWithBool(false).get(), kEAGLDrawablePropertyRetainedBacking);
    properties->setObject(NSString::stringWithUTF8String(kEAGLColorFormatRGBA8).get(), kEAGLDrawablePropertyColorFormat);
    surface->layer->setDrawableProperties(properties.get());
    surface->colorFormat = kGlesColorFormat;

    glGenRenderbuffers(1, &surface->systemColorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, surface->layer);
    glGenFramebuffers(1, &surface->systemFramebuffer);
    KestuBindGLESFramebuffer(0, surface->systemFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    CheckFramebufferCompleteGLES("system");
}

void DestroySystemRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    KestuBindGLESFramebuffer(0, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        surface->context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        GlesDeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without a target or multisampled framebuffer the depth buffer hung on the system one.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        GlesDeleteRenderbuffer(surface->depthRenderbuffer);
    GlesDeleteFramebuffer(surface->systemFramebuffer);
}

void CreateRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    DestroyRenderingSurfaceGLES(surface);
    ++s_GLESSurfaceBuildCounts.target;
    const bool needTarget = surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight || surface->useTextureCache ||
        GlesEncodesFinalBlit(surface);
    if (needTarget && surface->useTextureCache)
        surface->textureCache = CreateCVTextureCache();
    if (needTarget && surface->textureCache != nullptr)
    {
        CVPixelBuffer* pixelBuffer = nullptr;
        surface->textureCacheTexture = CreateReadableRTFromCVTextureCache(surface->textureCache, surface->renderWidth, surface->renderHeight, &pixelBuffer);
        surface->pixelBuffer = pixelBuffer;
        surface->targetTexture = surface->textureCacheTexture != nullptr ? GetGLTextureFromCVTextureCache(surface->textureCacheTexture) : 0;
        glGenFramebuffers(1, &surface->targetFramebuffer);
        KestuBindGLESFramebuffer(0, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetTexture, 0);
        CheckFramebufferCompleteGLES("target");
    }
    else if (needTarget)
    {
        glGenTextures(1, &surface->targetTexture);
        GLint oldTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
        glBindTexture(GL_TEXTURE_2D, surface->targetTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLint internalFormat = GlesEncodesFinalBlit(surface) ? GL_SRGB8_ALPHA8 : GL_RGBA;
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(surface->renderWidth), GLsizei(surface->renderHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &surface->targetFramebuffer);
        KestuBindGLESFramebuffer(0, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetTexture, 0);
        CheckFramebufferCompleteGLES("target");
        glBindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    }
    if (GlesMultisampled(surface))
    {
        glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        glGenFramebuffers(1, &surface->msaaFramebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        KestuBindGLESFramebuffer(0, surface->msaaFramebuffer);
        GlesRenderbufferStorageMultisample(surface, GlesRenderColorFormat(surface));
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
    }
}

void DestroyRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    if (surface->targetTexture != 0 && surface->textureCache == nullptr)
    {
        glDeleteTextures(1, &surface->targetTexture);
        KestuUnbindGLESTexture(surface->targetTexture);
        surface->targetTexture = 0;
    }
    KestuBindGLESFramebuffer(0, 0);
    KestuBindGLESFramebuffer(1, 0);
    // The cache texture owns the target's GL name and deletes it when released.
    if (surface->textureCache != nullptr && surface->targetTexture != 0)
    {
        KestuUnbindGLESTexture(surface->targetTexture);
        surface->targetTexture = 0;
    }
    ReleaseCVTextureCacheObjects(surface);
    GlesDeleteFramebuffer(surface->targetFramebuffer);
    GlesDeleteRenderbuffer(surface->msaaColorRenderbuffer);
    GlesDeleteFramebuffer(surface->msaaFramebuffer);
}

void CreateSharedDepthbufferGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    DestroySharedDepthbufferGLES(surface);
    ++s_GLESSurfaceBuildCounts.depth;
    if (surface->depthAndStencilDisabled)
        return;
    const bool packed = s_GLESCapabilities.packedDepthStencilSupported;
    surface->depthFormat = packed ? kGlesPackedDepthFormat : kGlesDepthFormat;
    glGenRenderbuffers(1, &surface->depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (GlesMultisampled(surface))
        GlesRenderbufferStorageMultisample(surface, surface->depthFormat);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->renderWidth), GLsizei(surface->renderHeight));
    const uint32_t framebuffer = surface->msaaFramebuffer != 0 ? surface->msaaFramebuffer : surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
    KestuBindGLESFramebuffer(0, framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (packed)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    CheckFramebufferCompleteGLES("depth");
}

void DestroySharedDepthbufferGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    GlesDeleteRenderbuffer(surface->depthRenderbuffer);
}

void CreateKestuRenderBuffersGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    ++s_GLESSurfaceBuildCounts.engineSurfaces;
    const DisplaySurfaceDescription render = {int32_t(surface->renderWidth), int32_t(surface->renderHeight), 1, surface->sampleCount, 1};
    const DisplaySurfaceDescription system = {int32_t(surface->systemWidth), int32_t(surface->systemHeight), 1, 1, 1};

    uint32_t renderFramebuffer = surface->systemFramebuffer;
    uint32_t renderTexture = 0, renderRenderbuffer = surface->systemColorRenderbuffer;
    if (surface->msaaFramebuffer != 0)
    {
        renderFramebuffer = surface->msaaFramebuffer;
        renderRenderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (surface->targetFramebuffer != 0)
    {
        renderFramebuffer = surface->targetFramebuffer;
        renderTexture = surface->targetTexture;
        renderRenderbuffer = 0;
    }
    const bool offscreen = surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0;
    const GLenum renderFormat = offscreen ? GlesRenderColorFormat(surface) : surface->colorFormat;
    surface->renderColorBuffer = CreateRenderSurfaceFromGLTexture(surface->renderColorBuffer, true, renderTexture, renderRenderbuffer, renderFormat, render);
    if (surface->depthRenderbuffer != 0)
        surface->renderDepthBuffer = CreateRenderSurfaceFromGLTexture(surface->renderDepthBuffer, false, 0, surface->depthRenderbuffer, surface->depthFormat, render);
    else
        surface->renderDepthBuffer = RecreateDisplayRenderSurface(surface->renderDepthBuffer, false, render);
    KestuRegisterGLESFramebuffer(surface->renderColorBuffer, surface->renderDepthBuffer, renderFramebuffer);

    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        surface->systemColorBuffer = CreateRenderSurfaceFromGLTexture(surface->systemColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
        surface->systemDepthBuffer = RecreateDisplayRenderSurface(surface->systemDepthBuffer, false, system);
        KestuRegisterGLESFramebuffer(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
        if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
            surface->resolvedColorBuffer = CreateRenderSurfaceFromGLTexture(surface->resolvedColorBuffer, true, surface->targetTexture, 0, GlesRenderColorFormat(surface), render);
        else
            GlesDestroyEngineSurface(surface->resolvedColorBuffer);
    }
    else
    {
        // Dropped at once: nothing refers to them without a target or multisampled buffer.
        GlesDestroyEngineSurface(surface->systemColorBuffer);
        GlesDestroyEngineSurface(surface->systemDepthBuffer);
        GlesDestroyEngineSurface(surface->resolvedColorBuffer);
    }
}

void DestroyKestuRenderBuffersGLES(KestuDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    GlesDestroyEngineSurface(surface->renderColorBuffer);
    GlesDestroyEngineSurface(surface->systemColorBuffer);
    GlesDestroyEngineSurface(surface->renderDepthBuffer);
    GlesDestroyEngineSurface(surface->systemDepthBuffer);
    GlesDestroyEngineSurface(surface->resolvedColorBuffer);
}

void PreparePresentGLES(KestuDisplaySurfaceGLES* surface)
{
    {
        EAGLContextSetCurrentAutoRestore scope(surface->context);
        if (GlesMultisampled(surface) && surface->msaaFramebuffer != 0)
        {
            const uint32_t destination = surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
            KestuBindGLESFramebuffer(1, surface->msaaFramebuffer);
            KestuBindGLESFramebuffer(0, destination);
            const GLenum depthStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            GlesDiscard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
            if (GlesContextLevel(surface) >= 3)
            {
                const GLint width = GLint(surface->renderWidth), height = GLint(surface->renderHeight);
                glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            else if (gGL != nullptr && gGL->glResolveMultisampleFramebufferAPPLE != nullptr)
                gGL->glResolveMultisampleFramebufferAPPLE();
        }
    }
    if (surface->targetTexture != 0)
    {
        EAGLContext* mainContext = nullptr;
        if (DisplayConnection* main = DisplayManager::Instance()->mainDisplay(); main != nullptr && main->surface() != nullptr && main->surface()->api != apiMetal)
            mainContext = static_cast<KestuDisplaySurfaceGLES*>(main->surface())->context;
        EAGLContextSetCurrentAutoRestore scope(mainContext != nullptr ? mainContext : surface->context);
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            NSAssertionFailure("PreparePresentGLES", nullptr, "Classes/Kestu/GlesHelper", 323, "%s", "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        else
            BlitSurfaceToDisplay(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer : surface->renderColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (s_GLESCapabilities.discardSupported)
    {
        EAGLContextSetCurrentAutoRestore scope(surface->context);
        const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
            GlesDiscard(surface, GL_READ_FRAMEBUFFER, 3, all);
        if (surface->targetFramebuffer != 0)
        {
            KestuBindGLESFramebuffer(0, surface->targetFramebuffer);
            GlesDiscard(surface, GL_DRAW_FRAMEBUFFER, 3, all);
        }
        KestuBindGLESFramebuffer(0, surface->systemFramebuffer);
        GlesDiscard(surface, GL_DRAW_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentGLES(KestuDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    EAGLContextSetCurrentAutoRestore scope(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->presentRenderbuffer(GL_RENDERBUFFER);
}
