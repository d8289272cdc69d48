// What the graphics device can do, filled when the device is made, with the check of the GPU
// requirements the player was built with.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/BasicString.h"

struct GraphicsCaps
{
    // The device's description of the requirements this GPU does not meet; empty on a
    // supported GPU. The device fills it when it reads its capabilities.
    basic_string unmetGPURequirements;
    // The driver's renderer name and version text, and the shader level (30 for OpenGL ES 2,
    // 35 for OpenGL ES 3); empty and 0 until a device has read them.
    basic_string rendererString;
    basic_string versionString;
    int32_t shaderCapsLevel = 0;
    // Render targets that live only in tile memory (Metal devices that support them).
    bool hasMemorylessRenderTargets = false;
    // The graphics tier the settings use (0 to 2, the highest by default).
    int32_t activeTier = 2;
    // Clip-space depth runs from -1 to 1 (OpenGL ES) rather than 0 to 1, and whether the depth
    // buffer is reversed (1 near, 0 far).
    bool usesMinusOneToOneClipDepth = true;
    bool usesReverseZ = false;
    int32_t maxRenderTextureSize = 4096;
    // The device queues asynchronous commands (the command queue exists only then).
    bool hasAsyncCommands = false;
    // The device's default colour and HDR formats.
    GraphicsFormat defaultGraphicsFormat = 8;     // RGBA8_UNorm
    GraphicsFormat defaultHDRGraphicsFormat = 48; // RGBA16_SFloat

    // The text of the unmet GPU requirements, empty when the GPU is supported.
    basic_string CheckGPUSupported() const { return unmetGPURequirements; }
    // The last step of a new device's capabilities: the caps-initialised callbacks.
    void PostInitialize();
    // Frees the owned data and returns to the defaults (the device's destruction).
    void Shutdown();
};

// The process-wide capabilities of the main-thread device.
GraphicsCaps& GetGraphicsCaps();
