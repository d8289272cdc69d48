// The abstract graphics device through which the engine issues GPU work, and the process-wide
// device pointers. It holds the render-state binding that pass application uses and the hooks
// around native plugin rendering; the back ends and the threaded client derive from it.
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

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

class GfxDevice
{
public:
    GfxDevice() = default;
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

    bool IsStateDirty() const { return m_StateDirty; }
    int32_t GetStencilRef() const { return m_StencilRef; }

protected:
    bool m_StateDirty = true;
    int32_t m_StencilRef = 0;
};

// The device main-thread code issues commands to, and the real (back-end) device; the same one
// unless the device runs on a render thread. Null before the device exists.
GfxDevice& GetGfxDevice();
void SetGfxDevice(GfxDevice* device);
bool IsGfxDeviceCreated();
GfxDevice& GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
