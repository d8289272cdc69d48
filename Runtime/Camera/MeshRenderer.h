// The renderer that draws the mesh its game object's mesh filter names, optionally with a second
// mesh whose vertex streams follow the first's. Its local bounds follow the mesh (the union of
// its submeshes in a static batch), it hears the mesh's change and deletion messages, and it
// becomes one render node per visible frame that draws through a MeshRenderingData snapshot.
//
// Main thread, except the transform updates and the job form of the node fill.
#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Renderer/Renderer.h"

struct RendererUpdateJobHeader;
struct TransformAccess;

class MeshRenderer : public Renderer
{
    REGISTER_CLASS(MeshRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    // The mesh message handlers, the batched node fills of renderer type 1 and its transform
    // updates.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;
    // The cached mesh's instance ID while statically batched, else 0.
    int32_t GetStaticBatchMeshID() const override;

    // Stores the reference and resolves it (the mesh filter, text meshes).
    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    void SetAdditionalVertexStreams(int32_t meshInstanceID);
    int32_t GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetTextureStreamingMesh() const override { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalStreams; }

    // Resolves both references; a change relinks the user nodes (and refreshes the scene entry
    // for the main mesh), then the local bounds.
    void UpdateCachedMesh();
    // From the cached mesh (its submeshes under a static batch); empty without one.
    void UpdateLocalAABB();
    // Both cached meshes forgotten (one of them is being destroyed), then the bounds.
    void OnMeshDeleted();

    // Mesh renderers in the scene now.
    static int32_t GetSceneCount();

    static void UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t*, uint32_t count);

private:
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalStreams = nullptr;
    MeshUserNode m_MeshNode;
    MeshUserNode m_AdditionalStreamsNode;
};

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", MetaHiddenField);
}
