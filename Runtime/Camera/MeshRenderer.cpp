#include "Runtime/Camera/MeshRenderer.h"
#include <algorithm>
#include <limits>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Camera/BatchedMeshDrawing.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

IMPLEMENT_REGISTER_CLASS(MeshRenderer, 23, .initialize = &MeshRenderer::InitializeClass, .cleanup = &MeshRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
int32_t s_MeshRendererSceneCount = 0;
RendererUpdateJobHeader s_MeshUpdateHeader;

RendererUpdateJobHeader* BeginMeshUpdate(RendererScene*, bool)
{
    return &s_MeshUpdateHeader;
}

RendererUpdateJobHeader* BeginSingleMeshUpdate(RendererScene*, Renderer&, bool)
{
    return &s_MeshUpdateHeader;
}

void EndMeshUpdate(RendererUpdateJobHeader*, bool) {}

void MeshRendererHearsMeshModified(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB();
}

void MeshRendererHearsMeshDeleted(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

bool MeshHasPendingChange(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0;
}

bool IsMeshEntry(const SceneNode& node)
{
    return node.renderer != nullptr && node.renderer->GetRendererType() == kRendererMesh;
}

// A draw of one node alone binds every channel its mesh has: the draw callback is not told the
// pass's channels.
void MeshNodeDrawSingle(const RenderNode& node, int32_t materialIndex)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.rendererKindData);
    if (data == nullptr || data->GetSharedMeshData() == nullptr)
        return;
    MeshRenderNodeDraw(&node, 0, data->GetSharedMeshData()->m_VertexData.GetChannelMask(), materialIndex);
}

void MeshBuildNodesMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void*)
{
    if (!IsMeshEntry(node) || (node.flags & SceneNode::kRemovalPendingBit) != 0)
        return;
    const int32_t made = static_cast<MeshRenderer*>(node.renderer)->AddAsRenderNode(queue, state);
    if (made < 0)
        return;
    queue.GetNodes()[size_t(made)].lodMask = node.lodMask;
    state.nextIndex = uint32_t(made) + 1;
}

void MeshBuildNodesJob(RenderNodeJobState& state, void*)
{
    while (state.position < state.end)
    {
        const SceneNode& node = state.CurrentNode();
        if (!IsMeshEntry(node))
            break;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(node.renderer);
        if ((node.flags & SceneNode::kRemovalPendingBit) != 0 || renderer.GetCachedMesh() == nullptr)
        {
            ++state.position;
            continue;
        }
        // An upload, or a material to load, is the main thread's.
        if (MeshHasPendingChange(renderer.GetCachedMesh()) || MeshHasPendingChange(renderer.GetCachedAdditionalVertexStreams()) || !renderer.AreMaterialsReady())
        {
            state.DeferCurrent();
            continue;
        }
        RenderNodeFillState fill = state.NextFillState();
        const int32_t made = renderer.AddAsRenderNode(*state.queue, fill);
        if (made >= 0)
        {
            state.queue->GetNodes()[size_t(made)].lodMask = node.lodMask;
            ++state.producedCount;
        }
        ++state.position;
    }
}
} // namespace

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererMesh), m_Mesh(0), m_AdditionalVertexStreams(0), m_MeshNode(this), m_AdditionalStreamsNode(this)
{
    m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMesh, &MeshRendererHearsMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshBounds, &MeshRendererHearsMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshDelete, &MeshRendererHearsMeshDeleted, nullptr);
    RegisterRendererTypeCallbacks(kRendererMesh, &MeshBuildNodesMainThread, &MeshBuildNodesJob, nullptr, nullptr);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        if (!updates->GetEntry(kRendererMesh).registered)
            updates->RegisterDispatchUpdate(kRendererMesh, 0, &MeshRenderer::UpdateTransformInfos, &BeginMeshUpdate, &BeginSingleMeshUpdate, &EndMeshUpdate);
}

void MeshRenderer::CleanupClass()
{
    RegisterRendererTypeCallbacks(kRendererMesh, nullptr, nullptr, nullptr, nullptr);
    s_MeshRendererSceneCount = 0;
}

