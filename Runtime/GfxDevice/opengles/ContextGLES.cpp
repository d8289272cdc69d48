#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"

namespace
{
const ContextShellCallsGLES kShellContextCallsGLES = {
    &GetRenderingAPIContextEAGL, &MainDisplayInitRendering, &GetMainDisplayContextGLES,
    &SetCurrentContextEAGL, &GetCurrentContextEAGL, &AppControllerPresent, &::GetSelectedRenderingAPI,
};
const ContextShellCallsGLES* s_ContextShellCallsGLES = &kShellContextCallsGLES;

// The shell's API-selection context and the main display's surface context.
void* s_MasterContextGLES = nullptr;
void* s_StoredContextGLES = nullptr;
bool s_InvalidStateQueryFailsGLES = false;
bool s_InvalidStateNeedsResetGLES = false;

// The surface context, asked for a second time when the first answer is nil.
void* FetchMainDisplayContextGLES()
{
    void* context = s_ContextShellCallsGLES->getMainDisplayContext();
    if (context == nullptr)
        context = s_ContextShellCallsGLES->getMainDisplayContext();
    return context;
}

void MakeStoredContextCurrentGLES()
{
    // Without a surface context the API-selection context stays current: making none current
    // would leave the device without GL.
    if (s_StoredContextGLES == nullptr)
        return;
    s_ContextShellCallsGLES->setCurrentContext(s_StoredContextGLES);
    SelectGLESContextState(s_StoredContextGLES);
}
}

bool ContextGLES::CreateMaster(int32_t)
{
    s_MasterContextGLES = s_ContextShellCallsGLES->getRenderingAPIContext();
    if (s_MasterContextGLES == nullptr)
        return false;
    s_ContextShellCallsGLES->initMainDisplayRendering();
    s_StoredContextGLES = FetchMainDisplayContextGLES();
    MakeStoredContextCurrentGLES();
    if (s_StoredContextGLES == nullptr)
        SelectGLESContextState(s_MasterContextGLES);
    UpdateAllCameraAspectsForDevice();
    BlitterGLES::Record() = BlitterGLES();
    return true;
}

void ContextGLES::Destroy()
{
    BlitterGLES::Record().Destroy();
}

bool ContextGLES::HandleInvalidState(bool* needsReset)
{
    if (s_InvalidStateQueryFailsGLES)
        return false;
    if (needsReset != nullptr)
        *needsReset = s_InvalidStateNeedsResetGLES;
    return true;
}

void ContextGLES::SetInvalidStateForTesting(bool queryFails, bool needsReset)
{
    s_InvalidStateQueryFailsGLES = queryFails;
    s_InvalidStateNeedsResetGLES = needsReset;
}

bool ContextGLES::Acquire()
{
    if (s_StoredContextGLES == nullptr)
        s_StoredContextGLES = FetchMainDisplayContextGLES();
    MakeStoredContextCurrentGLES();
    return true;
}

void ContextGLES::Release()
{
    s_ContextShellCallsGLES->setCurrentContext(nullptr);
}

void ContextGLES::Present(const GfxDeviceStats& stats)
{
    KestuFrameStats record = {};
    FillKestuFrameStats(stats, record);
    s_ContextShellCallsGLES->present(&record);
}

void* ContextGLES::GetCurrent()
{
    return s_ContextShellCallsGLES->getCurrentContext();
}

int32_t ContextGLES::GetSelectedRenderingAPI()
{
    return s_ContextShellCallsGLES->getSelectedRenderingAPI != nullptr ? s_ContextShellCallsGLES->getSelectedRenderingAPI() : ::GetSelectedRenderingAPI();
}

void* ContextGLES::GetMaster()
{
    return s_MasterContextGLES;
}

void* ContextGLES::GetStored()
{
    return s_StoredContextGLES;
}

void ContextGLES::ForgetContext(void* context)
{
    if (context == nullptr)
        return;
    if (s_StoredContextGLES == context)
        s_StoredContextGLES = nullptr;
    if (s_MasterContextGLES == context)
        s_MasterContextGLES = nullptr;
}

void ContextGLES::SetShellCallsForTesting(const ContextShellCallsGLES* calls)
{
    s_ContextShellCallsGLES = calls != nullptr ? calls : &kShellContextCallsGLES;
    s_MasterContextGLES = nullptr;
    s_StoredContextGLES = nullptr;
}
