// The renderer scene: every renderer the frame may draw, the per-frame (intermediate) renderers
// and the visibility notifications. Renderers join it with the renderer classes; this build
// has none, so its frame steps run over an empty scene.
#pragma once

class RendererScene
{
public:
    // Sends the frame's became-invisible notifications.
    void NotifyInvisible();
    // Removes the per-frame renderers.
    void ClearIntermediateRenderers();
};

RendererScene& GetRendererScene();

// Updates every renderer's bounds and state in the scene.
void UpdateAllRenderers();
// Releases the renderer layer's cached device buffers.
void ReleaseRendererDeviceResources();

// The per-frame renderers every camera keeps.
namespace PerCameraIntermediateRenderers
{
// Empties every camera's per-frame renderers.
void ClearAll();
}