int32_t MeshRenderer::GetSceneCount()
{
    return s_MeshRendererSceneCount;
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshNode.Unlink();
    m_AdditionalStreamsNode.Unlink();
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreams = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void MeshRenderer::PostLoad(int32_t mode)
{
    Renderer::PostLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::OnAddedToScene()
{
    Renderer::OnAddedToScene();
    ++s_MeshRendererSceneCount;
}

void MeshRenderer::OnRemovedFromScene()
{
    Renderer::OnRemovedFromScene();
    --s_MeshRendererSceneCount;
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_RendererData.staticBatchSubMeshCount != 0 && m_CachedMesh != nullptr ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = PPtr<Mesh>(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshInstanceID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveReference<Mesh>(m_Mesh.GetInstanceID());
    if (mesh != m_CachedMesh)
    {
        if (m_CachedMesh != nullptr)
            EnsureTransformInfoUpdated();
        m_CachedMesh = mesh;
        m_MeshNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshNode);
    }
    Mesh* additional = ResolveReference<Mesh>(m_AdditionalVertexStreams.GetInstanceID());
    if (additional != m_CachedAdditionalStreams)
    {
        m_CachedAdditionalStreams = additional;
        m_AdditionalStreamsNode.Unlink();
        if (additional != nullptr)
            additional->AddUser(m_AdditionalStreamsNode);
    }
    UpdateLocalAABB();
}

void MeshRenderer::OnMeshDeleted()
{
    m_MeshNode.Unlink();
    m_AdditionalStreamsNode.Unlink();
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreams = nullptr;
    UpdateLocalAABB();
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_CachedMesh != nullptr)
    {
        // A static batch range reaching past the mesh's submeshes is cut to them.
        const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
        const uint32_t first = std::min<uint32_t>(m_RendererData.staticBatchFirstSubMesh, subMeshes);
        const uint32_t count = std::min<uint32_t>(m_RendererData.staticBatchSubMeshCount, subMeshes - first);
        if (m_RendererData.staticBatchSubMeshCount == 0)
            bounds = m_CachedMesh->GetLocalAABB();
        else if (count == 1)
            bounds = m_CachedMesh->GetSubMesh(first).localAABB;
        else if (count > 1)
        {
            const float inf = std::numeric_limits<float>::infinity();
            Vector3f lo(inf, inf, inf);
            Vector3f hi(-inf, -inf, -inf);
            for (uint32_t i = first; i < first + count; ++i)
            {
                const AABB& box = m_CachedMesh->GetSubMesh(i).localAABB;
                lo = Vector3f(std::min(lo.x, box.m_Center.x - box.m_Extent.x), std::min(lo.y, box.m_Center.y - box.m_Extent.y), std::min(lo.z, box.m_Center.z - box.m_Extent.z));
                hi = Vector3f(std::max(hi.x, box.m_Center.x + box.m_Extent.x), std::max(hi.y, box.m_Center.y + box.m_Extent.y), std::max(hi.z, box.m_Center.z + box.m_Extent.z));
            }
            bounds = AABB(Vector3f((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f), Vector3f((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f));
        }
    }
    m_RendererData.localAABB = bounds;
    EnsureTransformInfoUpdated();
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    if (m_CachedMesh == nullptr || state.buffer == nullptr)
        return -1;
    if (!state.withoutLoading)
    {
        if (MeshHasPendingChange(m_CachedMesh))
            m_CachedMesh->CreateMesh();
        if (MeshHasPendingChange(m_CachedAdditionalStreams))
            m_CachedAdditionalStreams->CreateMesh();
    }
    const int32_t index = Renderer::AddAsRenderNode(queue, state);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNodes()[size_t(index)];
    void* storage = state.buffer->Allocate(sizeof(MeshRenderingData));
    if (storage == nullptr)
        return -1;
    node.rendererKindValue = int32_t(m_CachedMesh->GetMeshID());
    node.rendererKindData = new (storage) MeshRenderingData(m_CachedMesh, m_CachedAdditionalStreams);
    node.drawCallback = &MeshNodeDrawSingle;
    node.runCallback = &DrawMeshNodesBatched;
    node.runFlags = 1u | (m_RendererData.staticBatchSubMeshCount == 0 ? 2u : 0u);
    node.instancedPrepareCallback = &PrepareMeshInstancedGeometry;
    node.cleanupCallback = &MeshRenderNodeCleanup;
    return index;
}

void MeshRenderer::UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        MeshRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        renderer->WriteTransformInfo(*job, access, ~0u, job->scene != nullptr ? job->scene->GetBoundsData() : nullptr);
    }
}
