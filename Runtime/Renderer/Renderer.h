// The base of the components that draw (sprite, trail, mesh and particle renderers): a component
// with a BaseRenderer part, through which culling and the render loops see it. It owns its
// material slots, its sorting layer and order (folded into one 32-bit sort key), its lighting and
// shadow flags, static-batching data, probe references and optional shader property blocks.
//
// While it is enabled, allowed by its owner (visible in scene) and its game object is active, it
// has a node in the renderer scene (its scene index names the node, -1 while it has none); the
// scene tells it when it becomes visible or invisible, and it passes that on as object events and
// script messages. A renderer starts invisible: culling reports it seen.
//
// Main thread. Property blocks are shared with the render thread: their counts change atomically.
#pragma once
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"

class GameObject;
class LinearPageBuffer;
class Material;
class Mesh;
struct LODGroup;
struct RenderNode;
struct RendererUpdateJobHeader;
struct TransformAccess;
class ShaderPropertySheet;
class Transform;

// Materials are referenced by their class name: the class has no record of its own here.
template<>
inline PPtrTypeString MakePPtrTypeString<Material>()
{
    return PPtrTypeString("Material");
}

class Renderer : public Kestu::Component, public BaseRenderer
{
    REGISTER_CLASS(Renderer, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    // The object events a renderer raises; its destruction raises kWillDestroyEvent (2).
    enum RendererEvent : int32_t
    {
        kBecameVisibleEvent = 0,
        kBecameInvisibleEvent = 1,
    };

    static constexpr const char* kInvalidLayerIDMessage =
        "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";
    static constexpr const char* kIdentityTransformName = "InternalIdentityTransform";
    static constexpr uint32_t kIdentityTransformHideFlags = 125;
    static constexpr const char* kParentHierarchySystemName = "Renderer::kSystemParentHierarchy";
    static constexpr uint32_t kNoSortingGroup = 0xFFFFF;

    // Meta flags of the stored fields.
    static constexpr uint32_t kEnabledMetaFlags = 1;
    static constexpr uint32_t kShadowReceiveMetaFlags = 256;
    static constexpr uint32_t kLightmapMetaFlags = 0x800001;
    static constexpr uint32_t kStaticBatchMetaFlags = 1;
    static constexpr uint32_t kSortingMetaFlags = 1;

    // type: the subclass's renderer type. The defaults: flags 0x4A540 over the type (shadow
    // casting 1, shadows received, motion vectors 1, reflection probes 1, light probes 1, dynamic
    // occludee), not visible, sort key 0x80008000.
    Renderer(MemLabelId label, ObjectCreationMode mode, RendererType type = kRendererUnknown);
    // Releases the property blocks; the arrays, the BaseRenderer part and the component go after.
    ~Renderer() override;

    // Class callbacks: the "OnLayersChanged" handler, the scene-move callback and the parent
    // hierarchy system; the identity transform; their removal.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // The renderer fields every subclass transfers first, after the component's.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Loading, creation and activation pass here: an enabled renderer of an active game object
    // enters the scene, its sort key and node flags refreshed, its per-material blocks trimmed.
    void PostLoad(int32_t mode) override;
    // The component check, then the static batch sub-mesh count at most the material count.
    void CheckConsistency() override;
    // One material slot.
    void SmartReset() override;
    // Leaves the scene, or withdraws an addition the scene still holds queued.
    void Deactivate(int32_t operation) override;
    void SupportedMessagesDidChange(uint32_t supportedMessages) override;
    bool SupportsEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // The scene's reports: each sets or clears the visible flag, raises its event and sends
    // "OnBecameVisible" or "OnBecameInvisible" to the game object.
    virtual void BecameVisible();
    virtual void BecameInvisible();
    // After entering and before leaving the scene's bookkeeping; for subclasses.
    virtual void OnAddedToScene();
    virtual void OnRemovedFromScene();

    // The BaseRenderer operations a component fills.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;
    // The game object's layer.
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    // The material's instance ID; 0 outside the slots.
    int32_t GetMaterialID(int32_t index) const override;

    // The owner allows drawing (a stopped particle system does not); re-evaluates membership.
    virtual void SetVisibleInScene(bool visible);
    bool GetVisibleInScene() const { return m_VisibleInScene; }
    // Stores a material instance ID in a slot below the material count.
    virtual void SetMaterial(int32_t materialID, int32_t index);
    // The sort key from the sorting layer value and order; a renderer in a sorting group marks
    // the group's order for recomputing.
    virtual void UpdateSortKey();

    // Materials and property blocks.
    // New slots hold no material; the per-material blocks and the static batch count follow.
    // Nothing when the count is unchanged.
    void SetMaterialCount(int32_t count);
    // The per-material block list is kept empty or exactly as long as the material slots.
    void ResizePerMaterialProperties();
    // The renderer-wide shader property overrides, made empty on first use; copied first while
    // another holder (a render node) shares them.
    ShaderPropertySheet* GetOrCreateCustomProperties();
    // Null until made.
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    size_t GetPerMaterialPropertyCount() const { return m_PerMaterialProperties.size(); }
    // Drops the renderer's reference on the renderer-wide block (animation that wrote into it
    // stopped).
    void ReleaseCustomProperties();
    // Drops the renderer's reference on every block, the renderer-wide one included.
    void ReleasePropertyBlocks();

    // Sorting.
    // Values wider than 16 bits arrive truncated (40000 becomes -25536).
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    // 0 (the default layer) or an existing layer's unique ID moves the renderer to that layer's
    // value; any other ID is refused with kInvalidLayerIDMessage. The stored ID is left.
    void SetSortingLayerID(int32_t uniqueID);
    // The unique ID the current sorting-layer list gives for the renderer's layer value; 0 when
    // the value lies outside the list.
    int32_t GetSortingLayerID() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }

