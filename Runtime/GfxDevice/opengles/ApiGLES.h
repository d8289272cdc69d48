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
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Threads/Thread.h"

struct GraphicsCaps;
struct RenderSurfaceBase;
struct RenderTargetSetup;

// The bit depths of the bound draw framebuffer; the sample counts only where multisampled render
// textures exist, the coverage counts only with coverage sampling.
struct FramebufferBitsGLES
{
    int32_t red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int32_t samples = 0, sampleBuffers = 0;
    int32_t coverageSamples = 0, coverageBuffers = 0;
};

// The context handle that stands for no context.
constexpr uint64_t kNoContextGLES = 0xDEADDEADDEADDEADull;
// The name of a GL object that does not exist (deleted, or never made).
constexpr uint32_t kNoObjectGLES = 0xFFFFFFFFu;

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
    // The unit glActiveTexture last selected through the layer.
    int activeTextureUnit = 0;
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
    // the caps from them (which may lower the level: written back), fills the translation record
    // from the caps and the final level, then sets the cached target of every texture unit to
    // GL_TEXTURE_2D.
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

    // The bound framebuffer's bits (GL_RED_BITS ... GL_STENCIL_BITS and, as the caps allow, the
    // sample counts).
    FramebufferBitsGLES GetFramebufferBits(const GraphicsCaps& caps) const;

    // The engine's enums and formats in this context's GL terms (filled by Init).
    const TranslateGLES& GetTranslate() const { return m_Translate; }
    TranslateGLES& GetTranslate() { return m_Translate; }

    uint64_t GetContext() const { return m_Context; }
    ThreadId GetThread() const { return m_Thread; }

    // The entry-point table.
