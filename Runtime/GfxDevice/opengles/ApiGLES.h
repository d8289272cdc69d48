// The engine's OpenGL ES call layer: one object per process whose table holds every GL entry
// point the driver exports (null where it has none), filled by name at start; every file of
// the device calls GL through it (gGL->glBindTexture(...)). It keeps a shadow copy of the GL
// state it set, so that a binding or enable that would change nothing is not issued: the copy is
// trusted only after a reset (ApiGLES::Reset) on the current context; framebuffer and stencil
// bindings are compared even before. Beside it, the engine keeps per GL context what the layer
// does not cache (framebuffer records, the back buffer, the default vertex array). Main thread.
#pragma once
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <cstdint>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/Thread.h"

struct GraphicsCaps;
struct RenderSurfaceBase;
struct RenderTargetSetup;
struct BlitterGLES;
struct ContextStateGLES;
class GfxDeviceGLES;
struct DeviceStencilState;
struct DeviceStateGLES;
class ApiGLES;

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

// A GL object of the context that made it (framebuffers and vertex arrays are not shared).
struct ContextObjectGLES
{
    GLuint name = kNoObjectGLES;
    uint64_t context = kNoContextGLES;
    bool operator==(const ContextObjectGLES& other) const { return name == other.name && context == other.context; }
};

// The capabilities the call layer enables and disables, as bits of its enabled word (the GL
// value of each is kCapabilityGLES at the same position).
enum CapabilityGLES : int32_t
{
    kGLESBlend = 0,
    kGLESCullFace,
    kGLESDebugOutput,
    kGLESDebugOutputSynchronous,
    kGLESDepthTest,
    kGLESDither,
    kGLESFramebufferSRGB,
    kGLESLineSmooth,
    kGLESMultisample,
    kGLESPolygonOffsetFill,
    kGLESPolygonOffsetLine,
    kGLESRasterizerDiscard,
    kGLESSampleAlphaToCoverage,
    kGLESScissorTest,
    kGLESStencilTest,
    kGLESSeamlessCubeMap,
    kGLESProgramPointSize,
    kGLESDepthClamp,
    kCapabilityCountGLES,
};

// What a buffer is bound as (the GL target of each is kBufferTargetGLES at the same position).
enum BufferKindGLES : int32_t
{
    kBufferElementArrayGLES = 0,
    kBufferArrayGLES,
    kBufferCopyWriteGLES,
    kBufferCopyReadGLES,
    kBufferDispatchIndirectGLES,
    kBufferDrawIndirectGLES,
    kBufferUniformGLES,
    kBufferTransformFeedbackGLES,
    kBufferShaderStorageGLES,
    kBufferAtomicCounterGLES,
    kBufferKindCountGLES,
};

// The framebuffer targets of the call layer.
constexpr int32_t kFramebufferDrawGLES = 0;
constexpr int32_t kFramebufferReadGLES = 1;

// The identity of a framebuffer the device makes: the texture IDs and renderbuffers of the
// counted colour surfaces (none for a single colour surface without storage), of the depth
// surface when it has storage, and the mip level, depth slice and cube face rendered into.
// Entries beyond the counts are zero.
struct FramebufferKeyGLES
{
    uint32_t colorCount = 0;
    uint32_t colorTextures[8] = {};
    uint32_t colorRenderbuffers[8] = {};
    uint32_t depthTexture = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t stencilRenderbuffer = 0;
    int32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t cubeFace = -1;
    uint8_t hasDepth = 0;

    bool operator==(const FramebufferKeyGLES& other) const;
    bool operator<(const FramebufferKeyGLES& other) const;
    // Whether a non-zero texture ID or renderbuffer of the key is one of these.
    bool Uses(uint32_t textureID, uint32_t renderbuffer, uint32_t stencilRenderbuffer) const;
};
FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup);

// A framebuffer of the context: made by the device for a key, or made by the shell for a
// (colour, depth) display pair (external; found by the pair).
struct GLESFramebufferRecord
{
    const RenderSurfaceBase* color = nullptr;
    const RenderSurfaceBase* depth = nullptr;
    uint32_t name = 0;
    bool external = false;
    FramebufferKeyGLES key;
};

