#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include <utility>

// How the client passes one operation on: unchanged, except where the client keeps what its
// own non-virtual reads answer.
template<auto Operation>
struct GfxClientForward
{
    template<typename... Args>
    static decltype(auto) Call(GfxDeviceClient&, GfxDevice& real, Args&&... arguments)
    {
        return (real.*Operation)(std::forward<Args>(arguments)...);
    }
};

template<>
struct GfxClientForward<static_cast<void (GfxDevice::*)(const RenderTargetSetup&)>(&GfxDevice::SetRenderTargets)>
{
    // The real device validates and records the setup it binds.
    static void Call(GfxDeviceClient&, GfxDevice& real, const RenderTargetSetup& setup) { real.SetRenderTargetsCommon(setup); }
};

template<>
struct GfxClientForward<&GfxDevice::BeginFrame>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.m_State.insideFrame = true;
        real.BeginFrame();
    }
};

template<>
struct GfxClientForward<&GfxDevice::EndFrame>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.m_State.insideFrame = false;
        real.EndFrame();
    }
};

GfxDeviceClient::GfxDeviceClient(bool threaded, bool clientFlag)
    : m_Threaded(threaded)
    , m_ClientFlag(clientFlag)
{
    m_IsThreadedClient = true;
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_RealDevice != nullptr && IsRealGfxDeviceCreated() && &GetRealGfxDevice() == m_RealDevice)
        DestroyRealGfxDevice();
    m_RealDevice = nullptr;
}

void GfxDeviceClient::AttachRealDevice(GfxDevice* real)
{
    m_RealDevice = real;
    m_Renderer = real->GetRenderer();
}

void GfxDeviceClient::StopWorkerAndAcquireDevice()
{
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
}

#define GFX_CLIENT_FORWARD_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments)                                                          \
    result GfxDeviceClient::name parameters                                                                               \
    {                                                                                                                     \
        return GfxClientForward<static_cast<result(GfxDevice::*) parameters>(&GfxDevice::name)>::Call(                    \
            *this, *m_RealDevice GFX_CLIENT_FORWARD_ARGUMENTS arguments);                                                  \
    }
#include "Runtime/GfxDevice/GfxDeviceOps.def"
#undef GFX_CLIENT_FORWARD_ARGUMENTS
