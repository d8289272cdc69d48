// The application shell's callbacks into its controller that the graphics layer and the frame
// rate setter call: graphics ready, present and frame-rate change. The engine declares them
// here; the platform layer implements them by passing them on to the shell
// (PlatformDependent/iPhonePlayer/ShellGraphics.cpp). Main thread.
#pragma once
#include <cstdint>

// The frame statistics record the device fills before it presents; the shell only passes it on.
struct KestuFrameStats
{
    uint64_t counters64a[9];
    int32_t counters32a[2];
    uint64_t counter64b;
    int32_t counters32b[3];
    uint64_t counter64c;
    int32_t counters32c[8];
};

// callbackGfxInited: the engine's graphics device exists.
void AppControllerGfxInited();
// callbackPresent: of the application delegate, with the frame's statistics.
void AppControllerPresent(const KestuFrameStats* stats);
// callbackFramerateChange: with frames per second, or -1 (the player's target).
void AppControllerFramerateChange(int32_t framesPerSecond);
// After the engine shut down on a script's quit request: the application's quit block when one
// is set (none is in this system), else the process exits with status 0.
void AppControllerQuit();

// The shell's rendering interface (KestuSelectedRenderingAPI): 0 none, 2 OpenGL ES 2, 3 OpenGL
// ES 3, 4 Metal.
int32_t GetSelectedRenderingAPI();
// The EAGL context the shell made with initWithAPI: while choosing the interface (current on
// the main thread); the OpenGL ES layer's master context. Null when the interface is not OpenGL
// ES or the context could not be made.
void* GetRenderingAPIContextEAGL();
// [DisplayManager.Instance.mainDisplay initRendering]: the main display's rendering surface
// (with OpenGL ES, its own context in the master's share group).
void MainDisplayInitRendering();
// The EAGL context of the main display's OpenGL ES surface; null before the surface exists.
void* GetMainDisplayContextGLES();
// EAGLContext's class methods setCurrentContext: (a context or null) and currentContext.
bool SetCurrentContextEAGL(void* context);
void* GetCurrentContextEAGL();
// The platform's device generation from the model identifier (unknown models: 10001 iPhone,
// 10002 iPad, 10003 iPod), computed once.
int32_t GetIOSDeviceGeneration();
