// The engine's OpenGL ES layer below the device: the state the engine keeps per GL context
// (cached framebuffer and texture bindings, the framebuffer records of surface pairs), the
// entry points that are extensions on OpenGL ES 2, the extension query, and the master context
// that display contexts share objects with. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

struct RenderSurfaceBase;
struct RenderTargetSetup;

// A framebuffer of one (colour, depth) surface pair; external ones were made by the shell.
struct GLESFramebufferRecord
{
    const RenderSurfaceBase* color = nullptr;
    const RenderSurfaceBase* depth = nullptr;
    uint32_t name = 0;
    bool external = false;
};

// The engine's state of one GL context: framebuffer objects are not shared between contexts,
// so each context keeps its own records and binding cache.
struct GLESContextState
{
    static constexpr int kTextureUnits = 32;
    static constexpr uint32_t kUnknownBinding = 0xFFFFFFFFu;

    void* handle = nullptr;
    // Index 0 the draw binding, 1 the read binding; unknown until first bound through the cache.
    uint32_t boundFramebuffer[2] = {kUnknownBinding, kUnknownBinding};
    uint32_t boundTextures[kTextureUnits] = {};
    dynamic_array<GLESFramebufferRecord> framebuffers{MemLabelIdentifier::GfxDevice};
    // The active framebuffer and the load actions not yet applied to it.
    uint32_t activeFramebuffer = 0;
    bool pendingColorDontCare = false;
    bool pendingDepthDontCare = false;
    bool pendingColorClear = false;
    bool pendingDepthClear = false;
};

// The engine's state of a context, made on first use; its destruction (the context is gone).
GLESContextState* GetGLESContextState(void* contextHandle);
void DestroyGLESContextState(void* contextHandle);
// The handle of the context the engine was last told is current.
void* GetCurrentGLESContextHandle();

// Entry points that OpenGL ES 2 reaches through extensions, loaded on first use; tests may
// replace them.
struct GLESEntryPoints
{
    void (*renderbufferStorageMultisampleAPPLE)(uint32_t target, int32_t samples, uint32_t format, int32_t width, int32_t height) = nullptr;
    void (*resolveMultisampleFramebufferAPPLE)() = nullptr;
    void (*discardFramebufferEXT)(uint32_t target, int32_t count, const uint32_t* attachments) = nullptr;
};
GLESEntryPoints& GetGLESEntryPoints();

class ApiGLES
{
public:
    static void SetCurrentContextState(GLESContextState* state);
    static GLESContextState* GetCurrentContextState();
    // Binds through the current context's cache (index 0 draw, 1 read); a binding already in
    // place issues no GL call.
    static void BindFramebuffer(int index, uint32_t framebuffer);
    static void BindTexture(int unit, uint32_t target, uint32_t texture);
    // Clears the texture from every unit of the current context that holds it.
    static void UnbindTextureFromAllUnits(uint32_t texture);
    // False when the boot option "no-extensions" is set; else whether the current context lists
    // the extension as a whole word (the extension string, or the indexed list on OpenGL ES 3).
    static bool HasExtension(const char* name);
    // Whole-word match of a name in a space-separated extension string.
    static bool ExtensionStringHas(const char* extensions, const char* name);
};

// The master context: the shell's probe context, current when the device is made.
class ContextGLES
{
public:
    static bool CreateMaster();
    static void* GetMaster();
    static void DestroyMaster();
};

// The framebuffer records of the active context.
class FramebufferGLES
{
public:
    // Records a framebuffer the shell made for the pair (replacing any record of the pair).
    static void RegisterExternalFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, uint32_t framebuffer);
    // The pair's framebuffer: recorded, else made from the surfaces' native objects; 0 (the
    // context's default) for surfaces without any.
    static uint32_t GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    // Binds the setup's framebuffer for drawing and notes its load actions.
    static void Activate(const RenderTargetSetup& setup);
    // Clears or drops (on OpenGL ES 3) what the active target's load actions ask for.
    static void ApplyPendingLoadActions();
    // Forgets the records that name the surface (its framebuffers made here are deleted).
    static void ForgetSurface(const RenderSurfaceBase* surface);
};

// Clears the buffers of the bound draw framebuffer (kGfxClear... flags).
void ClearCurrentFramebufferGLES(uint32_t flags, const float color[4], float depth, int32_t stencil);

// The display blit: one textured-quad program (GLSL ES 1.00, so that OpenGL ES 2 contexts run
// it too), with an sRGB-decoding variant.
class BlitterGLES
{
public:
    // Builds the program pair on first use; false when the compiler refuses it.
    static bool CreateShader();
    static void Destroy();
};
// Draws the texture registered under the texture ID over the whole viewport of the bound draw
// framebuffer (width × height pixels); false when the ID has no texture or the blitter fails.
bool BlitTextureGLES(uint32_t textureID, int32_t width, int32_t height, bool srgbDecode);
