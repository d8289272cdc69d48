#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Camera.h"

void RunForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList&, CullResults&, bool, bool, bool mainOpaquePass, uint32_t)
{
    // The passes, lights and draw jobs of the forward path are not built yet: only the main
    // opaque pass's clear of the camera target is made.
    if (mainOpaquePass && context.camera != nullptr)
        context.camera->ClearBackground(false);
}