    // Placement and bounds.
    // The game object's transform; for a statically batched renderer its batch root, or the
    // identity transform when the root does not resolve.
    Transform* GetRenderTransform() const;
    Matrix4x4f GetRenderTransformMatrix() const;
    // Marks the renderer for the next update of its type (in the scene only).
    void EnsureTransformInfoUpdated();
    void ClearStaticBatchInfo();
    // Brings the transform info up to date now.
    void UpdateTransformInfo();
    // What a renderer type's transform update writes for the renderer whose transform the job
    // handed over: the previous matrix once per frame, the world matrix, the transform type's
    // bits of typeMask, the world bounds (also at the renderer's scene handle in sceneBounds, the
    // scene's bounds array, when it is given and the renderer is in the scene). On the update's
    // job thread.
    void WriteTransformInfo(const RendererUpdateJobHeader& job, const TransformAccess& access, uint32_t typeMask, AABB* sceneBounds);
    const BaseRendererData& GetTransformInfo();
    AABB GetWorldAABB();
    AABB GetLocalAABB();
    // The tetrahedron the light-probe walk ended in last time (-1 before any).
    int32_t GetLastLightProbeTetrahedron() const { return m_LastLightProbeTetrahedron; }
    // The frame of the last transform update; -1 after entering the scene. Written by the type's
    // update callbacks to move the world matrix into the previous one once per frame.
    int32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    void SetLastUpdateFrame(int32_t frame) { m_LastUpdateFrame = frame; }

    // Scene membership.
    // -1 while the renderer has no node in the scene.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    // Adds or removes the renderer so that its node exists exactly while it is enabled, visible
    // in scene and its game object is active.
    void UpdateSceneMembership();
    // Membership, then the sort key, then the node's copies of the renderer's flags.
    void RefreshSceneState();
    // One group of node fields each; nothing outside the scene.
    void UpdateSceneNodeSceneHandle();
    void UpdateSceneNodeLayer();
    void UpdateSceneNodeLODData();

    // The level-of-detail group whose levels list the renderer (null: not LOD-controlled); set
    // by the group's registration, which keeps the group alive meanwhile. The node's LOD data
    // follows.
    void SetLODGroup(LODGroup* group);
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    // Leaves its LOD group's levels.
    void CleanupBeforeDestroy() override;

    bool IsVisible() const { return (m_RendererData.flags & BaseRendererData::kVisibleBit) != 0; }

    // Attaches one block per material to the node: the material's own, else the renderer-wide one.
    void SetRenderNodePerMaterialProperties(LinearPageBuffer& buffer, RenderNode& node) const;

    // The identity transform statically batched renderers without a root are placed with; null
    // before the class's post-initialisation.
    static Transform* GetIdentityTransform();
    // The game objects whose transforms the parent hierarchy system watches, with the number of
    // their renderers in the scene.
    static size_t GetWatchedGameObjectCount();
    static int32_t GetParentHierarchySystem();

