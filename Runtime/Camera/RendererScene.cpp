#include "Runtime/Camera/RendererScene.h"

RendererScene& GetRendererScene()
{
    static RendererScene s_RendererScene;
    return s_RendererScene;
}

// No renderer or camera exists in this build: the steps find nothing to do.
void RendererScene::NotifyInvisible() {}
void RendererScene::ClearIntermediateRenderers() {}
void UpdateAllRenderers() {}
void ReleaseRendererDeviceResources() {}
void PerCameraIntermediateRenderers::ClearAll() {}
