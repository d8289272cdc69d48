#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr const char* kBatchClipKeyword = "KESTU_UI_CLIP_RECT";
// Only bit 63: the default scene.
constexpr uint64_t kDefaultSceneMask = uint64_t(1) << 63;

constexpr uint32_t kRendererChunkBytes = 16 * 1024;

// One block per renderer; the renderers live for a frame and go back at the renderer lists' clear.
LazyStaticObject s_RendererPool(MemLabelIdentifier::PoolAlloc);

InitCleanupCallback s_RendererPoolNode(
    [](void*) {
        s_RendererPool.Create(
            sizeof(PoolAllocator),
            [](void* memory, MemLabelId) -> void* {
                return new (memory) PoolAllocator(MemLabelIdentifier::PoolAlloc, false, "CanvasBatchIntermediateRenderer",
                    uint32_t(sizeof(UI::CanvasBatchIntermediateRenderer)), kRendererChunkBytes, 16);
            },
            alignof(PoolAllocator));
    },
    [](void*) {
        if (s_RendererPool.Get() != nullptr)
            s_RendererPool.Destroy<PoolAllocator>();
    },
    -1);

// The node's copy of what the batch draws, from the frame's linear allocator.
struct CanvasBatchNodeData
{
    UI::CanvasGeometryBuffers* buffers; // counted
    int32_t channelFlags;
    uint32_t stride;
    uint32_t drawCallCount;
    UI::CanvasDrawCall* drawCalls; // sheets counted
};

void CanvasBatchNodeDraw(const RenderNode& node, int32_t)
{
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(node.rendererKindData);
    if (GfxDevice* device = data != nullptr ? GetGfxDevice() : nullptr)
        UI::DrawCanvasDrawCalls(*device, data->buffers, data->channelFlags, data->stride, data->drawCalls, data->drawCallCount);
}

void CanvasBatchNodeCleanup(RenderNodeQueue& queue, uint32_t index)
{
    RenderNode& node = queue.GetNodes()[index];
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    for (uint32_t d = 0; d < data->drawCallCount; ++d)
        if (data->drawCalls[d].properties != nullptr)
            data->drawCalls[d].properties->Release();
    if (data->buffers != nullptr)
        data->buffers->Release();
    node.rendererKindData = nullptr;
}
} // namespace

PoolAllocator* UI::GetCanvasBatchIntermediateRendererPool()
{
    return s_RendererPool.Get<PoolAllocator>();
}

void* UI::CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept
{
    return GetCanvasBatchIntermediateRendererPool()->Allocate(size);
}

void UI::CanvasBatchIntermediateRenderer::operator delete(void* memory)
{
    if (PoolAllocator* pool = GetCanvasBatchIntermediateRendererPool())
        pool->Deallocate(memory);
}

uint32_t UI::GetCanvasSortKey(int32_t sortingLayerValue, int16_t sortingOrder)
{
    return ((uint32_t(sortingLayerValue) << 16) ^ 0x80000000u) | uint32_t(int32_t(sortingOrder) + 32768);
}

UI::CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : m_Canvas(nullptr), m_Buffers(nullptr), m_ChannelFlags(0), m_Stride(0), m_Sequence(0), m_Clips(false), m_DrawCalls(MemLabelIdentifier::Renderer)
{
}

UI::CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    ReleaseCanvasData();
    if (m_Canvas != nullptr)
        m_Canvas->ForgetBatchRenderer(*this);
}

void UI::CanvasBatchIntermediateRenderer::ReleaseCanvasData()
{
    for (CanvasDrawCall& call : m_DrawCalls)
        if (call.properties != nullptr)
            call.properties->Release();
    m_DrawCalls.clear();
    if (m_Buffers != nullptr)
        m_Buffers->Release();
    m_Buffers = nullptr;
}

