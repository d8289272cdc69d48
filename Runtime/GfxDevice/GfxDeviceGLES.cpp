#include "Runtime/GfxDevice/GfxDeviceGLES.h"
#include <GLES3/gl3.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ApiGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

GfxDeviceGLES::GfxDeviceGLES(int32_t apiLevel)
    : m_APILevel(apiLevel >= 3 ? 3 : 2)
{
    m_Renderer = m_APILevel >= 3 ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLES20;

    // The driver answers only with a current context; without one the texts stay empty.
    GraphicsCaps& caps = GetGraphicsCaps();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    caps.rendererString = basic_string(renderer != nullptr ? renderer : "", MemLabelIdentifier::String);
    caps.versionString = basic_string(version != nullptr ? version : "", MemLabelIdentifier::String);
    caps.shaderCapsLevel = m_APILevel >= 3 ? 35 : 30;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    BlitterGLES::Destroy();
    TextureIdMap::Clear();
    ContextGLES::DestroyMaster();
}

void GfxDeviceGLES::SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.InitSingle(color, depth);
    SetRenderTargetsCommon(setup);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    GfxDevice::SetRenderTargetsImpl(setup);
    FramebufferGLES::Activate(setup);
}

void GfxDeviceGLES::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    FramebufferGLES::ApplyPendingLoadActions();
    const RenderSurfaceBase* target = m_ActiveColor != nullptr ? m_ActiveColor : m_ActiveDepth;
    if (target != nullptr && target->width > 0)
        glViewport(0, 0, target->width, target->height);
    ClearCurrentFramebufferGLES(flags, color, depth, stencil);
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    return CreateDisplayRenderSurfaceGLES(colorSurface);
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    FramebufferGLES::ForgetSurface(surface);
    ForgetRenderSurface(surface);
    KESTU_DELETE(static_cast<RenderSurfaceGLES*>(surface), MemLabelIdentifier::GfxDevice);
}

void GfxDeviceGLES::DeleteTexture(uint32_t textureID)
{
    // Display surfaces wrap GL names the shell owns: only the ID goes.
    TextureIdMap::RemoveResource(textureID);
    FreeTextureID(textureID);
}

void GfxDeviceGLES::Finish()
{
    glFinish();
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (GLESContextState* state = ApiGLES::GetCurrentContextState())
    {
        state->boundFramebuffer[0] = state->boundFramebuffer[1] = GLESContextState::kUnknownBinding;
        for (uint32_t& texture : state->boundTextures)
            texture = 0;
    }
}

GLESContextState* GetActiveContextStateGLES()
{
    return ApiGLES::GetCurrentContextState();
}

RenderSurfaceBase* CreateDisplayRenderSurfaceGLES(bool colorSurface)
{
    RenderSurfaceGLES* surface = KESTU_NEW(RenderSurfaceGLES, MemLabelIdentifier::GfxDevice);
    surface->colorSurface = colorSurface;
    surface->flags = RenderSurfaceBase::kDisplaySurface;
    return surface;
}

uint32_t RegisterSurfaceGLTexture(RenderSurfaceBase* surface, uint32_t texture)
{
    if (surface->textureID == 0)
        surface->textureID = CreateTextureID();
    TextureIdMapEntry entry;
    entry.name = texture;
    entry.target = GL_TEXTURE_2D;
    TextureIdMap::UpdateResource(surface->textureID, entry);
    return surface->textureID;
}

RenderSurfaceBase* CreateRenderSurfaceFromGLTextureGLES(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, int32_t width, int32_t height, int32_t samples, bool backBuffer)
{
    if (surface == nullptr)
        surface = CreateDisplayRenderSurfaceGLES(colorSurface);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // A rebuilt surface may wrap other objects now: framebuffers made from the old ones go.
    FramebufferGLES::ForgetSurface(surface);
    if (texture != 0)
        RegisterSurfaceGLTexture(surface, texture);
    else if (surface->textureID != 0)
        TextureIdMap::RemoveResource(surface->textureID);
    gles->renderbuffer = renderbuffer;
    gles->internalFormat = internalFormat;
    gles->colorSurface = colorSurface;
    gles->width = gles->scaledWidth = uint16_t(width);
    gles->height = gles->scaledHeight = uint16_t(height);
    gles->samples = samples;
    gles->backBuffer = backBuffer;
    gles->flags = RenderSurfaceBase::kDisplaySurface;
    return surface;
}