// The engine's state of one GL context beside the call layer's cache: framebuffer objects and
// vertex arrays are not shared between contexts, so each keeps its framebuffer records, the
// framebuffer the layer's reset binds for drawing and the default vertex array it binds when the
// caps use vertex array objects (made with the record, or by the first reset that needs it).
struct ContextStateGLES
{
    // The GL context (an EAGL context) the record belongs to.
    void* handle = nullptr;
    dynamic_array<GLESFramebufferRecord> framebuffers{MemLabelIdentifier::GfxDevice};
    GLuint backBufferFramebuffer = 0;
    ContextObjectGLES defaultVertexArray;
    // The active (requested) framebuffer, its surfaces and store actions, and the actions not
    // yet carried out: colour load actions 0 to 7, the depth load action, colour store actions
    // 0 to 7 and the depth store action (those of the bound setup once it is bound).
    uint32_t activeFramebuffer = 0;
    const RenderSurfaceBase* requestedColor[8] = {};
    const RenderSurfaceBase* requestedDepth = nullptr;
    int32_t requestedColorCount = 0;
    int32_t requestedStoreActions[9] = {};
    bool requestedValid = false;
    int32_t pendingActions[18] = {};
    // The active framebuffer is still to be bound (at the next draw, clear, read or copy).
    bool pendingBind = false;
    // What was bound last for drawing (its store actions are the pending ones).
    const RenderSurfaceBase* boundColor[8] = {};
    const RenderSurfaceBase* boundDepth = nullptr;
    int32_t boundColorCount = 0;
    uint32_t boundFramebuffer = 0;
    bool boundValid = false;
    // The context's blitter (grabs of float and unorm textures), made at first use.
    BlitterGLES* blitter = nullptr;
    // Made for multisampled layered colour targets: their slices are read through it.
    uint32_t extraFramebuffer = 0;
    // Framebuffers of this context whose surfaces went while another context was current:
    // deleted when this one is current again.
    dynamic_array<uint32_t> releasedFramebuffers{MemLabelIdentifier::GfxDevice};
    // The key of the setup activated last (valid until the frame starts or a surface goes).
    FramebufferKeyGLES activeKey;
    bool activeKeyValid = false;

    uint64_t Context() const { return handle != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(handle)) : kNoContextGLES; }
    ContextStateGLES() = default;
    ContextStateGLES(const ContextStateGLES&) = delete;
    ContextStateGLES& operator=(const ContextStateGLES&) = delete;
    ~ContextStateGLES();
};

// The registry of the GL contexts the engine has worked in: records by key (a context handle,
// or kMasterKey for the context the device started in), the current record and the master (the
// first ever registered). One per process, made on first use: the shell registers its display
// framebuffers while the master context is being made, before the device exists; the device's
// destruction empties it.
class ContextStateMapGLES
{
public:
    static constexpr uint64_t kMasterKey = 1;

    ContextStateMapGLES() = default;
    ~ContextStateMapGLES() { Clear(); }
    ContextStateMapGLES(const ContextStateMapGLES&) = delete;
    ContextStateMapGLES& operator=(const ContextStateMapGLES&) = delete;

    // Selects the record of the handle for the call layer (null: none), as the device's context
    // switch does: kMasterKey tells the layer that the context current on this thread is its
    // context and selects the master, registering that context under kMasterKey when the
    // registry is empty; another handle is told to the layer (kNoContextGLES never is) and
    // selected, found by key or by the GL context a record belongs to, else registered (with its
    // default vertex array when the caps use them and the context is current). 0 selects none.
    // Answers whether the current record changed.
    bool Select(uint64_t handle, ApiGLES* api);
    // The record under the key, else the record of that GL context; null when none.
    ContextStateGLES* Find(uint64_t key) const;
    // Forgets the GL context's records (the shell destroyed it).
    void Remove(void* context);
    // Every record goes.
    void Clear();

