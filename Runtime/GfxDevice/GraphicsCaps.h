// What the graphics device can do, filled when the device is made, with the check of the GPU
// requirements the player was built with.
#pragma once
#include <cstdint>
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

    // The text of the unmet GPU requirements, empty when the GPU is supported.
    basic_string CheckGPUSupported() const { return unmetGPURequirements; }
    // Frees the owned data (the device's destruction).
    void Shutdown();
};

// The process-wide capabilities of the main-thread device.
GraphicsCaps& GetGraphicsCaps();
