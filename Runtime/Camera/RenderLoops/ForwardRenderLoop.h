// The forward render loop: draws a list of records pass by pass, lit per object, for the opaque
// and the transparent objects of a camera (and a deferred camera's leftovers).
#pragma once
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

// The entry the dispatch calls: (opaque list, 1, 0, 1, 0), (transparent list, 0, 0, 0, 0), and
// (leftovers, 1, 1, 0, 128) for a deferred camera.
void RunForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, CullResults& cullResults, bool opaque,
    bool disableDynamicBatching, bool mainOpaquePass, uint32_t flags);
