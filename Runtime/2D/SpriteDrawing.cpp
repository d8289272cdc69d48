#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRenderData.h"

void SpriteNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNodes()[nodeIndex];
    SpriteNodeData* data = static_cast<SpriteNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    if (data->mesh != nullptr)
        data->mesh->Release();
    if (data->buffers != nullptr)
        data->buffers->Release();
    data->mesh = nullptr;
    data->buffers = nullptr;
    node.rendererKindData = nullptr;
}
