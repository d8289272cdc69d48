// Drawing canvas batches directly (overlay canvases) from their geometry buffers. Main thread;
// the canvas's batch jobs are waited for first.
#pragma once
#include <cstdint>
#include "Runtime/UI/UIStructs.h"

class Camera;
class GfxDevice;
class VertexDeclaration;

namespace UI
{
// The declaration of the canvas vertex (position, [normal], [tangent], colour, uv0, [uv1-3]).
VertexDeclaration* GetCanvasVertexDeclaration(GfxDevice& device, int32_t channelFlags);
// The device's screen parameters: (w, h, 1 + 1 / w, 1 + 1 / h).
void SetCanvasScreenParams(GfxDevice& device, float width, float height);
// The draw calls with their property sheets from the buffers (uploaded first), under whatever pass
// is set.
void DrawCanvasDrawCalls(GfxDevice& device, CanvasGeometryBuffers* buffers, int32_t channelFlags, uint32_t stride, const CanvasDrawCall* calls,
    uint32_t count);
// The output's draw calls first .. first + count - 1.
void DrawCanvasDrawCalls(GfxDevice& device, const CanvasBatchOutput& output, uint32_t first, uint32_t count);
// Every pass of the batch's material over its draw calls; "KESTU_UI_CLIP_RECT" follows whether a
// draw call clips while it draws and is restored after.
void DrawCanvasBatch(GfxDevice& device, const CanvasBatchOutput& output, const CanvasBatch& batch);
// The player core's hook after the cameras of a display.
void CanvasRenderOverlaysStep(int32_t display);
// The hook before a stand-alone camera render culls: the camera's world and camera canvases.
void CanvasAddCameraBatchesStep(Camera* camera);
} // namespace UI