#define KESTU_GLES_ENTRY(name) decltype(&::name) name = nullptr;
#define KESTU_GLES_ENTRY_TYPED(name, type) std::type_identity_t<type> name = nullptr;
#define KESTU_GLES_SLOT(name, type) std::type_identity_t<type> name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.def"

    // ---- Shaders and programs. Names are GL names; kNoObjectGLES (0xFFFFFFFF) means none.
    // glCreateShader for the stage (0 vertex, 1 tessellation control, 2 tessellation evaluation,
    // 3 geometry, 4 fragment, 5 compute), the one source, glCompileShader; not checked.
    GLuint CompileShader(int32_t stage, const char* source);
    // True when it compiled. Otherwise the driver's log goes to the console ("%s\n"), or without
    // one the error "GLSL compilation failed, no infolog provided" is logged; the shader is
    // deleted and the name becomes kNoObjectGLES.
    bool CheckShader(GLuint& shader);
    // Deletes unless 0 or kNoObjectGLES; the name becomes kNoObjectGLES.
    void DeleteShader(GLuint& shader);
    // glCreateProgram with every non-zero shader attached in stage order; not linked.
    GLuint CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment);
    // A compute program, linked (not checked).
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    // True when it linked. Otherwise logs "-------- GLSL link error: %s\n\n" with the driver's log
    // (or "-------- GLSL link failed, no info log provided."), unbinds it when it is the current
    // program, deletes it and sets the name to kNoObjectGLES.
    bool CheckProgram(GLuint& program);
    void DetachShaders(GLuint program, GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment);
    GLuint CreateProgramName();
    // glUseProgram(0) first when it is current; 0 and kNoObjectGLES are left alone; the name
    // becomes kNoObjectGLES.
    void DeleteProgram(GLuint& program);
    // Binds the program and records it as the current one.
    void SetProgram(GLuint program, bool usesPatches = false);
    GLuint GetProgram() const { return m_Program; }

    // ---- Textures. Each operation binds the texture on the active unit and binds back what that
    // unit held before.
    // glGenTextures and AllocateTexture; kNoObjectGLES (no name left behind) when the storage is
    // refused.
    GLuint CreateTexture(GLenum target, GraphicsFormat format, int32_t mipCount, int32_t samples, int32_t width, int32_t height, int32_t depth);
    // Storage for the format: immutable where the format and caps allow, else level 0 (mips
    // generated). Answers the levels given to GL, 0 when refused (a format without a GL form, a
    // size of 0 or above the caps' limits, compressed 3D or array textures without immutable
    // storage).
    int32_t AllocateTexture(GLuint name, GLenum target, GraphicsFormat format, int32_t mipCount, int32_t samples, int32_t width, int32_t height, int32_t depth);
    // Unbinds it from every unit and deletes it; 0 and kNoObjectGLES are left alone.
    void DeleteTexture(GLuint& name);
    // One mip level (of one cube face, or one layer of an array at index depth for immutable
    // array storage), at offset 0; imageSize bytes for compressed data.
    void UploadTextureLevel(GLuint name, GLenum target, int32_t face, GraphicsFormat format, int32_t level, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data);
    void UploadTextureSubImage(GLuint name, GLenum target, GraphicsFormat format, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data);
    // With image copies in the caps: one glCopyImageSubData per mip level (width and height halve
    // per level, never below 1) and per layer, or with the whole (halving) depth of a 3D source.
    void CopyTextureRegion(GLuint source, GLenum sourceTarget, int32_t sourceLevel, int32_t sourceX, int32_t sourceY, int32_t sourceLayer,
                           GLuint destination, GLenum destinationTarget, int32_t destinationLevel, int32_t destinationX, int32_t destinationY, int32_t destinationLayer,
                           int32_t width, int32_t height, int32_t depth, int32_t mipCount);
    // Nothing for external textures.
    void GenerateMipmaps(GLuint name, GLenum target);
    // Sparse storage in whole pages: false (logged, no storage) when the size is not a multiple
    // of the format's page size.
    bool CreateSparseTexture(GLuint name, GLenum target, int32_t levels, GraphicsFormat format, int32_t width, int32_t height, int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels);
    void CommitSparsePage(GLuint name, GLenum target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, bool commit);
    void SetTextureBuffer(GLuint name, GraphicsFormat format, GLuint buffer);
    // The sampling of the texture bound on the active unit: wraps (external textures clamp,
    // mirror once is mirror without it), filters, anisotropy, the bias on desktop levels, the
    // comparison of shadow samplers (sampler usage 0 compares, 1 does not) and sRGB decoding
    // (1 decodes). Nothing for multisampled targets.
    void SetTextureParameters(GLenum target, const GfxTextureParams& sampler, int32_t decodeSRGB);
    // The channel sources (engine channel codes) of the texture bound on the active unit.
    void SetTextureSwizzle(GLenum target, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    // A sampler object with the same rules as texture parameters (no mipmap filters, no bias).
    GLuint CreateSampler(GLenum target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy, bool decodeSRGB);
    void DeleteSampler(GLuint& sampler);
    // The GL target of an existing texture name of the dimension (a texture from outside).
    GLenum GetTextureTarget(int32_t dimension, GLuint name);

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

    // How GetTextureTarget tells the targets of a dimension apart.
    enum TextureTargetProbe : uint8_t
    {
        kProbeUntried = 0, // the first call tries the methods below
        kProbePrimary,     // the dimension's primary target
        kProbeQuery,       // GL_TEXTURE_TARGET of the name (direct state access)
        kProbeBind,        // the first target that binds without a GL error
        kProbeFramebuffer, // the first target that makes the scratch framebuffer complete
    };
    GLenum ProbeTextureTarget(TextureTargetProbe probe, int32_t dimension, GLuint name);
    GLenum ProbeTextureTargetByFramebuffer(int32_t dimension, GLuint name);

    uint64_t m_Context = kNoContextGLES;
    ThreadId m_Thread = {};
    TranslateGLES m_Translate;
    GLuint m_Program = 0;
    bool m_ProgramUsesPatches = false;
    TextureTargetProbe m_TextureTargetProbes[kTextureDimensionCountGLES] = {};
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
