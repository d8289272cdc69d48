#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

void RunForwardShaderRenderLoop(RenderLoopContext&, RenderObjectDataList&, CullResults&, bool, bool, bool, uint32_t)
{
    // The passes, lights and draw jobs of the forward path are not built yet: nothing is drawn.
}
