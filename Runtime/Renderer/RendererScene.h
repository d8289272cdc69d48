// The renderer scene: every enabled renderer of every loaded scene, as dense parallel arrays of
// nodes, world bounds and visibility bytes that the culling passes read without touching the
// renderers; the frame's per-frame renderers; and the became-visible and became-invisible
// notifications culling results turn into.
//
// Main thread. While a culling or notification pass runs (the culling counter is raised), jobs
// and script callbacks may read the arrays: renderer components added or removed meanwhile are
// queued and applied by ApplyPendingChanges, and per-frame renderers are refused. Nothing but
// the operations below writes the arrays.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class GameObject;
class Renderer;

// One entry of the node array and of every per-frame list.
struct SceneNode
{
    static constexpr uint64_t kDefaultSceneMask = 0x8000000000000000ull;
    // Node flags.
    static constexpr uint32_t kLODGroupMask = 0x0FFFFFFF;
    static constexpr uint32_t kWillRenderObjectBit = 1u << 28;
    static constexpr uint32_t kRemovalPendingBit = 1u << 29;
    static constexpr uint32_t kCastShadowsShift = 30;
    static constexpr uint32_t kCastShadowsMask = 0x3u << kCastShadowsShift;

    // The culling mask of the loaded scene that holds the renderer's game object; culling keeps
    // the node only when it shares a bit with the camera's scene mask.
    uint64_t sceneMask = kDefaultSceneMask;
    // Null for a placeholder.
    BaseRenderer* renderer = nullptr;
    int32_t layer = 0;
    // Given by the occlusion data while static nodes are built, else -1.
    int32_t staticIndex = -1;
    uint16_t lodSetIndex = 0;
    // The LOD levels the renderer belongs to; 0: no LOD group.
    uint8_t lodMask = 0;
    uint8_t dynamicOccludee = 1;
    // Bits 0-27 LOD group index (0: none), 28 OnWillRenderObject handled, 29 removal pending,
    // 30-31 cast-shadows mode.
    uint32_t flags = 0;

    void SetCastShadows(uint32_t mode) { flags = (flags & ~kCastShadowsMask) | ((mode & 0x3u) << kCastShadowsShift); }
    uint32_t GetCastShadows() const { return (flags & kCastShadowsMask) >> kCastShadowsShift; }
};

// The unit of renderer culling: one node array with its bounds.
struct SceneNodeList
{
    const AABB* bounds;
    const SceneNode* nodes;
    uint64_t count;
};

// Indices into one SceneNodeList, ascending; storage of a fixed capacity.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};

// The per-frame renderers of one frame. The list owns its renderers: it destroys them when it is
// truncated, and destroys at once one it refuses.
class IntermediateRenderers
{
public:
    static constexpr const char* kAddAfterCullingMessage =
        "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
        "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for example.";

    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes the renderer (null is ignored). While the list is locked it is refused with the
    // error above and destroyed.
    void Add(BaseRenderer* renderer, uint64_t sceneMask);
    // Destroys the renderers from index on.
    void Truncate(size_t index);

    const dynamic_array<SceneNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    size_t GetCount() const { return m_Nodes.size(); }
    SceneNodeList GetNodeList() const { return SceneNodeList{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()}; }

    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    int32_t m_LockCount;
};

class RendererScene
{
public:
    static constexpr const char* kInvalidSceneHandleMessage = "Invalid SceneHandle";
    // Bits of a node's visibility byte.
    static constexpr uint8_t kVisibleThisFrame = 1;
    static constexpr uint8_t kVisibleLastFrame = 2;
    static constexpr uint8_t kBecameVisibleSent = 4;

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The new scene handle, or -1 while culling is in progress (the renderer is then queued and
    // keeps -1 until the pending changes are applied).
    int32_t AddRenderer(Renderer* renderer);
    // Appends a node (a placeholder without a renderer); its handle.
    int32_t AddNode(Renderer* renderer, int32_t layer);
    // The renderer that owned the node; null for a placeholder and for a bad handle ("Invalid
    // SceneHandle"). During culling the node stays, marked, until the pending changes are applied.
    Renderer* RemoveRenderer(int32_t handle);
    void CancelPendingAdd(Renderer* renderer);

    // Raises (true) or lowers both culling counters: this scene's and its per-frame list's lock.
    void SetCullingInProgress(bool inProgress);
    bool IsCullingInProgress() const { return m_CullingCounter != 0; }
    // Applies the queued adds and removals; nothing while a pass is still in progress.
    void ApplyPendingChanges();
    void PrepareForRendering();
    void RebuildStaticNodes();
    void ClearStaticNodes();

    // Once per camera after its culling: indices into the whole node array and indices relative
    // to the first dynamic node. Renderers newly visible this frame hear OnBecameVisible.
    void NotifyVisibility(const int32_t* indices, size_t count, const int32_t* dynamicIndices, size_t dynamicCount);
    // At the start of a frame: renderers seen in the frame before last but not in the last one
    // hear OnBecameInvisible; then the pending changes are applied.
    void NotifyInvisible();
    // "OnWillRenderObject" to the component of every renderer, in list order.
    void SendWillRenderObject(BaseRenderer* const* renderers, size_t count);
    void ClearIntermediateRenderers();

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    const dynamic_array<SceneNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    const dynamic_array<uint8_t>& GetVisibility() const { return m_Visibility; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    // 0 without occlusion data.
    size_t GetStaticNodeCount() const;
    size_t GetDynamicNodeCount() const { return m_Nodes.size() - GetStaticNodeCount(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    void* GetOcclusionData() const { return m_OcclusionData; }
    void* GetOcclusionVisibility() const { return m_OcclusionVisibility; }
    int32_t GetPendingAddCount() const { return int32_t(m_PendingAdds.size()); }
    int32_t GetPendingRemovalCount() const { return int32_t(m_PendingRemovals.size()); }

    // The renderer components write the fields of their own node.
    SceneNode& GetNodeForWriting(int32_t handle) { return m_Nodes[size_t(handle)]; }
    AABB& GetBoundsForWriting(int32_t handle) { return m_Bounds[size_t(handle)]; }
    // The first element of the bounds array (null while it is empty).
    AABB* GetBoundsData() { return m_Bounds.data(); }

private:
    struct PendingAdd
    {
        Renderer* renderer;
        uint8_t addBeforeRemovals;
    };

    void RemoveNodeNow(int32_t handle);
    bool HasPendingChanges() const { return !m_PendingAdds.empty() || !m_PendingRemovals.empty(); }

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<PendingAdd> m_PendingAdds;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    void* m_OcclusionVisibility;
    void* m_OcclusionData;
    int32_t m_CullingCounter;
    uint8_t m_OcclusionDataChanged;
};

// The one scene, from engine start-up to shutdown.
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();

// The culling mask of the loaded scene that holds the game object (the node's scene); every bit
// when the scene manager gives no answer.
uint64_t GetSceneCullingMaskOf(const GameObject* gameObject);

// Brings every renderer's data up to date before the scene is read: the renderer types'
// preparations and transform updates, then the scene's pending changes.
void UpdateAllRenderers();
// Releases the renderer layer's cached device buffers.
void ReleaseRendererDeviceResources();