    // Texture streaming.
    // The streaming manager's record of the renderer; -1 while it has none.
    int32_t GetTextureStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetTextureStreamingIndex(int32_t index) { m_TextureStreamingIndex = index; }
    // The mesh whose UV distribution metric places the renderer's textures: the mesh filter's
    // mesh of a mesh renderer; null for the kinds that do not take part.
    virtual Mesh* GetTextureStreamingMesh() const { return nullptr; }
    // The streaming follows renderers entering and leaving the scene; it lives a layer above.
    struct TextureStreamingHooks
    {
        void (*add)(Renderer& renderer);
        void (*remove)(Renderer& renderer);
    };
    // Null removes them.
    static void SetTextureStreamingHooks(const TextureStreamingHooks* hooks);

protected:
    // Entry i overrides the renderer-wide block for material i; null entries fall back to it.
    // Each entry holds one reference.
    dynamic_array<ShaderPropertySheet*> m_PerMaterialProperties;
    dynamic_array<PPtr<Material>> m_Materials;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    // The sorting layer's unique ID as stored in files.
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    // The sorting layer's position relative to the default layer: this, not the ID, sorts.
    int16_t m_SortingLayer;

private:
    friend class RendererScene;
    // The scene moved the renderer's node.
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    void AddToScene();
    void RemoveFromScene();
    // The node's bits that follow the renderer: shadow casting, dynamic occludee and whether the
    // game object handles "OnWillRenderObject".
    void WriteSceneNodeFlags();

    template<class TransferFunction>
    void TransferFlagByte(TransferFunction& transfer, const char* name, uint32_t shift, uint32_t width, uint32_t metaFlags);

    int32_t m_SceneHandle;
    LODGroup* m_LODGroup = nullptr;
    int32_t m_TextureStreamingIndex;
    bool m_Enabled;
    bool m_VisibleInScene;
    int32_t m_LastUpdateFrame;
    // Where the last light-probe walk ended: the next one starts there.
    int32_t m_LastLightProbeTetrahedron;
};

// The stored static-batch record over the two fields of the BaseRenderer part.
struct RendererStaticBatchInfo
{
    uint16_t& firstSubMesh;
    uint16_t& subMeshCount;
    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

// Each flag field is stored as a whole byte; reading masks it into its bits of the flag word and
// leaves the rest. A field missing from a stored tree keeps the current bits.
template<class TransferFunction>
void Renderer::TransferFlagByte(TransferFunction& transfer, const char* name, uint32_t shift, uint32_t width, uint32_t metaFlags)
{
    const uint32_t mask = (1u << width) - 1;
    uint8_t value = uint8_t((m_RendererData.flags >> shift) & mask);
    transfer.Transfer(value, name, metaFlags);
    if (transfer.IsReading())
        m_RendererData.flags = (m_RendererData.flags & ~(mask << shift)) | ((uint32_t(value) & mask) << shift);
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    BaseRendererData& data = m_RendererData;
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    TransferFlagByte(transfer, "m_CastShadows", BaseRendererData::kCastShadowsShift, 2, 0);
    TransferFlagByte(transfer, "m_ReceiveShadows", 8, 1, kShadowReceiveMetaFlags);
    TransferFlagByte(transfer, "m_DynamicOccludee", 18, 1, kShadowReceiveMetaFlags);
    TransferFlagByte(transfer, "m_MotionVectors", BaseRendererData::kMotionVectorsShift, 2, 0);
    TransferFlagByte(transfer, "m_LightProbeUsage", BaseRendererData::kLightProbeUsageShift, 3, 0);
    TransferFlagByte(transfer, "m_ReflectionProbeUsage", BaseRendererData::kReflectionProbeUsageShift, 2, 0);
    transfer.Align();
    transfer.Transfer(data.renderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(data.rendererPriority, "m_RendererPriority");
    transfer.Transfer(data.lightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    transfer.Transfer(data.dynamicLightmapIndex, "m_LightmapIndexDynamic", kLightmapMetaFlags);
    transfer.Transfer(data.lightmapST, "m_LightmapTilingOffset", kLightmapMetaFlags);
    transfer.Transfer(data.dynamicLightmapST, "m_LightmapTilingOffsetDynamic", kLightmapMetaFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    RendererStaticBatchInfo staticBatch{data.staticBatchFirstSubMesh, data.staticBatchSubMeshCount};
    transfer.Transfer(staticBatch, "m_StaticBatchInfo", kStaticBatchMetaFlags);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kStaticBatchMetaFlags);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kLightmapMetaFlags);
    // The layer value precedes the order in files, the reverse of memory.
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kSortingMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kSortingMetaFlags);
    transfer.Align();
}
