// OpenGL ES contexts over EGL: every context is a real EGL context of the surfaceless Mesa
// platform (EGL_PLATFORM_SURFACELESS_MESA, llvmpipe without a GPU), current without a surface.
// Drawing goes to framebuffers the engine makes; a layer-backed renderbuffer is an ordinary
// GL_RENDERBUFFER whose storage the context sizes from the layer, and presenting it counts the
// present on the layer and, when the simulator captures frames, reads the pixels back.
// Presenting changes no GL state the caller can see: every binding it touches is restored.
#pragma once
#include <cstdint>
#include <vector>
#include "Kits/Foundation/NSObject.h"

class CAEAGLLayer;

enum EAGLRenderingAPI : NSUInteger
{
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3,
};

// Contexts of one share group see each other's textures, buffers and programs.
class EAGLSharegroup : public NSObject
{
    KITS_OBJC_CLASS(EAGLSharegroup, NSObject)

public:
    // Destroys the first context's EGL context, which the group's other contexts share.
    ~EAGLSharegroup() override;

    // The EGL context the group's later contexts share with (the first one made in it).
    void* shareContext() const { return m_ShareContext; }
    void setShareContext(void* context)
    {
        if (m_ShareContext == nullptr)
            m_ShareContext = context;
    }

private:
    void* m_ShareContext = nullptr;
};

class EAGLContext : public NSObject
{
    KITS_OBJC_CLASS(EAGLContext, NSObject)

public:
    ~EAGLContext() override;

    // initWithAPI: / initWithAPI:sharegroup: — null when the API is not 2 or 3, when an
    // address-space limit leaves the driver too little room, or when EGL cannot make the context
    // (the reason is logged).
    static kits::Ref<EAGLContext> initWithAPI(NSUInteger api, EAGLSharegroup* sharegroup = nullptr);

    EAGLRenderingAPI API() const { return m_API; }
    EAGLSharegroup* sharegroup() const { return m_Sharegroup.get(); }

    // Makes the context current on this thread without a surface (null: none current).
    static bool setCurrentContext(EAGLContext* context);
    static EAGLContext* currentContext();

    // Storage for the renderbuffer bound to GL_RENDERBUFFER, sized from the layer (bounds ×
    // contentsScale, RGBA8); a null layer detaches the layer that holds the bound renderbuffer.
    // This context must be current.
    bool renderbufferStorageFromDrawable(uint32_t target, CAEAGLLayer* drawable);
    // Presents the renderbuffer bound to GL_RENDERBUFFER: false when no layer holds it.
    bool presentRenderbuffer(uint32_t target);

    // The underlying EGL handles (tests, the engine's OpenGL ES layer).
    void* eglContext() const { return m_Context; }
    static void* eglDisplay();

private:
    bool capturePixels(uint32_t renderbuffer, int32_t width, int32_t height, std::vector<uint8_t>& pixels);

    EAGLRenderingAPI m_API = kEAGLRenderingAPIOpenGLES2;
    kits::Ref<EAGLSharegroup> m_Sharegroup;
    void* m_Context = nullptr;
    // Layers whose storage this context allocated, by renderbuffer name.
    std::vector<kits::Ref<CAEAGLLayer>> m_Layers;
};

namespace kits::opengles
{
// Whether EGL offers the surfaceless platform with a GLES-capable device here.
bool IsAvailable();
// KESTU_REQUIRE_GLES=1 (set by CI): a drawing check that finds no EGL fails instead of skipping.
bool IsRequired();
}
