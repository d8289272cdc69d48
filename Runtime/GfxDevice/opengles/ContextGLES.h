// The device's one EAGL context, through the shell's calls: the context the shell made when it
// chose the rendering interface, the main display's surface context that is made current and
// presented, and the blitter record that belongs to the master context. Main thread.
#pragma once
#include <cstdint>

struct KestuFrameStats;
struct GfxDeviceStats;

// The shell's calls ContextGLES makes (by default the shell's entry points declared in
// AppControllerCallbacks.h). Tests put their own in.
struct ContextShellCallsGLES
{
    void* (*getRenderingAPIContext)();
    void (*initMainDisplayRendering)();
    void* (*getMainDisplayContext)();
    bool (*setCurrentContext)(void* context);
    void* (*getCurrentContext)();
    void (*present)(const KestuFrameStats* stats);
    // The shell's rendering interface (null: the shell's own GetSelectedRenderingAPI).
    int32_t (*getSelectedRenderingAPI)();
};

class ContextGLES
{
public:
    // Records the shell's API-selection context, asks the main display to initialise rendering,
    // fetches its surface context (a second time when the first answer is nil), stores it and
    // makes it current (the engine's state of that context too), recomputes the automatic camera
    // aspects and clears the blitter record. The api (2 or 3) is not used. False when the shell
    // has no API-selection context.
    static bool CreateMaster(int32_t api);
    static bool IsValid() { return true; }
    // Deletes the blitter's GL objects.
    static void Destroy();
    // Never asks for a reset on this platform: writes false.
    static bool HandleInvalidState(bool* needsReset);
    // Fetches the surface context while none is stored (twice at most), makes it current.
    static bool Acquire();
    // Makes no context current.
    static void Release();
    // Hands the frame's statistics to the shell's present callback.
    static void Present(const GfxDeviceStats& stats);
    // The EAGL context current on this thread.
    static void* GetCurrent();
    // The rendering interface the shell selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal).
    static int32_t GetSelectedRenderingAPI();
    // The API-selection context recorded by CreateMaster, and the stored surface context.
    static void* GetMaster();
    static void* GetStored();
    // The shell destroyed the context: it is no longer stored (the next Acquire asks again).
    static void ForgetContext(void* context);

    // Test seam: the shell's calls (null: the shell's own).
    static void SetShellCallsForTesting(const ContextShellCallsGLES* calls);
    // Test seam: HandleInvalidState fails, or asks for a reset, until called again with false.
    static void SetInvalidStateForTesting(bool queryFails, bool needsReset);
};

// Recomputes the aspect of every camera that uses the automatic aspect, after the master
// context exists. Defined in the platform layer: the cameras sit above the device.
void UpdateAllCameraAspectsForDevice();
