// The per-frame renderer of one batch of a camera or world canvas: culled, sorted and drawn by a
// camera like any renderer; its render node draws the batch's draw calls from the canvas's
// geometry buffers. Made by the canvas manager for one frame and one camera (or the scene); the
// renderer lists destroy it. The canvas lets its renderers go first when it is cleaned up: they
// stay valid with nothing to draw.
//
// Main thread; the node's draw and clean-up touch only the node's own copy (counted sheets and
// buffers), so they may run on the render thread.
#pragma once
#include <cstdint>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/UI/UIStructs.h"

class Camera;
class PoolAllocator;

namespace UI
{
class Canvas;

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    // The renderer of one batch for the camera's own list (the scene's list without a camera),
    // which owns it (a locked list destroys it at once); null when the canvas's accumulated
    // bounds are empty.
    static CanvasBatchIntermediateRenderer* Create(Canvas& canvas, const CanvasBatch& batch, Camera* camera, uint16_t sequence);
    ~CanvasBatchIntermediateRenderer() override;
    // Blocks of the pool "CanvasBatchIntermediateRenderer" (made at start-up, order -1).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory);

    // No node without draw calls or a resolvable material; "KESTU_UI_CLIP_RECT" follows the clip
    // flag while the node is made.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;
    // Drops the draw calls and the buffers; the canvas calls it when it goes first.
    void ReleaseCanvasData();
    // The canvas went: nothing left to draw and no canvas to tell.
    void DetachFromCanvas()
    {
        ReleaseCanvasData();
        m_Canvas = nullptr;
    }

    uint16_t GetSequence() const { return m_Sequence; }
    size_t GetDrawCallCount() const { return m_DrawCalls.size(); }
    Canvas* GetCanvas() const { return m_Canvas; }

private:
    CanvasBatchIntermediateRenderer();

    Canvas* m_Canvas;
    CanvasGeometryBuffers* m_Buffers; // counted
    int32_t m_ChannelFlags;
    uint32_t m_Stride;
    uint16_t m_Sequence;
    bool m_Clips;
    dynamic_array<CanvasDrawCall> m_DrawCalls; // sheets counted
};

// The renderers' pool; null before the start-up callbacks and after their clean-up.
PoolAllocator* GetCanvasBatchIntermediateRendererPool();

// The sort key of a canvas's renderers: ((layer value << 16) ^ 0x80000000) | (order + 32768).
uint32_t GetCanvasSortKey(int32_t sortingLayerValue, int16_t sortingOrder);
} // namespace UI
