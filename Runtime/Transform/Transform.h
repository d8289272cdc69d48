// The position of a game object in its hierarchy: parent, ordered children and local position,
// rotation and scale. A root transform belongs to one scene's root list.
//
// The values of all transforms under one root live in one packed storage (TransformHierarchy),
// one slot each in depth-first order; the storage holds the authoritative local values and the
// three serialized fields are copies pushed in (ApplyFieldsToHierarchy) and pulled back
// (SyncFieldsFromHierarchy). World values are computed on demand by walking the parent slots.
// Writes that change a value mark the change systems interested in the transform (and, where it
// affects them, in its descendants) and queue the storage with the change dispatch.
//
// Every transform has a storage after its post-load. Without one (before it, or after it was
// taken out of its tree), queries build the storage on demand, writes and re-parenting are
// refused, and all of them assert in builds with assertions.
//
// Main thread only; every operation first waits for the storage's job fence.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

class Matrix4x4f;
class MessageIdentifier;
class PostLoadQueue;
class Scene;
struct MessageData;
struct TransformHierarchy;

// A transform's slot in its hierarchy storage: the unit in which jobs and the change
// dispatchers address one transform.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;
};

class Transform : public Kestu::Component
{
    REGISTER_CLASS(Transform, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef dynamic_array<Transform*> TransformComList;

    // SetParent options. kWorldPositionStays keeps the world position, rotation and scale;
    // without it the local values stay. Scripts that keep the local values pass
    // kLocalValuesStay, a bit SetParent does not test.
    static constexpr uint32_t kWorldPositionStays = 1;
    static constexpr uint32_t kLocalValuesStay = 2;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    // Takes the transform (and what is left of its subtree) out of its storage, leaves its
    // parent's children and its scene's roots; the children lose their parent.
    void CleanupBeforeDestroy() override;
    // Builds the storage when there is none; mode 0 pushes the serialized values and marks them
    // changed. A new root of no scene joins the active scene.
    void PostLoad(int32_t mode) override;
    // Identity values, written to the serialized fields only.
    void Reset() override;
    // Run when this component replaced another transform of the game object; nothing here.
    virtual void ResetAfterReplacement() {}
    // Repairs a freshly read transform: non-finite values become 0, the rotation is normalised,
    // a father that does not list it gets it appended, and unloadable, foreign or repeated
    // children are removed with an error each.
    void CheckConsistency() override;

    // The serialized form: "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children"
    // (PPtr<Transform> each) and "m_Father"; the two links are left out when cloning. Writing
    // pulls the storage's values first; reading into a transform with a storage pushes them in.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Class callbacks: the component messages and the has-changed change system.
    static void InitializeClass();
    static void CleanupClass();

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    // Whether this transform lies below `parent` (or is it).
    bool IsChildOf(const Transform& parent) const;
    // Position of the child among the children, or the number of children.
    size_t FindChildSlot(const Transform& child) const;
    // Slot 0's transform of the storage; without a storage, the end of the father chain.
    Transform& GetRoot() const;
    // Number of ancestors.
    int GetDepth() const;
    // Transforms in the subtree through the children, this one included.
    uint32_t CountSubtree() const;
    // The scene whose root list holds the root of this transform's hierarchy, or null.
    Scene* GetScene() const;
    // The scene of this transform when it is a root in a scene's list, else null.
    Scene* GetRootScene() const { return scene; }

    // Storage access; the first waits for the storage's job fence.
    TransformAccess GetTransformAccess() const;
    TransformAccess GetTransformAccessNoFence() const { return TransformAccess{hierarchy, index}; }

    // Local values.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    // World values.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetWorldScaleLossy() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrixInto(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // World rotation and position only, and the inverse.
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    // Rotations (and mirroring by the ancestors' scales) only.
    Vector3f TransformDirection(const Vector3f& direction) const;
    // The world direction in the transform's local space: WorldToLocalDirection with the
    // transform's own scale left out.
    Vector3f DirectionToLocal(const Vector3f& direction) const;
    // Set by every marked change of world translation, rotation or scale; cleared only by
    // SetHasChanged. A new transform starts with it set.
    bool GetHasChanged() const;
    static uint64_t GetHasChangedSystemMask();

    // Writes. Each stores the value and, when it differs from the stored one, marks the change
    // systems of the transform and its descendants and queues the storage.
    void SetLocalPosition(const Vector3f& position);
    // Stored normalised; a quaternion of squared length at most 1e-30 becomes the identity.
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    // One combined marking; queued once when either changed.
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // As SetPosition and SetRotation; the caller queues the storage (QueueChanges).
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    // Rotates the world rotation about a world axis by an angle in radians; position unchanged.
    void RotateAround(const Vector3f& axis, float angle);
    // As SetLocalPosition without queuing, never marking the given systems.
    void SetLocalPositionWithoutSystems(const Vector3f& position, uint64_t systems);
    // As the plain setters without queuing, also marking the given systems.
    void SetLocalPositionWithExtraSystems(const Vector3f& position, uint64_t systems);
    void SetLocalRotationWithExtraSystems(const Quaternionf& rotation, uint64_t systems);
    void SetLocalScaleWithExtraSystems(const Vector3f& scale, uint64_t systems);
    void SetHasChanged(bool changed);
    void QueueChanges();

    // Re-parents (null: becomes a root, in the scene of its former root). Refused with an error
    // while either game object is being destroyed or a parent is being (de)activated; false when
    // newParent lies below this transform or either transform has no storage. The subtree moves between storages; with kWorldPositionStays its world pose
    // is kept. The moved game object then re-evaluates its activation.
    bool SetParent(Transform* newParent, uint32_t options = 0);

    // For the destroy path, before anything of the tree is deleted: the transform and its
    // subtree leave the father's children and the storage. The transform keeps its father link
    // (never followed again) until it is deleted.
    void DetachForDestroy();

    // Sibling order: clamped to the last position (a negative one counts as too large); nothing
    // for a root.
    void SetSiblingIndex(int position);
    // The transform below this one at the path (TransformPath.h); only the first level honours
    // activeOnly.
    Transform* FindDescendantByPath(const char* path, bool activeOnly);

    // Storage management (with the storage code, in TransformHierarchy.cpp).
    // Builds a new storage for the tree of this transform's root; members that had a storage
    // keep their values and marks, the others take their serialized values.
    void RebuildHierarchy();
    // Pulls every member's values into its serialized fields and frees the storage.
    void DestroyHierarchyStorage();
    // The slot's permanent interests from the classes of the transform and its game object's
    // components.
    void ComputeClassInterests();
    // Grows the storage to twice what it needs when fewer than `extra` slots are free.
    void EnsureHierarchyCapacity(uint32_t extra);
    // A storage of the capacity with the used slots compacted to 0, 1, 2, ...
    void ReallocateHierarchy(uint32_t capacity);
    void ApplyFieldsToHierarchy();
    void SyncFieldsFromHierarchy();
    // The slot of the last transform of this one's subtree (itself without children).
    uint32_t GetLastDescendantIndex() const;

    // Component messages of the game object.
    void UpdateInterestsAfterComponentAdded(const TypeRecord* componentClass);
    void UpdateInterestsAfterComponentRemoved(const TypeRecord* componentClass);

    // Used by the scene's root list and by the game object's transform repairs: raw links,
    // without storage upkeep (callers free the storage first and rebuild it afterwards).
    void SetRootSceneInternal(Scene* rootScene) { scene = rootScene; }
    ListNode<Transform>& GetRootNodeInternal() { return m_RootNode; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    // Removes this transform from its parent's children and clears the parent; its subtree
    // moves into a storage of its own.
    void DetachFromParentInternal();
    // Used by the storage code.
    void SetTransformAccessInternal(TransformHierarchy* storage, uint32_t slot)
    {
        hierarchy = storage;
        index = slot;
    }

private:
    friend struct TransformHierarchy;

    // The storage for a query: built on demand when missing (asserting), fence waited for.
    TransformHierarchy* QueryHierarchy() const;
    // The storage for a write: null (asserting) when missing; fence waited for.
    TransformHierarchy* WriteHierarchy() const;
    void StoreLocalPosition(TransformHierarchy& h, const Vector3f& position, uint64_t extraSystems, uint64_t excludedSystems, bool queue);
    void StoreLocalRotation(TransformHierarchy& h, const Quaternionf& rotation, uint64_t extraSystems, bool queue);
    void StoreLocalScale(TransformHierarchy& h, const Vector3f& scale, uint64_t extraSystems, bool queue);
    void StoreWorldPosition(const Vector3f& position, bool queue);
    void StoreWorldRotation(const Quaternionf& rotation, bool queue);
    // Moves this transform's run out of a storage it shares with its father into a new one.
    void MoveSubtreeToOwnStorage();

    // The tree's own storage leaves it for the destroy; the block goes with this transform.
    void ReleaseOwnStorageForDestroy();

    TransformHierarchy* hierarchy;
    uint32_t index;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    Transform* m_Father;
    Scene* scene;
    // Links this transform into its scene's root list while scene is set.
    ListNode<Transform> m_RootNode;
    // Set by DetachForDestroy: the father no longer lists this transform and may be gone.
    bool m_DetachedForDestroy;
    // The storage this transform's tree had of its own when it was detached for destroy: freed
    // with the transform (on the deletion thread when it runs), not on the destroying thread.
    TransformHierarchy* m_ReleasedStorage;
};

// A reference read from serialized data (or remapped): the transform it names, null for
// anything else.
Transform* ResolveTransformReference(int32_t instanceID, uint32_t transferFlags);

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kChildrenMetaFlags = 65;
    constexpr uint32_t kFatherMetaFlags = 1;
    constexpr uint32_t kTransferCloning = 0x4000;
    constexpr uint32_t kTransferOnLoadingThread = 0x800000;
    if constexpr (TransferFunction::IsWriting())
        SyncFieldsFromHierarchy();
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    if ((transfer.GetFlags() & kTransferCloning) == 0)
    {
        // Visiting writes back through the ordinary dereference, never the loading thread's.
        const uint32_t resolveFlags = transfer.IsReading() ? transfer.GetFlags() : (transfer.GetFlags() & ~kTransferOnLoadingThread);
        dynamic_array<PPtr<Transform> > children(MemLabelIdentifier::TempAlloc);
        if (!transfer.IsReading())
        {
            children.resize_initialized(m_Children.size(), PPtr<Transform>());
            for (size_t i = 0; i < m_Children.size(); ++i)
                children[i] = PPtr<Transform>(m_Children[i] != nullptr ? m_Children[i]->GetInstanceID() : 0);
        }
        transfer.Transfer(children, "m_Children", kChildrenMetaFlags);
        if (transfer.IsReading() ? transfer.DidReadLastProperty() : transfer.IsRemapPPtrTransfer())
        {
            m_Children.resize_initialized(children.size(), nullptr);
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = ResolveTransformReference(children[i].GetInstanceID(), resolveFlags);
        }
        transfer.Align();
        PPtr<Transform> father(m_Father != nullptr ? m_Father->GetInstanceID() : 0);
        transfer.Transfer(father, "m_Father", kFatherMetaFlags);
        if (transfer.IsReading() ? transfer.DidReadLastProperty() : transfer.IsRemapPPtrTransfer())
            m_Father = ResolveTransformReference(father.GetInstanceID(), resolveFlags);
    }
    if constexpr (TransferFunction::IsReading())
        ApplyFieldsToHierarchy();
}

// Sends the message to the game object of the transform and then, in children order, to every
// descendant's game object.
void SendMessageToTransformHierarchy(Transform& transform, const MessageIdentifier& message, MessageData* data);

// The systems of the two change dispatchers that are registered per component class.
uint64_t GetClassBoundChangeSystems();
uint32_t GetClassBoundHierarchySystems();

// Every transform of the queue's transform bucket that still exists and has no hierarchy
// storage gets one.
void BuildTransformHierarchies(const PostLoadQueue& queue);

// The scenes that hold the roots sit above the transforms: the scene manager installs where a new
// root goes (null: nowhere), how a root joins and leaves a scene's root list, and who hears that a
// game object's root moved to another scene. None installed: roots join no scene.
struct TransformSceneFunctions
{
    Scene* (*sceneForNewRoots)();
    void (*addRoot)(Scene& scene, Transform& root);
    void (*removeRoot)(Transform& root);
    void (*gameObjectSceneChanged)(GameObject& gameObject, Scene* newScene, Scene* oldScene);
};
void SetTransformSceneFunctions(const TransformSceneFunctions* functions);