    ContextStateGLES* Current() const { return m_Current; }
    uint64_t CurrentKey() const { return m_CurrentKey; }
    ContextStateGLES* Master() const { return m_Master; }
    uint64_t MasterKey() const { return m_MasterKey; }
    size_t Count() const { return m_Records.size(); }
    // The records in key order.
    ContextStateGLES* RecordAt(size_t index) const { return m_Records[index].record; }

private:
    struct Entry
    {
        uint64_t key;
        ContextStateGLES* record;
    };
    ContextStateGLES* Insert(uint64_t key, void* context, ApiGLES* api);

    dynamic_array<Entry> m_Records{MemLabelIdentifier::GfxDevice};
    uint64_t m_CurrentKey = kNoContextGLES;
    ContextStateGLES* m_Current = nullptr;
    uint64_t m_MasterKey = kNoContextGLES;
    ContextStateGLES* m_Master = nullptr;
};

// The process's registry (made on first use) and its destruction with every record.
ContextStateMapGLES& GetContextStateMapGLES();
void DestroyContextStateMapGLES();
// The shell destroyed the context: its record goes.
void DestroyGLESContextState(void* contextHandle);
// The state of the context the engine works in (null before any is selected).
ContextStateGLES* GetCurrentGLESContextState();
// The context the engine works in changed: with an OpenGL ES device, its context switch
// (GfxDevice::SetActiveContext); before one exists, the registry's selection alone.
void SelectGLESContextState(void* contextHandle);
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
    static constexpr int kTextureUnits = 32;
    static constexpr int kVertexAttributes = 15;
    static constexpr int kUniformBufferSlots = 64;
    static constexpr int kTransformFeedbackSlots = 4;
    static constexpr int kStorageBufferSlots = 24;
    static constexpr int kAtomicCounterSlots = 8;

    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // On the current context: records it, becomes the active call layer (gGL), writes the level
    // into the caps, loads the entry points, reads the extensions into their bit sets and fills
    // the caps from them (which may lower the level: written back), then fills the translation
    // record from the caps and the final level.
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

    // The entry-point table.
