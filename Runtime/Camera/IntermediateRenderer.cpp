#include "Runtime/Camera/IntermediateRenderer.h"
#include <cmath>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr uint32_t kMeshRendererBlockSize = 320;
constexpr uint32_t kMeshRendererChunkSize = 16 * 1024;
constexpr float kTransformTypeTolerance = 1e-5f;
// Shadow casting, receiving, motion vectors and the visible bit.
constexpr uint32_t kFlagBits6To12 = 0x7Fu << 6;

LazyStaticObject s_MeshRendererPool(MemLabelIdentifier::PoolAlloc);

InitCleanupCallback s_MeshRendererPoolNode(
    [](void*) {
        s_MeshRendererPool.Create(
            sizeof(PoolAllocator),
            [](void* memory, MemLabelId) -> void* {
                return new (memory) PoolAllocator(MemLabelIdentifier::PoolAlloc, false, "MeshIntermediateRenderer", kMeshRendererBlockSize,
                    kMeshRendererChunkSize, 16);
            },
            alignof(PoolAllocator));
    },
    [](void*) {
        if (s_MeshRendererPool.Get() != nullptr)
            s_MeshRendererPool.Destroy<PoolAllocator>();
    });

bool IsFiniteBox(const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z);
}
} // namespace

PoolAllocator* GetMeshIntermediateRendererPool()
{
    return s_MeshRendererPool.Get<PoolAllocator>();
}

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Material(0), m_Layer(0)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    SetPropertyBlock(nullptr);
}

void* IntermediateRenderer::operator new(size_t size)
{
    return KESTU_MALLOC(MemLabelIdentifier::Renderer, size);
}

void IntermediateRenderer::operator delete(void* memory)
{
    KESTU_FREE(MemLabelIdentifier::Renderer, memory);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int32_t layer,
    uint32_t castShadows, bool receiveShadows)
{
    m_Material = materialID;
    m_Layer = uint32_t(layer) > 31 ? 0 : layer;

    uint32_t& flags = m_RendererData.flags;
    flags &= ~kFlagBits6To12;
    flags |= ((castShadows & 0x3u) << BaseRendererData::kCastShadowsShift) | (receiveShadows ? BaseRendererData::kReceiveShadowsBit : 0) |
        BaseRendererData::kVisibleBit;

    m_RendererData.worldMatrix = worldMatrix;
    m_RendererData.transformType = worldMatrix.HasUniformScale(kTransformTypeTolerance);

    if (IsFiniteBox(localBounds))
    {
        m_RendererData.localAABB = localBounds;
        TransformAABB(localBounds, worldMatrix, m_RendererData.worldAABB);
    }
    else
    {
        m_RendererData.localAABB = AABB(Vector3f::Zero, Vector3f::Zero);
        m_RendererData.worldAABB = AABB(Vector3f::Zero, Vector3f::Zero);
    }
}

void IntermediateRenderer::SetPropertyBlock(ShaderPropertySheet* block)
{
    if (block != nullptr)
        block->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = block;
}

int32_t IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    RenderNode* node = RenderNode::FillFromRenderer(*this, m_CustomProperties, 0, queue, state);
    if (node == nullptr)
        return -1;
    RenderNode::ClearProbeData(*node);
    return int32_t(state.nextIndex);
}
