#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ApiGLES.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
GfxDevice* s_GfxDevice = nullptr;
GfxDevice* s_RealGfxDevice = nullptr;
ThreadId s_RealGfxDeviceThread = 0;
}

GfxDevice::GfxDevice()
{
    m_BackBufferColor.backBuffer = true;
    m_BackBufferColor.flags = RenderSurfaceBase::kDisplaySurface;
    m_BackBufferDepth.backBuffer = true;
    m_BackBufferDepth.colorSurface = false;
    m_BackBufferDepth.flags = RenderSurfaceBase::kDisplaySurface;
}

GfxDevice::~GfxDevice()
{
}

void GfxDevice::InvalidateState()
{
    m_StateDirty = true;
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

void GfxDevice::SetStencilRef(int32_t stencilRef)
{
    m_StencilRef = stencilRef;
}

bool GfxDevice::IsValidState() const
{
    return true;
}

bool GfxDevice::HandleInvalidState()
{
    return IsValidState();
}

void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDevice::GetSRGBWrite() const
{
    return m_SRGBWrite;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    m_InvertProjectionMatrix = enable;
}

bool GfxDevice::GetInvertProjectionMatrix() const
{
    return m_InvertProjectionMatrix;
}

void GfxDevice::ResetFrameStats()
{
    m_FrameStats.drawCalls = 0;
}

void GfxDevice::BeginFrameStats()
{
    m_FrameStats.drawCalls = 0;
}

void GfxDevice::PresentFrameForwarded(int32_t presentFrameIndex)
{
    ++m_FrameStats.frames;
    KestuFrameStats stats = {};
    stats.counters64a[0] = m_FrameStats.frames;
    stats.counters32a[0] = int32_t(m_FrameStats.drawCalls);
    AppControllerPresent(&stats);
}

void GfxDevice::SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_ActiveColor = color;
    m_ActiveDepth = depth;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_BackBufferColorSurface = color != nullptr ? color : &m_BackBufferColor;
    m_BackBufferDepthSurface = depth != nullptr ? depth : &m_BackBufferDepth;
}

void RenderTargetSetup::InitSingle(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface)
{
    *this = RenderTargetSetup();
    color[0] = colorSurface;
    colorCount = colorSurface != nullptr ? 1 : 0;
    depth = depthSurface;
}

bool GfxDevice::SetRenderTargetsCommon(const RenderTargetSetup& setup)
{
    bool valid = setup.colorCount >= 0 && setup.colorCount <= RenderTargetSetup::kMaxColorAttachments;
    for (int i = 0; valid && i < setup.colorCount; ++i)
        valid = setup.color[i] != nullptr;
    if (!valid || (setup.colorCount == 0 && setup.depth == nullptr))
    {
        ErrorString("Invalid render target setup");
        return false;
    }
    m_ActiveSetup = setup;
    SetRenderTargetsImpl(setup);
    return true;
}

void GfxDevice::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    m_ActiveColor = setup.colorCount > 0 ? setup.color[0] : nullptr;
    m_ActiveDepth = setup.depth;
}

void GfxDevice::Clear(uint32_t, const float*, float, int32_t)
{
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceBase* surface = KESTU_NEW(RenderSurfaceBase, MemLabelIdentifier::GfxDevice);
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::ForgetRenderSurface(const RenderSurfaceBase* surface)
{
    if (m_ActiveColor == surface)
        m_ActiveColor = nullptr;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    if (m_BackBufferColorSurface == surface)
        m_BackBufferColorSurface = &m_BackBufferColor;
    if (m_BackBufferDepthSurface == surface)
        m_BackBufferDepthSurface = &m_BackBufferDepth;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ForgetRenderSurface(surface);
    KESTU_DELETE(surface, MemLabelIdentifier::GfxDevice);
}

void GfxDevice::DeleteTexture(uint32_t textureID)
{
    TextureIdMap::RemoveResource(textureID);
    FreeTextureID(textureID);
}

GfxDevice& GetGfxDevice()
{
    return *s_GfxDevice;
}

GfxDevice& GetUncheckedGfxDevice()
{
    return *s_GfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
}

bool IsGfxDeviceCreated()
{
    return s_GfxDevice != nullptr;
}

GfxDevice& GetRealGfxDevice()
{
    return *s_RealGfxDevice;
}

GfxDevice& GetUncheckedRealGfxDevice()
{
    return *s_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
}

bool IsRealGfxDeviceThread()
{
    return Thread::GetCurrentThreadID() == s_RealGfxDeviceThread;
}

GfxDevice* InitializeGfxDevice()
{
    if (s_GfxDevice != nullptr)
        return s_GfxDevice;
    const int32_t api = GetSelectedRenderingAPI();
    const bool gles = api == 2 || api == 3;
    if (gles && !ContextGLES::CreateMaster())
        return nullptr;
    GfxDevice* device = nullptr;
    if (api == 4)
    {
        // The Metal device sets up the main display itself while it is made.
        device = CreateGfxDeviceMetal();
        if (device == nullptr)
            return nullptr;
    }
    else if (gles)
        device = KESTU_NEW(GfxDeviceGLES, MemLabelIdentifier::GfxDevice, api);
    else
        device = KESTU_NEW(NullGfxDevice, MemLabelIdentifier::GfxDevice);
    // Runs direct: the main-thread device is the real one.
    s_RealGfxDeviceThread = Thread::GetCurrentThreadID();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    if (gles)
        AppControllerInitMainDisplayRendering();
    device->SetRenderTargets(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
    AppControllerGfxInited();
    return device;
}

void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    GfxDevice* device = s_GfxDevice;
    if (s_RealGfxDevice == device)
        s_RealGfxDevice = nullptr;
    s_GfxDevice = nullptr;
    KESTU_DELETE(device, MemLabelIdentifier::GfxDevice);
    GetGraphicsCaps().Shutdown();
}

void CreateGraphicsDeviceState()
{
    // The null device draws nothing, so nothing device-side is built yet.
}

void SyncGfxDeviceJobs()
{
    if (s_GfxDevice != nullptr)
        s_GfxDevice->SyncAsyncJobs();
}

void SyncGfxDeviceJobsAtPoint(GfxJobsSyncPoint point)
{
    if (s_GfxDevice == nullptr)
        return;
    if (point == kGfxJobsSyncPointImmediate || point == s_GfxDevice->GetGfxJobsSyncPoint())
        s_GfxDevice->SyncAsyncJobs();
}

void EndOfFrameGfxDeviceCleanup()
{
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointEndOfFrame);
}
