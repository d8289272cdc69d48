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
// callbackPresent: with the frame's statistics.
void AppControllerPresent(const KestuFrameStats* stats);
// callbackFramerateChange: with frames per second, or -1 (the player's target).
void AppControllerFramerateChange(int32_t framesPerSecond);
// After the engine shut down on a script's quit request: the application's quit block when one
// is set (none is in this system), else the process exits with status 0.
void AppControllerQuit();

// The shell's rendering interface (KestuSelectedRenderingAPI): 0 none, 2 OpenGL ES 2, 3 OpenGL
// ES 3, 4 Metal.
int32_t GetSelectedRenderingAPI();
// The OpenGL ES context the shell made while choosing the interface (current on the main
// thread); the engine's master context. Null when the interface is not OpenGL ES.
void* GetProbeGLESContext();
// After the OpenGL ES device exists: the shell makes the main display's context (sharing the
// master's objects) current and tells the engine (KestuSetGLESContextState).
void AppControllerInitMainDisplayRendering();
