#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_GraphicsCaps;
    return s_GraphicsCaps;
}

void GraphicsCaps::PostInitialize()
{
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Invoke();
}

void GraphicsCaps::Shutdown()
{
    *this = GraphicsCaps();
}
