#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_GraphicsCaps;
    return s_GraphicsCaps;
}

void GraphicsCaps::Shutdown()
{
    unmetGPURequirements = basic_string();
    rendererString = basic_string();
    versionString = basic_string();
    shaderCapsLevel = 0;
    hasMemorylessRenderTargets = false;
}
