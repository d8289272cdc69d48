#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_GraphicsCaps;
    return s_GraphicsCaps;
}

void GraphicsCaps::Shutdown()
{
    unmetGPURequirements = basic_string();
    hasMemorylessRenderTargets = false;
}
