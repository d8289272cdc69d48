// The abstract graphics device through which the engine issues GPU work, and the process-wide
// device pointers. It holds the render-state binding that pass application uses, the hooks
// around native plugin rendering and the frame: begin and end, sRGB write, projection
// inversion, present, frame statistics and the device's valid state. The back ends and the
// threaded client derive from it: the OpenGL ES device (GfxDeviceGLES.h) or the Metal device
// (GfxDeviceMetal.h) as the shell chose, else the null device (NullGfxDevice.h).
#pragma once
#include <cstdint>

// Constant device objects made from state descriptions; callers hold plain pointers.
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLES30 = 17,
};

// Where the main thread waits for the device's outstanding graphics jobs.
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncPointEndOfFrame = 0,
    kGfxJobsSyncPointAfterScriptUpdate = 1,
    kGfxJobsSyncPointAfterScriptLateUpdate = 2,
    kGfxJobsSyncPointWaitForPresent = 3,
    kGfxJobsSyncPointImmediate = 4, // waits whatever the device's configured point
};

// The engine's render surface: a colour or depth buffer of a render texture or of a display.
struct RenderSurfaceBase
{
    enum Flags : uint32_t
    {
        kDisplaySurface = 0x40,
        kMemoryless = 0x2000,
    };
    uint32_t textureID = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t scaledWidth = 0;
    uint16_t scaledHeight = 0;
    int32_t depthFormat = 0;
    int32_t samples = 1;
    uint32_t flags = 0;
    bool colorSurface = true;
    bool backBuffer = false;
};

// Render-target load and store actions of one attachment.
enum RenderBufferLoadAction : int32_t
{
    kRenderBufferLoadLoad = 0,
    kRenderBufferLoadClear = 1,
    kRenderBufferLoadDontCare = 2,
};
enum RenderBufferStoreAction : int32_t
{
    kRenderBufferStoreStore = 0,
    kRenderBufferStoreResolve = 1,
    kRenderBufferStoreStoreAndResolve = 2,
    kRenderBufferStoreDontCare = 3,
};

// Which surfaces a draw goes to: colour attachments, depth, the mip, face (-1 none), slice and
// the per-attachment load and store actions.
struct RenderTargetSetup
{
    static constexpr int kMaxColorAttachments = 8;
    RenderSurfaceBase* color[kMaxColorAttachments] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    RenderBufferLoadAction colorLoadAction[kMaxColorAttachments] = {};
    RenderBufferStoreAction colorStoreAction[kMaxColorAttachments] = {};
    RenderBufferLoadAction depthLoadAction = kRenderBufferLoadLoad;
    RenderBufferStoreAction depthStoreAction = kRenderBufferStoreStore;

    // One colour attachment with the depth surface, loaded and stored.
    void InitSingle(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface);
};

// What Clear clears.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

class GfxDevice
{
public:
    // The back-buffer surfaces are the display's: a colour one and a depth one.
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    virtual ~GfxDevice();
    // Forgets cached state, so that the next draw sets everything again.
    virtual void InvalidateState();
    // Around a native plugin's rendering, which changes state behind the device's back.
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    // The reference alone, for passes without a stencil state of their own.
    virtual void SetStencilRef(int32_t stencilRef);

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

    // A lost device answers false until it recovers; HandleInvalidState tries to recover and
    // answers whether the device is valid now.
    virtual bool IsValidState() const;
    virtual bool HandleInvalidState();

    // A frame's commands go between BeginFrame and EndFrame; IsInsideFrame tells which.
    virtual void BeginFrame();
    virtual void EndFrame();
    bool IsInsideFrame() const { return m_InsideFrame; }

    virtual void SetSRGBWrite(bool enable);
    virtual bool GetSRGBWrite() const;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual bool GetInvertProjectionMatrix() const;

