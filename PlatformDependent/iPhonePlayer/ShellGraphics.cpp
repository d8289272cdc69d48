// The graphics calls the engine makes into the application shell: the engine declares them
// (Runtime/GfxDevice), the shell answers them (ShellInterface.h).
#include "Kits/OpenGLES/EAGL.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

void AppControllerGfxInited()
{
    shell::AppControllerGfxInited();
}

void AppControllerPresent(const KestuFrameStats* stats)
{
    shell::AppControllerPresent(stats);
}

void AppControllerFramerateChange(int32_t framesPerSecond)
{
    shell::AppControllerFramerateChange(framesPerSecond);
}

void AppControllerQuit()
{
    shell::AppControllerQuit();
}

int32_t GetSelectedRenderingAPI()
{
    return shell::GetSelectedRenderingAPI();
}

void* GetRenderingAPIContextEAGL()
{
    return shell::GetRenderingAPIContextEAGL();
}

void MainDisplayInitRendering()
{
    shell::MainDisplayInitRendering();
}

void* GetMainDisplayContextGLES()
{
    return shell::GetMainDisplayContextGLES();
}

bool SetCurrentContextEAGL(void* context)
{
    return EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context));
}

void* GetCurrentContextEAGL()
{
    return EAGLContext::currentContext();
}

int32_t GetIOSDeviceGeneration()
{
    return GetDeviceModelCode();
}

void UpdateAllCameraAspectsForDevice()
{
    GetRenderManager().UpdateAllCameraAspects();
}

void* GetMetalBundle()
{
    return shell::GetMetalBundle();
}

void* GetMetalDevice()
{
    return shell::GetMetalDevice();
}

void* GetMainDisplayCommandQueue()
{
    return shell::GetMainDisplayCommandQueue();
}

void* GetMainDisplayPresentationCommandQueue()
{
    return shell::GetMainDisplayDrawableCommandQueue();
}

int32_t GetMainDisplayRefreshRate()
{
    return GetDisplayDeviceInfo(0) != nullptr ? GetMainScreenMaxFramesPerSecond() : 0;
}

RenderSurfaceBase* GetMainDisplayRenderColorBuffer()
{
    return shell::GetMainDisplayRenderColorBuffer();
}

RenderSurfaceBase* GetMainDisplayRenderDepthBuffer()
{
    return shell::GetMainDisplayRenderDepthBuffer();
}

void StartDisplaysFrameRendering()
{
    shell::StartDisplaysFrameRendering();
}

void EndDisplaysFrameRendering()
{
    shell::EndDisplaysFrameRendering();
}

void BindMainDisplayRenderTarget()
{
    SetDisplayRenderTargets(shell::GetMainDisplayRenderColorBuffer(), shell::GetMainDisplayRenderDepthBuffer());
}

void* AcquireDrawableTexture(void* displaySurface)
{
    return shell::AcquireDrawableTexture(displaySurface);
}

void PatchMTLHeapDescriptorClass(void* heapDescriptorClass)
{
    shell::PatchMTLHeapDescriptorClass(heapDescriptorClass);
}