UI::CanvasBatchIntermediateRenderer* UI::CanvasBatchIntermediateRenderer::Create(Canvas& canvas, const CanvasBatch& batch, Camera* camera,
    uint16_t sequence)
{
    const MinMaxAABB& bounds = canvas.GetAccumulatedBounds();
    if (IsEmptyCanvasBounds(bounds))
        return nullptr;
    if (GetCanvasBatchIntermediateRendererPool() == nullptr)
    {
        ErrorString("The canvas batch renderers' pool does not exist (before start-up or after clean-up)");
        return nullptr;
    }
    const CanvasBatchOutput& output = canvas.GetBatchOutput();
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->m_Canvas = &canvas;
    canvas.AddBatchRenderer(*renderer);
    renderer->m_Sequence = sequence;
    renderer->m_Buffers = output.buffers;
    if (output.buffers != nullptr)
        output.buffers->AddRef();
    renderer->m_ChannelFlags = output.channelFlags;
    renderer->m_Stride = output.stride;
    const Transform* root = canvas.GetRootCanvas().GetCanvasTransform();
    const Matrix4x4f world = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const AABB local((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    const GameObject* gameObject = canvas.GetGameObjectPtr();
    renderer->Initialize(world, local, batch.material, gameObject != nullptr ? gameObject->GetLayer() : 0, 0, false);
    BaseRendererData& data = renderer->GetRendererData();
    const Canvas& owner = canvas.GetSortingOwner();
    data.sortKey = GetCanvasSortKey(owner.GetSortingLayerValue(), int16_t(owner.GetSortingOrder()));
    data.sortingGroupWord = BaseRendererData::kDefaultSortingGroupWord;
    for (uint32_t d = batch.firstDrawCall; d < batch.firstDrawCall + batch.drawCallCount && d < output.drawCallCount; ++d)
    {
        CanvasDrawCall call = output.drawCalls[d];
        if (call.properties != nullptr)
        {
            call.properties->AddRef();
            static const FastPropertyName s_UseClipRect("_UseClipRect");
            const int index = call.properties->FindFloatProperty(s_UseClipRect);
            renderer->m_Clips = renderer->m_Clips || (index >= 0 && call.properties->GetFloat(index) != 0.0f);
        }
        renderer->m_DrawCalls.push_back(call);
    }
    if (camera != nullptr)
    {
        if (PerCameraIntermediateRendererMap* registry = GetPerCameraIntermediateRenderers())
            PerCameraIntermediateRenderers::GetOrCreate(*registry, camera->GetInstanceID()).Add(renderer, kDefaultSceneMask);
        else
        {
            delete renderer;
            return nullptr;
        }
    }
    else
        GetRendererScene().GetIntermediateRenderers().Add(renderer, kDefaultSceneMask);
    return renderer;
}

int32_t UI::CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    Material* material = m_DrawCalls.empty() || state.buffer == nullptr ? nullptr : static_cast<Material*>(PPtr<Material>(GetMaterialID(0)));
    if (material == nullptr)
        return -1;
    const bool keyword = material->IsKeywordEnabled(kBatchClipKeyword);
    if (m_Clips && !keyword)
        material->EnableKeyword(kBatchClipKeyword);
    else if (!m_Clips && keyword)
        material->DisableKeyword(kBatchClipKeyword);
    const int32_t result = IntermediateRenderer::AddAsRenderNode(queue, state);
    if (m_Clips != keyword)
        keyword ? material->EnableKeyword(kBatchClipKeyword) : material->DisableKeyword(kBatchClipKeyword);
    if (result < 0)
        return result;
    RenderNode& node = queue.GetNodes()[size_t(result)];
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(state.buffer->Allocate(sizeof(CanvasBatchNodeData)));
    UI::CanvasDrawCall* calls = static_cast<UI::CanvasDrawCall*>(state.buffer->Allocate(sizeof(UI::CanvasDrawCall) * m_DrawCalls.size()));
    if (data == nullptr || calls == nullptr)
        return result;
    data->buffers = m_Buffers;
    if (m_Buffers != nullptr)
        m_Buffers->AddRef();
    data->channelFlags = m_ChannelFlags;
    data->stride = m_Stride;
    data->drawCallCount = uint32_t(m_DrawCalls.size());
    data->drawCalls = calls;
    for (size_t d = 0; d < m_DrawCalls.size(); ++d)
    {
        calls[d] = m_DrawCalls[d];
        if (calls[d].properties != nullptr)
            calls[d].properties->AddRef();
    }
    node.batchOrder = m_Sequence;
    node.rendererKindData = data;
    node.drawCallback = &CanvasBatchNodeDraw;
    node.cleanupCallback = &CanvasBatchNodeCleanup;
    return result;
}