    // Every device of this program can be driven from a render thread.
    virtual bool IsThreadable() const { return true; }
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // The frame statistics the device counts and hands to the shell at present.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    // Waits until the device has finished every submitted command.
    virtual void Finish() {}
    // Presents the frame; the device then calls the shell's AppControllerPresent with its
    // statistics. -1 presents on the device's own schedule.
    virtual void PresentFrameForwarded(int32_t presentFrameIndex);
    // Waits for the device's asynchronous jobs (SyncGfxDeviceJobs).
    virtual void SyncAsyncJobs() {}
    // A fence after the commands submitted so far and the wait for it. A device without a
    // worker thread has nothing in flight: fence 0, nothing to wait for.
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t) {}

    // The back buffer's surfaces (the device's own until a display hands its surfaces over) and
    // the active render targets.
    RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColorSurface; }
    RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepthSurface; }
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Validates the setup (a colour count within 1..8 with a surface for each, or a depth
    // surface alone) and makes it the active target; false, with an error, when it is invalid.
    bool SetRenderTargetsCommon(const RenderTargetSetup& setup);
    // The last setup SetRenderTargetsCommon accepted.
    const RenderTargetSetup& GetActiveRenderTargetSetup() const { return m_ActiveSetup; }
    // Clears the active target's buffers named by the flags (kGfxClear...).
    virtual void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil);

    // Render-surface records and textures. A device with native objects behind its surfaces
    // allocates its own record type; DeallocRenderSurface frees a record made here.
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    // Deletes the native texture registered under the ID and frees the ID's entry.
    virtual void DeleteTexture(uint32_t textureID);
    RenderSurfaceBase* GetActiveRenderColorSurface() const { return m_ActiveColor; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const { return m_ActiveDepth; }

    GfxJobsSyncPoint GetGfxJobsSyncPoint() const { return m_JobsSyncPoint; }
    void SetGfxJobsSyncPoint(GfxJobsSyncPoint point) { m_JobsSyncPoint = point; }

    bool IsStateDirty() const { return m_StateDirty; }
    int32_t GetStencilRef() const { return m_StencilRef; }

    // Statistics of the running frame.
    struct FrameStats
    {
        uint32_t drawCalls = 0;
        uint32_t frames = 0; // frames presented since the device was made
    };
    const FrameStats& GetFrameStats() const { return m_FrameStats; }

protected:
    // Binds an accepted setup; the base makes its first colour surface and depth active.
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup);
    // A surface goes away: it stops being the active target or the back buffer.
    void ForgetRenderSurface(const RenderSurfaceBase* surface);

    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    bool m_StateDirty = true;
    int32_t m_StencilRef = 0;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    bool m_InvertProjectionMatrix = false;
    GfxJobsSyncPoint m_JobsSyncPoint = kGfxJobsSyncPointEndOfFrame;
    FrameStats m_FrameStats;
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
    RenderSurfaceBase* m_BackBufferColorSurface = &m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepthSurface = &m_BackBufferDepth;
    RenderSurfaceBase* m_ActiveColor = nullptr;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    RenderTargetSetup m_ActiveSetup;
};

// The device main-thread code issues commands to, and the real (back-end) device; the same one
// unless the device runs on a render thread. Null before the device exists.
GfxDevice& GetGfxDevice();
GfxDevice& GetUncheckedGfxDevice();
void SetGfxDevice(GfxDevice* device);
bool IsGfxDeviceCreated();
GfxDevice& GetRealGfxDevice();
GfxDevice& GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
// Whether the calling thread is the one that owns the real device.
bool IsRealGfxDeviceThread();

// Creates the main-thread device (memory label GfxDevice), makes the back buffer the active
// render target and tells the shell that graphics are ready (AppControllerGfxInited). The
// shell's interface decides the device: OpenGL ES 2 or 3 make the OpenGL ES device on the
// shell's probe context, Metal the Metal device on the shell's MTLDevice (null when either
// fails), anything else the null device. Once; main thread.
GfxDevice* InitializeGfxDevice();
// Destroys the main-thread device and the capability data; nothing before InitializeGfxDevice.
void DestroyGfxDevice();
// The graphics layer's device-side state (built once, kept for the process).
void CreateGraphicsDeviceState();
// Waits for the main-thread device's asynchronous jobs.
void SyncGfxDeviceJobs();
// Waits for them when the point is kGfxJobsSyncPointImmediate or the device's configured point.
void SyncGfxDeviceJobsAtPoint(GfxJobsSyncPoint point);
// The device's end-of-frame housekeeping (after the frame's commands, before present).
void EndOfFrameGfxDeviceCleanup();