#define KESTU_GLES_ENTRY(name) decltype(&::name) name = nullptr;
#define KESTU_GLES_ENTRY_TYPED(name, type) std::type_identity_t<type> name = nullptr;
#define KESTU_GLES_SLOT(name, type) std::type_identity_t<type> name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.def"

    // ---- The state cache. A binding below is not issued when the cache is valid and already
    // holds the request.

    // The full GL default state in the current context, every call issued (the cache is cleared
    // first and trusted from the end on): depth test on with GL_ALWAYS and writes off, no blend,
    // scissor, stencil or polygon offset, back faces culled with clockwise front faces, program
    // 0, no buffers, samplers or textures bound, pixel alignment 1, the context's back-buffer
    // framebuffer bound for drawing (0 for reading), every attribute array off.
    void Reset(DeviceStateGLES& deviceState);
    bool IsCacheValid() const { return m_CacheValid; }
    // The state record a reset took goes away: the layer stops telling it of bindings.
    void DetachDeviceState(const DeviceStateGLES& deviceState)
    {
        if (m_DeviceState == &deviceState)
            m_DeviceState = nullptr;
    }
    // Another context is current: the layer works in it from now on, trusting nothing it cached
    // until the next reset. Refuses kNoContextGLES (false).
    bool SetCurrentContextState(uint64_t context);
    uint64_t GetCurrentContext() const { return m_Context; }
    // The context and thread of the last reset.
    uint64_t GetResetContext() const { return m_ResetContext; }
    ThreadId GetResetThread() const { return m_ResetThread; }

    // Binds the program (usesPatches: its draws are patches) and records it.
    void SetProgram(GLuint program, bool usesPatches = false);
    GLuint GetProgram() const { return m_Program; }
    // glUseProgram(0) first when it is current; 0 and kNoObjectGLES are left alone; the name
    // becomes kNoObjectGLES.
    void DeleteProgram(GLuint& program);

    // Target kFramebufferDrawGLES or kFramebufferReadGLES. Nothing is issued for name 0 while 0
    // is bound, or for the bound (name, context); without separate targets both records take
    // the binding. A non-zero name of another context is bound as kNoObjectGLES, which the
    // driver refuses.
    void BindFramebuffer(int32_t target, GLuint name, uint64_t context);
    // A new framebuffer of the current context.
    ContextObjectGLES GenFramebuffer();
    // Deletes the framebuffer (a name of another context as kNoObjectGLES); where it is bound,
    // the fallback is bound instead (0 when the fallback is the framebuffer itself). Name 0 and
    // the empty record are left alone; the record becomes empty.
    void DeleteFramebuffer(ContextObjectGLES& framebuffer, ContextObjectGLES fallback);
    ContextObjectGLES GetFramebufferBinding(int32_t target) const { return m_Framebuffers[target == kFramebufferReadGLES ? 1 : 0]; }

    void Enable(CapabilityGLES capability);
    void Disable(CapabilityGLES capability);
    bool IsEnabled(CapabilityGLES capability) const { return (m_EnabledCaps & (1u << capability)) != 0; }

    // glActiveTexture(GL_TEXTURE0 + unit); units from 0 to 31.
    void ActivateTextureUnit(int32_t unit);
    // Binds on the active unit (unit 0 becomes active when none is known); compares the name.
    void BindTexture(GLuint name, GLenum target);
    void BindTextureOnUnit(int32_t unit, GLuint name, GLenum target);
    // Binds 0 (with the unit's target) on every unit below the caps' count that holds the
    // texture, then activates the unit that was active before.
    void UnbindTextureFromAllUnits(GLuint name);
    void BindSampler(int32_t unit, GLuint sampler);
    // -1 while no unit is known to be active.
    int32_t GetActiveTextureUnit() const { return m_ActiveUnit; }
    GLuint GetBoundTexture(int32_t unit) const { return unit >= 0 && unit < kTextureUnits ? m_Textures[unit].name : kNoObjectGLES; }
    GLenum GetBoundTextureTarget(int32_t unit) const { return unit >= 0 && unit < kTextureUnits ? m_Textures[unit].target : 0; }

    // Binds for a data update: unless the caps let buffers bind to their own target, every kind
    // binds to the caps' generic kind. Answers the GL target bound.
    GLenum BindBuffer(GLuint name, int32_t kind);
    // Binds 0 to the kind's target (the same replacement), always issued.
    void UnbindBuffer(int32_t kind);
    // Binds for drawing (GL_ELEMENT_ARRAY_BUFFER itself); the built-in matrices of the device go
    // out again before the next draw.
    void BindElementArrayBuffer(GLuint name);
    void BindUniformBuffer(int32_t slot, GLuint name);
    void BindTransformFeedbackBuffer(int32_t slot, GLuint name);
    void BindShaderStorageBuffer(int32_t slot, GLuint name);
    void BindAtomicCounterBuffer(int32_t slot, GLuint name);

    ContextObjectGLES GenVertexArray();
    // Nothing also when both names are 0.
    void BindVertexArray(GLuint name, uint64_t context);
    bool IsVertexArray(GLuint name, uint64_t context) const;

    // The attribute reads the buffer (bound as GL_ARRAY_BUFFER) from the offset with the stride
    // in the vertex format and component count; stride 0 disables the array and sets a constant
    // chosen by format and offset: format 0 at offset 0 (0, 0, -1, 0), format 0 elsewhere
    // (1, 0, 0, -1), other formats at 0 (0, 0, 1, 0), offset 4 (1, 0, 0, 1), 8 (1, 1, 1, 1),
    // any other (0, 0, 0, 0). Indices from kVertexAttributes up are ignored.
    void SetVertexAttrib(uint32_t index, GLuint buffer, uint32_t format, int32_t components, int32_t stride, uintptr_t offset);
    // Disables the array and forgets the attribute's record.
    void DisableVertexAttrib(uint32_t index);

    // Stencil test on or off and both faces' function, operations and write mask; nothing when
    // the same state object and reference were set last.
    void SetStencilState(const DeviceStencilState* state, int32_t reference);
    // Line fill (with line polygon offset) only where the caps have polygon modes.
    void SetPolygonMode(bool wireframe);
    // 0 off, 1 front, 2 back.
    void SetCullMode(int32_t mode);
    // Bit i enables GL_CLIP_DISTANCE0 + i; only where the caps have clip distances.
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int32_t count);

    // ---- Calls that are never cached.

    // Triangles, strips, lines, line strips and points (patches while the program uses them);
    // instanced when instances > 1 and the caps instance. Quads and unknown topologies have no
    // GL primitive: an error (once) and no draw.
    void DrawArrays(GfxPrimitiveType topology, uint32_t first, uint32_t count, uint32_t instances);
    // From the bound element array at the byte offset, 16-bit indices unless indexSize is 4.
    // 32-bit indices without caps support are skipped with the warning "OpenGL: GPU does not
    // support 32 bit mesh index buffers; skipped draw call"; a base vertex without base-vertex
    // draws is ignored.
    void DrawElements(GfxPrimitiveType topology, uintptr_t offset, uint32_t count, int32_t baseVertex, uint32_t instances, int32_t indexSize);
    void DrawArraysIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset, int32_t indexSize);
    void DrawTransformFeedback(GfxPrimitiveType topology, uint32_t count);
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);
    void DispatchIndirect(GLuint buffer, uintptr_t offset);
    // glClear of the bits (colour, depth, stencil values set first); alphaOnly writes only alpha
    // and leaves the colour mask fully open afterwards. Bits 0 do nothing.
    void Clear(GLbitfield bits, const float color[4], float depth, int32_t stencil, bool alphaOnly);
    void DrawBuffers(int32_t count, const GLenum* buffers);
    // Copies the source rectangle of the source framebuffer into the destination rectangle
    // (x, y, width, height), filtering linearly when the sizes differ; a multisampled source
    // scaled without scaled resolves goes through the resolve framebuffer. readBuffer indexes
    // kReadBufferGLES (1 leaves the read buffer alone); maskKind kBlitMaskGLES. Both
    // framebuffer bindings and the read buffer are as before afterwards.
    void BlitFramebuffer(ContextObjectGLES source, int32_t readBuffer, ContextObjectGLES destination, ContextObjectGLES resolve,
                         const RectInt& sourceRect, const RectInt& destinationRect, int32_t maskKind);
    // Only where the caps blit: the whole width x height from (0, 0) onto (0, 0).
    void BlitFramebufferSimple(ContextObjectGLES source, int32_t readBuffer, ContextObjectGLES destination, int32_t width, int32_t height, int32_t maskKind);
    // Storage of the format, multisampled where samples > 1 and the caps multisample; renderbuffer
    // 0 is bound afterwards.
    GLuint CreateRenderbuffer(int32_t samples, GraphicsFormat format, int32_t width, int32_t height);
    // 0 and kNoObjectGLES are left alone; the name becomes kNoObjectGLES.
    void DeleteRenderbuffer(GLuint& name);
    GLint GetInteger(GLenum name) const;
    // Debug labels (kLabel... kinds), only where the caps have them.
    void SetObjectLabel(int32_t objectType, GLuint name, const char* label);
    void GetObjectLabel(int32_t objectType, GLuint name, GLsizei bufferSize, GLsizei* length, char* label);
    // 0 glFlush, 1 glFinish, other modes nothing.
    void Submit(int32_t mode);

    // ---- Buffers (the kind is bound as BindBuffer binds it).
    // glGenBuffers and storage of the size (with the data when given).
    GLuint CreateBuffer(int32_t kind, int64_t size, const void* data, GLenum usage);
    // Binds 0 wherever the cache holds the name (targets, indexed slots, attribute records), then
    // deletes; 0 and kNoObjectGLES are left alone; the name becomes kNoObjectGLES.
    void DeleteBuffer(GLuint& name);
    void BufferData(GLuint name, int32_t kind, int64_t size, const void* data, GLenum usage);
    void BufferSubData(GLuint name, int32_t kind, int64_t offset, int64_t size, const void* data);
    void* MapBuffer(GLuint name, int32_t kind, int64_t offset, int64_t length, GLbitfield access);
    bool UnmapBuffer(GLuint name, int32_t kind);
    void FlushMappedBuffer(GLuint name, int32_t kind, int64_t offset, int64_t length);
    void CopyBuffer(GLuint source, GLuint destination, int64_t sourceOffset, int64_t destinationOffset, int64_t size);
    // Zeros over the range (through a mapping; a full-size upload of zeros where mapping fails).
    void ClearBuffer(GLuint name, int32_t kind, int64_t offset, int64_t size);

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
    struct TextureUnitBindingGLES
    {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
    };
    struct VertexAttribGLES
    {
        GLuint buffer = kNoObjectGLES;
        uint32_t format = 0;
        int32_t components = 0;
        int32_t stride = 0;
        uintptr_t offset = 0;
        bool operator==(const VertexAttribGLES& other) const
        {
            return buffer == other.buffer && format == other.format && components == other.components && stride == other.stride && offset == other.offset;
        }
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

    // Whether a request equal to the cached value may be dropped.
    bool Skip(bool equal) const { return m_CacheValid && equal; }
    // Binds to the kind's own target (no replacement), through the cache of kinds 0 to 5.
    GLenum BindBufferTarget(GLuint name, int32_t kind);
    void BindIndexedBuffer(GLenum target, GLuint* slots, int32_t slotCount, int32_t slot, GLuint name);
    // The GL primitive of the topology for a draw (patches for a patch program); false (an
    // error, once per topology) for none.
    bool DrawPrimitive(GfxPrimitiveType topology, bool patches, GLenum& primitive) const;
    // The caps' kind for a data update of the kind.
    int32_t UpdateKind(int32_t kind) const;

    uint64_t m_Context = kNoContextGLES;
    uint64_t m_ResetContext = kNoContextGLES;
    ThreadId m_ResetThread = {};
    TranslateGLES m_Translate;
    DeviceStateGLES* m_DeviceState = nullptr;

    bool m_CacheValid = false;
    GLuint m_Program = 0;
    bool m_ProgramUsesPatches = false;
    // Index 0 draw, 1 read: compared even while the cache is not valid.
    ContextObjectGLES m_Framebuffers[2] = {{0, kNoContextGLES}, {0, kNoContextGLES}};
    uint32_t m_EnabledCaps = 0;
    // Kinds 0 (element array) to 5 (draw indirect), and the indexed slots.
    GLuint m_Buffers[kBufferDrawIndirectGLES + 1] = {};
    GLuint m_UniformBuffers[kUniformBufferSlots] = {};
    GLuint m_TransformFeedbackBuffers[kTransformFeedbackSlots] = {};
    GLuint m_StorageBuffers[kStorageBufferSlots] = {};
    GLuint m_AtomicCounterBuffers[kAtomicCounterSlots] = {};
    ContextObjectGLES m_VertexArray = {0, kNoContextGLES};
    VertexAttribGLES m_Attribs[kVertexAttributes];
    uint32_t m_EnabledAttribs = 0;
    int32_t m_CullMode = 0;
    int32_t m_PatchVertices = 0;
    // Compared even while the cache is not valid.
    const DeviceStencilState* m_StencilState = nullptr;
    int32_t m_StencilReference = 0;
    bool m_Wireframe = false;
    uint32_t m_ClipDistances = 0;
    int32_t m_ActiveUnit = -1;
    TextureUnitBindingGLES m_Textures[kTextureUnits];
    GLuint m_Samplers[kTextureUnits] = {};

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

// Reads and reports the pending GL errors of the active call layer, each as an assertion at the
// file and line ("prefix: text" with a prefix): after eleven it prints "GLES: error count
// exceeds 10, stop reporting errors\n" and reads no more. True when there was none, and when
// the layer has no glGetError.
bool CheckGLErrorsGLES(const char* prefix, const char* file, int32_t line);
// Logs one GL error text (with the prefix when given) as an assertion at the file and line.
void ReportGLErrorGLES(const char* prefix, const char* text, const char* file, int32_t line);
// The text of a glGetError code ("Unknown error" for codes GL does not define).
const char* GetGLErrorTextGLES(GLenum error);

// The framebuffer records of the active context.
class FramebufferGLES
{
public:
    // Records a framebuffer the shell made for the pair (replacing any record of the pair).
    static void RegisterExternalFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, uint32_t framebuffer);
    // The pair's framebuffer: recorded, else made from the surfaces' native objects; 0 (the
    // context's default) for surfaces without any.
    static uint32_t GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    // The setup's framebuffer becomes the one the call layer's reset binds in this context.
    static void SetBackBuffer(const RenderTargetSetup& setup);
    // Makes the setup's framebuffer the active one and notes its load actions; it is bound by
    // the next ApplyPendingLoadActions.
    static void Activate(const RenderTargetSetup& setup);
    // Whether the active framebuffer waits to be bound.
    static bool IsBindPending();
    // GL state was changed behind the call layer: the next setup activates even when it names
    // the same framebuffer.
    static void Reset();
    // Whether the setup names the framebuffer activated last.
    static bool IsActiveSetup(const RenderTargetSetup& setup);
    // Carries out the active target's pending load actions: clears, and for don't-care
    // contents invalidation where the caps prefer it, else (every GPU here counts as PowerVR)
    // a clear to (0, 0, 0, 1), depth 1 and stencil 0, unless skipClear (a clear of the whole
    // target follows and replaces it).
    static void ApplyPendingLoadActions(bool skipClear = false);
    // Whether a clear of these kGfxClear... flags over the whole target leaves nothing of the
    // pending don't-care contents to clear.
    static bool ClearReplacesPendingLoad(uint32_t clearFlags);
    // Binds the back buffer, or the active setup, at once (without its load actions), and
    // sends the viewport and scissor.
    static void BindBackBuffer();
    static void BindRequested();
    // After the bound or the active setup lost a surface: binds the active setup if it still
    // stands, else the back buffer (which becomes the active setup too).
    static void Restore();
    // Store actions of the bound setup: don't-care attachments are invalidated (where the caps
    // use invalidation).
    static void ApplyStoreActions();
    // Invalidates the marked colour attachments of the bound framebuffer, and depth with stencil
    // (stencil in a call of its own with separateStencil), only where the caps use invalidation:
    // never under the PowerVR rule, so never on this platform.
    static void InvalidateAttachments(uint32_t colorMask, bool depth, bool separateStencil);
    // Depth and stencil of the bound framebuffer (with backBufferOnly, only when that is the back
    // buffer's) are invalidated where the caps use invalidation.
    static void DiscardDepthStencil(bool backBufferOnly, bool separateStencil);
    // The surface's contents need not be kept: its store action in the bound setup (when none is
    // pending) and its own load action become don't care.
    static void DiscardContents(RenderSurfaceBase* surface);
    // The context's blitter, its program made at first use (null without a current context).
    static BlitterGLES* GetBlitter(GfxDeviceGLES& device);
    // The framebuffer with just the surface (colour, with a slice of a layered one, or depth).
    static uint32_t GetFramebufferForColor(RenderSurfaceBase* surface);
    static uint32_t GetFramebufferForColorSlice(RenderSurfaceBase* surface, int32_t slice);
    static uint32_t GetFramebufferForDepth(RenderSurfaceBase* surface);
    // The context was lost: its records go without GL deletes, its blitter with them.
    static void DestroyAll(ContextStateGLES& state);
    // The frame starts: the back buffer becomes the active target with don't-care colour and
    // depth, so its previous contents are never loaded.
    static void BeginBackBufferFrame();
    // The frame ends without having used the back buffer: its pending load actions are carried
    // out, so the frame never presents contents it did not define.
    static void ApplyPendingBackBufferLoad();
    // The frame ends: depth and stencil of the back buffer are invalidated when it is bound and
    // the caps invalidate.
    static void DiscardBackBufferDepthStencil();
    // Deletes the framebuffers the current context was left to release by ForgetSurface.
    static void ReleasePendingFramebuffers();
    // Forgets the records that name the surface: its framebuffers are deleted now in the current
    // context, and in another when that one is current again.
    static void ForgetSurface(const RenderSurfaceBase* surface);
};

struct DeviceStateGLES;
// At the binding of a new target: the surfaces with automatic mips rendered into before get
// their mips, and those of the device's active setup are listed for the next change.
void UpdateAutoMipmapsGLES(DeviceStateGLES& deviceState);

// Clears the buffers of the bound draw framebuffer (kGfxClear... flags) with every write mask
// open; the scissor off, or on (with the rectangle already sent) for a scissored clear.
void ClearCurrentFramebufferGLES(uint32_t flags, const float color[4], float depth, int32_t stencil, bool scissored = false);
