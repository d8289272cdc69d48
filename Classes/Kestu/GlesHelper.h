// The OpenGL ES half of a display surface: the layer-backed system buffer, the optional
// off-screen target at the render size, multisampled buffers and depth, their engine surfaces,
// and the end-of-frame resolve, copy, discard and present. Main thread.
#pragma once
#include "Classes/Kestu/DisplayManager.h"
#include "Kits/Foundation/NSObject.h"

class CAEAGLLayer;
class EAGLContext;

struct KestuDisplaySurfaceGLES : KestuDisplaySurfaceBase
{
    CAEAGLLayer* layer;     // retained
    EAGLContext* context;   // retained
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// The process-wide capabilities, set by InitRenderingGLES.
struct GLESCapabilities
{
    bool discardSupported = false;
    bool msaaSupported = false;
    bool packedDepthStencilSupported = false;
};
GLESCapabilities& GetGLESCapabilities();

// How often each part of the display surfaces was built (a rebuild that changes nothing builds
// nothing).
struct GLESSurfaceBuildCounts
{
    uint32_t system = 0;
    uint32_t target = 0;
    uint32_t depth = 0;
    uint32_t engineSurfaces = 0;
};
GLESSurfaceBuildCounts& GetGLESSurfaceBuildCounts();

// Graphics are ready under OpenGL ES: reads the capabilities (asserts on another interface).
void InitRenderingGLES();

// A zero-filled surface on the layer with a new context of the master's level and share group.
KestuDisplaySurfaceGLES* CreateDisplaySurfaceGLES(CAEAGLLayer* layer);
void DestroyDisplaySurfaceGLES(KestuDisplaySurfaceGLES* surface);

void CreateSystemRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface);
void DestroySystemRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface);
void CreateRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface);
void DestroyRenderingSurfaceGLES(KestuDisplaySurfaceGLES* surface);
void CreateSharedDepthbufferGLES(KestuDisplaySurfaceGLES* surface);
void DestroySharedDepthbufferGLES(KestuDisplaySurfaceGLES* surface);
void CreateKestuRenderBuffersGLES(KestuDisplaySurfaceGLES* surface);
void DestroyKestuRenderBuffersGLES(KestuDisplaySurfaceGLES* surface);
void PreparePresentGLES(KestuDisplaySurfaceGLES* surface);
void PresentGLES(KestuDisplaySurfaceGLES* surface);

// Context helpers.
kits::Ref<EAGLContext> CreateContextGLES(EAGLContext* shareWith);
EAGLContext* GetCurrentContextGLES();
void SetCurrentContextGLES(EAGLContext* context);

// Makes the context current for the scope and tells the engine, then puts the previous one
// back. The surface variant wants no context for a Metal surface.
class EAGLContextSetCurrentAutoRestore
{
public:
    explicit EAGLContextSetCurrentAutoRestore(EAGLContext* context);
    explicit EAGLContextSetCurrentAutoRestore(KestuDisplaySurfaceBase* surface);
    ~EAGLContextSetCurrentAutoRestore();
    EAGLContextSetCurrentAutoRestore(const EAGLContextSetCurrentAutoRestore&) = delete;
    EAGLContextSetCurrentAutoRestore& operator=(const EAGLContextSetCurrentAutoRestore&) = delete;

private:
    EAGLContext* m_Old = nullptr;
    EAGLContext* m_New = nullptr;
};

// Debug builds check a rebuilt framebuffer for completeness and log an incomplete one once.
bool CheckFramebufferCompleteGLES(const char* what);
