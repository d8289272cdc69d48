// The engine's OpenGL ES call layer: one object per process whose table holds every GL entry
// point the driver exports (null where it has none), filled by name at start; every file of
// the device calls GL through it (gGL->glBindTexture(...)). Beside the table it keeps the
// state the engine holds per GL context (cached framebuffer and texture bindings, the
// framebuffer records of surface pairs). Main thread.
#pragma once
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <cstdint>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/Threads/Thread.h"

struct RenderSurfaceBase;
struct RenderTargetSetup;

// The context handle that stands for no context.
constexpr uint64_t kNoContextGLES = 0xDEADDEADDEADDEADull;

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

    struct TextureUnit
    {
        uint32_t name = 0;
        uint32_t target = GL_TEXTURE_2D;
    };

    void* handle = nullptr;
    // Index 0 the draw binding, 1 the read binding; unknown until first bound through the cache.
    uint32_t boundFramebuffer[2] = {kUnknownBinding, kUnknownBinding};
    TextureUnit boundTextures[kTextureUnits] = {};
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
// The EAGL context current on this thread (ContextGLES::GetCurrent); null when none is.
void* GetCurrentGLESContextHandle();

// One name lookup of the loader: the function, or null. extension is the GL extension bit that
// defines a suffixed name, -1 for a core name.
using GLESEntryPointLookup = void* (*)(const char* name, int32_t extension);
// The running program's own symbols (the dynamic loader, a handle opened once); a suffixed name
// the program does not export is asked of EGL only while the driver lists its extension, since
// EGL answers stubs for names the driver lacks.
void* LookupGLESEntryPoint(const char* name, int32_t extension);

class ApiGLES
{
public:
    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // On the current context: records it, becomes the active call layer (gGL), writes the level
    // into the caps, loads the entry points, reads the extensions into their bit sets and fills
    // the caps from them (which may lower the level: written back), then sets the cached target
    // of every texture unit to GL_TEXTURE_2D.
    void Init(int32_t& level);
    // Init's loading on the current context: the string and integer queries, the driver's
    // extension list (into extensions) with its bit sets, then the whole table for the level.
    void LoadTable(int32_t level, GLESExtensionList& extensions);

    // The driver's extension names (views into the driver's strings): none with "-no-extensions",
    // the single GL_EXTENSIONS string split at blanks at level 1 (and on Adreno 3xx at any ES
    // level), else the indexed list.
    void GetExtensionStrings(GLESExtensionList& extensions, int32_t level) const;
    // Whether the driver reports the extension; false with "-no-extensions". At level 1 only the
    // first occurrence in the extension string counts; at other levels the indexed list is
    // compared name by name.
    bool QueryExtension(const char* name, int32_t level) const;
    // glGetString(0x1F00 + i): 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the
    // driver answers nothing.
    const char* GetDriverString(int32_t i) const;
    // An application marker in the GL debug output, when the caps enable debug output (they
    // never do on this platform).
    void DebugMessage(const char* text) const;

    uint64_t GetContext() const { return m_Context; }
    ThreadId GetThread() const { return m_Thread; }

    // The entry-point table.
#define KESTU_GLES_ENTRY(name) decltype(&::name) name = nullptr;
#define KESTU_GLES_ENTRY_TYPED(name, type) std::type_identity_t<type> name = nullptr;
#define KESTU_GLES_SLOT(name, type) std::type_identity_t<type> name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.def"

    // Binds through the current context's cache (index 0 draw, 1 read); a binding already in
    // place issues no GL call.
    void BindFramebuffer(int index, uint32_t framebuffer);
    void BindTexture(int unit, uint32_t target, uint32_t texture);
    // Binds 0 (with the unit's target) on every unit of the current context that holds the
    // texture.
    void UnbindTextureFromAllUnits(uint32_t texture);
    static void SetCurrentContextState(GLESContextState* state);
    static GLESContextState* GetCurrentContextState();

private:
    // The debug output: the layer it inserts markers through.
    struct DebugOutputGLES
    {
        const ApiGLES* api;
    };
    // The framebuffer the format probes render into, made on first use in a context.
    struct ScratchFramebufferGLES
    {
        uint32_t name = 0xFFFFFFFFu;
        uint64_t context = kNoContextGLES;
    };

    uint64_t m_Context = kNoContextGLES;
    ThreadId m_Thread = {};
    DebugOutputGLES m_DebugOutput;
    ScratchFramebufferGLES m_ScratchFramebuffer;
};

// The active call layer, set by ApiGLES::Init (null before any, and while none exists).
extern ApiGLES* gGL;
// The process's call layer (the device initialises it).
ApiGLES& GetApiGLES();

// Fills glGetString, glGetIntegerv and glGetStringi, so that the extensions can be read.
void LoadGLESBaseEntryPoints(ApiGLES& api, GLESEntryPointLookup lookup = &LookupGLESEntryPoint);
// Fills the whole table: the start-up names in order, then the extension and desktop forms
// where a slot is still empty (by level and extension bits).
void LoadGLESEntryPoints(ApiGLES& api, int32_t level, GLESEntryPointLookup lookup = &LookupGLESEntryPoint);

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
    // Carries out the active target's pending load actions: clears (every GPU counts as one
    // that clears rather than invalidates, so don't-care contents are left as they are unless
    // the caps ask for invalidation).
    static void ApplyPendingLoadActions();
    // Forgets the records that name the surface (its framebuffers made here are deleted).
    static void ForgetSurface(const RenderSurfaceBase* surface);
};

// Clears the buffers of the bound draw framebuffer (kGfxClear... flags).
void ClearCurrentFramebufferGLES(uint32_t flags, const float color[4], float depth, int32_t stencil);

// The display blit: one textured-quad program (GLSL ES 1.00, so that OpenGL ES 2 contexts run
// it too), with an sRGB-decoding variant.
struct BlitterGLESRecord
{
    uint32_t programs[2] = {};
    uint32_t vertexBuffer = 0;
    bool failed = false;
};
class BlitterGLES
{
public:
    // Builds the program pair on first use; false when the compiler refuses it.
    static bool CreateShader();
    // Deletes its GL objects.
    static void Destroy();
    // The process's record; a new master context starts it over (the old objects went with it).
    static BlitterGLESRecord& Record();
};
// Draws the texture registered under the texture ID over the whole viewport of the bound draw
// framebuffer (width × height pixels); false when the ID has no texture or the blitter fails.
bool BlitTextureGLES(uint32_t textureID, int32_t width, int32_t height, bool srgbDecode);
