#include "Runtime/Transform/Transform.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneChangeNotification.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMaths.h"

IMPLEMENT_REGISTER_CLASS(Transform, 4, .initialize = &Transform::InitializeClass, .cleanup = &Transform::CleanupClass);

using namespace math;

namespace
{
// The change system behind every transform's has-changed flag; -1 until registered.
int32_t s_HasChangedDeprecatedSystem = -1;

constexpr uint32_t kParentChangeKinds = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) | (1u << TransformChangeDispatch::kInterestedInGlobalRotation)
    | (1u << TransformChangeDispatch::kInterestedInGlobalScale) | (1u << TransformChangeDispatch::kInterestedInParent);

inline void SyncFence(TransformHierarchy& h)
{
    if (h.fence.IsValid())
        SyncJobGroupHandle(h.fence);
}

inline void Queue(TransformHierarchy& h)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchyChanges(h);
}

inline int32_t ParentSlot(const TransformHierarchy& h, int32_t slot)
{
    return slot != 0 ? h.parentIndices[slot] : -1;
}

inline float4 ToFloat4(const Vector3f& v) { return Set(v.x, v.y, v.z, 0.0f); }
inline float4 ToFloat4(const Quaternionf& q) { return Set(q.x, q.y, q.z, q.w); }

inline Vector3f ToVector3(float4 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return Vector3f(f[0], f[1], f[2]);
}

inline Quaternionf ToQuaternion(float4 q)
{
    alignas(16) float f[4];
    _mm_store_ps(f, q);
    return Quaternionf(f[0], f[1], f[2], f[3]);
}

// --- storage surgery ---

// Copies one slot into another storage; its interest and marks join the destination's combined
// masks, so that a gather sized by them always has room.
void CopySlot(const TransformHierarchy& from, int32_t source, TransformHierarchy& to, int32_t destination)
{
    to.localTRS[destination] = from.localTRS[source];
    to.transformType[destination] = from.transformType[source];
    to.deepChildCounts[destination] = from.deepChildCounts[source];
    to.systemChanged[destination] = from.systemChanged[source];
    to.systemInterested[destination] = from.systemInterested[source];
    to.hierarchySystemInterested[destination] = from.hierarchySystemInterested[source];
    to.combinedSystemChanged |= from.systemChanged[source];
    to.combinedSystemInterest |= from.systemInterested[source];
}

void AddToAncestorCounts(TransformHierarchy& h, int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s >= 0; s = ParentSlot(h, s))
        h.deepChildCounts[s] = static_cast<uint32_t>(static_cast<int32_t>(h.deepChildCounts[s]) + delta);
}

// Takes the run first..last out of the used chain and puts it at the head of the free chain.
void FreeRun(TransformHierarchy& h, int32_t first, int32_t last)
{
    const int32_t previous = h.prevIndices[first];
    const int32_t next = h.nextIndices[last];
    if (previous >= 0)
        h.nextIndices[previous] = next;
    if (next >= 0)
        h.prevIndices[next] = previous;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = h.firstFree;
    if (h.firstFree >= 0)
        h.prevIndices[h.firstFree] = last;
    h.firstFree = first;
}

void UnlinkRun(TransformHierarchy& h, int32_t first, int32_t last)
{
    const int32_t previous = h.prevIndices[first];
    const int32_t next = h.nextIndices[last];
    if (previous >= 0)
        h.nextIndices[previous] = next;
    if (next >= 0)
        h.prevIndices[next] = previous;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

void LinkRunAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.prevIndices[first] = after;
    h.nextIndices[last] = next;
    if (next >= 0)
        h.prevIndices[next] = last;
}

int32_t PopFreeSlot(TransformHierarchy& h)
{
    const int32_t slot = h.firstFree;
    h.firstFree = h.nextIndices[slot];
    if (h.firstFree >= 0)
        h.prevIndices[h.firstFree] = -1;
    h.nextIndices[slot] = -1;
    h.prevIndices[slot] = -1;
    return slot;
}

// The last slot of the run of `count` chain elements from `first`.
int32_t LastOfRun(const TransformHierarchy& h, int32_t first, uint32_t count)
{
    int32_t slot = first;
    for (uint32_t n = 1; n < count && h.nextIndices[slot] >= 0; ++n)
        slot = h.nextIndices[slot];
    return slot;
}

// Copies the run of `count` chain elements from `first` into the destination slots, in chain
// order, re-pointing the transforms; parent slots follow the copy (the run's first element
// gets rootParent). Answers the run's last source slot.
int32_t CopyRun(TransformHierarchy& from, int32_t first, uint32_t count, TransformHierarchy& to, const int32_t* destinations, int32_t rootParent)
{
    KESTU_ALLOC_TEMP(newSlotOf, int32_t, from.capacity);
    std::memset(newSlotOf, 0xFF, sizeof(int32_t) * from.capacity);
    int32_t source = first, last = first;
    for (uint32_t k = 0; k < count && source >= 0; ++k)
    {
        const int32_t destination = destinations != nullptr ? destinations[k] : static_cast<int32_t>(k);
        newSlotOf[source] = destination;
        CopySlot(from, source, to, destination);
        const int32_t oldParent = from.parentIndices[source];
        to.parentIndices[destination] = k == 0 || oldParent < 0 || newSlotOf[oldParent] < 0 ? rootParent : newSlotOf[oldParent];
        Transform* transform = from.transforms[source];
        from.transforms[source] = nullptr;
        to.transforms[destination] = transform;
        if (transform != nullptr)
            transform->SetTransformAccessInternal(&to, static_cast<uint32_t>(destination));
        last = source;
        source = from.nextIndices[source];
    }
    return last;
}

// Whether any transform still lives in the storage.
bool IsReferenced(const TransformHierarchy& h)
{
    for (uint32_t slot = 0; slot < h.capacity; ++slot)
        if (h.transforms[slot] != nullptr)
            return true;
    return false;
}

// The members of the run leave the storage with their values in their serialized fields.
void ReleaseMembers(TransformHierarchy& h, int32_t first, uint32_t count)
{
    int32_t slot = first;
    for (uint32_t n = 0; n < count && slot >= 0; ++n)
    {
        Transform* transform = h.transforms[slot];
        const TransformAccess access = transform != nullptr ? transform->GetTransformAccessNoFence() : TransformAccess{nullptr, 0};
        if (access.hierarchy == &h && access.index == static_cast<uint32_t>(slot))
        {
            transform->SyncFieldsFromHierarchy();
            transform->SetTransformAccessInternal(nullptr, 0);
        }
        h.transforms[slot] = nullptr;
        slot = h.nextIndices[slot];
    }
}

// Every transform of the subtree in depth-first pre-order, children in order.
void CollectSubtree(Transform& root, dynamic_array<Transform*>& order)
{
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        order.push_back(transform);
        const Transform::TransformComList& children = transform->GetChildrenInternal();
        for (size_t i = children.size(); i-- > 0;)
            if (children[i] != nullptr)
                pending.push_back(children[i]);
    }
}

// A storage to answer queries from: the transform's own, or, when it has none and cannot get
// one, a temporary single slot made from its serialized values.
class QueryStorage
{
public:
    QueryStorage(TransformHierarchy* storage, uint32_t slot, const Quaternionf& rotation, const Vector3f& position, const Vector3f& scale)
        : m_Storage(storage), m_Slot(slot), m_Temporary(nullptr)
    {
        if (m_Storage != nullptr)
            return;
        m_Temporary = CreateTransformHierarchy(1, MemLabelIdentifier::Transform);
        m_Temporary->localTRS[0].t = ToFloat4(position);
        m_Temporary->localTRS[0].q = NormalizeRotation(ToFloat4(rotation));
        m_Temporary->localTRS[0].s = ToFloat4(scale);
        m_Temporary->deepChildCounts[0] = 1;
        m_Storage = m_Temporary;
        m_Slot = 0;
    }
    ~QueryStorage() { DestroyTransformHierarchy(m_Temporary); }
    QueryStorage(const QueryStorage&) = delete;
    QueryStorage& operator=(const QueryStorage&) = delete;

    const TransformHierarchy& Storage() const { return *m_Storage; }
    uint32_t Slot() const { return m_Slot; }

private:
    TransformHierarchy* m_Storage;
    uint32_t m_Slot;
    TransformHierarchy* m_Temporary;
};

void OnDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    const Object* component = data != nullptr ? static_cast<const Object*>(data->pointerValue) : nullptr;
    if (component != nullptr)
        static_cast<Transform*>(receiver)->UpdateInterestsAfterComponentAdded(component->GetType());
}

void OnDidRemoveComponent(Object* receiver, int32_t, MessageData* data)
{
    const Object* component = data != nullptr ? static_cast<const Object*>(data->pointerValue) : nullptr;
    if (component != nullptr)
        static_cast<Transform*>(receiver)->UpdateInterestsAfterComponentRemoved(component->GetType());
}
} // namespace

#define QUERY_STORAGE(name) QueryStorage name(QueryHierarchy(), index, m_LocalRotation, m_LocalPosition, m_LocalScale)

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode),
      hierarchy(nullptr),
      index(0),
      m_LocalRotation(),
      m_LocalPosition(Vector3f::Zero),
      m_LocalScale(Vector3f::One),
      m_Children(label),
      m_Father(nullptr),
      scene(nullptr)
{
}

Transform::~Transform()
{
}

void Transform::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<Transform>(), kOnDidAddComponent, &OnDidAddComponent, nullptr);
    handler.RegisterMessageCallback(TypeOf<Transform>(), kOnDidRemoveComponent, &OnDidRemoveComponent, nullptr);

    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || s_HasChangedDeprecatedSystem != -1)
        return;
    const uint32_t kinds = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) | (1u << TransformChangeDispatch::kInterestedInGlobalRotation)
        | (1u << TransformChangeDispatch::kInterestedInGlobalScale);
    s_HasChangedDeprecatedSystem = dispatch->RegisterSystemForType("gHasChangedDeprecatedSystem", TypeOf<Transform>(), kinds);
    if (s_HasChangedDeprecatedSystem >= 0)
        dispatch->SetHasChangedSystem(uint64_t(1) << s_HasChangedDeprecatedSystem);
}

void Transform::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_HasChangedDeprecatedSystem);
        dispatch->SetHasChangedSystem(0);
    }
    s_HasChangedDeprecatedSystem = -1;
}

void Transform::Reset()
{
    Kestu::Component::Reset();
    m_LocalRotation = Quaternionf();
    m_LocalPosition = Vector3f::Zero;
    m_LocalScale = Vector3f::One;
}

void Transform::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    if (hierarchy == nullptr)
        RebuildHierarchy();
    if (hierarchy != nullptr)
    {
        TransformHierarchy& h = *hierarchy;
        SyncFence(h);
        if (mode == kPostLoadModeDefault)
        {
            ApplyFieldsToHierarchy();
            MarkTransformChanged(h, index, h.localChangeSystems | h.translationSystems | h.rotationSystems | h.scaleSystems);
            MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | h.scaleSystems);
            Queue(h);
        }
    }

    // A new root of no scene joins the active one.
    if (scene == nullptr && m_Father == nullptr && !IsPersistent())
    {
        RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
        Scene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
        if (active != nullptr)
        {
            active->AddRootTransform(*this);
            if (GameObject* gameObject = GetGameObjectPtr())
                NotifyGameObjectSceneChanged(*gameObject, active, nullptr);
        }
    }
}

void Transform::CleanupBeforeDestroy()
{
    if (hierarchy != nullptr && hierarchy->transforms[index] != this)
        SetTransformAccessInternal(nullptr, 0);
    if (hierarchy != nullptr)
    {
        TransformHierarchy& h = *hierarchy;
        SyncFence(h);
        const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
        if (index == 0)
        {
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchSubtree(h, 0, TransformHierarchyChangeDispatch::kInterestedInDestroy);
            for (uint32_t slot = 0; slot < h.capacity; ++slot)
                if (h.transforms[slot] != nullptr)
                    ReleaseMembers(h, static_cast<int32_t>(slot), 1);
            DestroyTransformHierarchy(&h);
        }
        else
        {
            // What is left of the subtree leaves the storage it shares with its ancestors.
            const int32_t first = static_cast<int32_t>(index);
            const uint32_t count = h.deepChildCounts[first];
            const int32_t parent = h.parentIndices[first];
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchSubtree(h, index, TransformHierarchyChangeDispatch::kInterestedInDestroy);
            const int32_t last = LastOfRun(h, first, count);
            ReleaseMembers(h, first, count);
            FreeRun(h, first, last);
            AddToAncestorCounts(h, parent, -static_cast<int32_t>(count));
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchParentChain(h, parent, TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
            // A storage whose root already left (its links were changed around it) goes with
            // its last member.
            if (h.transforms[0] == nullptr && !IsReferenced(h))
                DestroyTransformHierarchy(&h);
        }
    }

    // Nothing may keep pointing at a freed transform.
    if (scene != nullptr)
        Scene::RemoveRootTransform(*this);
    DetachFromParentInternal();
    for (Transform* child : m_Children)
        if (child->m_Father == this)
            child->m_Father = nullptr;
    m_Children.clear();
    Kestu::Component::CleanupBeforeDestroy();
}

// --- hierarchy queries ---

bool Transform::IsChildOf(const Transform& parent) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        if (t == &parent)
            return true;
    return false;
}

size_t Transform::FindChildSlot(const Transform& child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == &child)
            return i;
    return m_Children.size();
}

Transform& Transform::GetRoot() const
{
    if (hierarchy != nullptr && hierarchy->transforms[0] != nullptr)
        return *hierarchy->transforms[0];
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return const_cast<Transform&>(*root);
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

uint32_t Transform::CountSubtree() const
{
    uint32_t count = 0;
    dynamic_array<const Transform*> pending(MemLabelIdentifier::TempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        const Transform* transform = pending.back();
        pending.pop_back();
        ++count;
        for (const Transform* child : transform->m_Children)
            if (child != nullptr)
                pending.push_back(child);
    }
    return count;
}

Scene* Transform::GetScene() const
{
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->scene;
}

uint32_t Transform::GetLastDescendantIndex() const
{
    const Transform* last = this;
    while (!last->m_Children.empty())
        last = last->m_Children.back();
    return last->index;
}

// --- storage access ---

TransformHierarchy* Transform::QueryHierarchy() const
{
    if (hierarchy == nullptr)
    {
        AssertMsg(false, "A transform without a hierarchy storage is queried");
        const_cast<Transform*>(this)->RebuildHierarchy();
        if (hierarchy == nullptr)
            return nullptr;
    }
    SyncFence(*hierarchy);
    return hierarchy;
}

TransformHierarchy* Transform::WriteHierarchy() const
{
    if (hierarchy == nullptr)
    {
        AssertMsg(false, "A transform without a hierarchy storage is written");
        return nullptr;
    }
    SyncFence(*hierarchy);
    return hierarchy;
}

TransformAccess Transform::GetTransformAccess() const
{
    TransformHierarchy* h = QueryHierarchy();
    return TransformAccess{h, h != nullptr ? index : 0};
}

// --- local and world values ---

Vector3f Transform::GetLocalPosition() const
{
    const TransformHierarchy* h = QueryHierarchy();
    return h != nullptr ? ToVector3(h->localTRS[index].t) : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    const TransformHierarchy* h = QueryHierarchy();
    return h != nullptr ? ToQuaternion(h->localTRS[index].q) : m_LocalRotation;
}

Vector3f Transform::GetLocalScale() const
{
    const TransformHierarchy* h = QueryHierarchy();
    return h != nullptr ? ToVector3(h->localTRS[index].s) : m_LocalScale;
}

Vector3f Transform::GetPosition() const
{
    QUERY_STORAGE(storage);
    return ToVector3(CalculateGlobalPosition(storage.Storage(), storage.Slot()));
}

Quaternionf Transform::GetRotation() const
{
    QUERY_STORAGE(storage);
    return ToQuaternion(CalculateGlobalRotation(storage.Storage(), storage.Slot()));
}

Vector3f Transform::GetWorldScaleLossy() const
{
    QUERY_STORAGE(storage);
    return ToVector3(CalculateLossyScale(storage.Storage(), storage.Slot()));
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    GetLocalToWorldMatrixInto(m);
    return m;
}

void Transform::GetLocalToWorldMatrixInto(Matrix4x4f& out) const
{
    QUERY_STORAGE(storage);
    CalculateLocalToWorldMatrix(storage.Storage(), storage.Slot(), out);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    QUERY_STORAGE(storage);
    Matrix4x4f m;
    TransformHierarchy::CalculateWorldToLocalMatrix(storage.Storage(), storage.Slot(), m);
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    QUERY_STORAGE(storage);
    Matrix4x4f m;
    m.SetTR(ToVector3(CalculateGlobalPosition(storage.Storage(), storage.Slot())), ToQuaternion(CalculateGlobalRotation(storage.Storage(), storage.Slot())));
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    QUERY_STORAGE(storage);
    Matrix4x4f m;
    m.SetTRInverse(ToVector3(CalculateGlobalPosition(storage.Storage(), storage.Slot())), ToQuaternion(CalculateGlobalRotation(storage.Storage(), storage.Slot())));
    return m;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    QUERY_STORAGE(storage);
    return ToVector3(LocalToWorldPoint(storage.Storage(), storage.Slot(), ToFloat4(point)));
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    QUERY_STORAGE(storage);
    float4 p = ToFloat4(point);
    WorldToLocalPosition(storage.Storage(), static_cast<int32_t>(storage.Slot()), p);
    return ToVector3(p);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    QUERY_STORAGE(storage);
    return ToVector3(LocalToWorldDirection(storage.Storage(), storage.Slot(), ToFloat4(direction)));
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    QUERY_STORAGE(storage);
    return ToVector3(WorldToLocalDirection(storage.Storage(), static_cast<int32_t>(storage.Slot()), ToFloat4(direction), 0));
}

bool Transform::GetHasChanged() const
{
    const TransformHierarchy* h = QueryHierarchy();
    return h != nullptr && (h->systemChanged[index] & GetHasChangedSystemMask()) != 0;
}

uint64_t Transform::GetHasChangedSystemMask()
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetHasChangedSystem() : 0;
}

// --- writes ---

void Transform::StoreLocalPosition(TransformHierarchy& h, const Vector3f& position, uint64_t extraSystems, uint64_t excludedSystems, bool queue)
{
    TransformTRS& trs = h.localTRS[index];
    const float4 value = ToFloat4(position);
    if (!DiffersXYZ(value, trs.t))
        return;
    trs.t = value;
    MarkTransformChanged(h, index, (h.localChangeSystems | h.translationSystems | extraSystems) & ~excludedSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, (h.translationSystems | extraSystems) & ~excludedSystems);
    if (queue)
        Queue(h);
}

void Transform::StoreLocalRotation(TransformHierarchy& h, const Quaternionf& rotation, uint64_t extraSystems, bool queue)
{
    TransformTRS& trs = h.localTRS[index];
    const float4 value = NormalizeRotation(ToFloat4(rotation));
    if (!DiffersXYZW(value, trs.q))
        return;
    trs.q = value;
    MarkTransformChanged(h, index, h.localChangeSystems | h.rotationSystems | extraSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | extraSystems);
    if (queue)
        Queue(h);
}

void Transform::StoreLocalScale(TransformHierarchy& h, const Vector3f& scale, uint64_t extraSystems, bool queue)
{
    TransformTRS& trs = h.localTRS[index];
    const float4 value = ToFloat4(scale);
    if (!DiffersXYZ(value, trs.s))
        return;
    trs.s = value;
    TransformHierarchy::UpdateTransformType(h, index);
    MarkTransformChanged(h, index, h.localChangeSystems | h.scaleSystems | extraSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | h.scaleSystems | extraSystems);
    if (queue)
        Queue(h);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalPosition(*h, position, 0, 0, true);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalRotation(*h, rotation, 0, true);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalScale(*h, scale, 0, true);
}

void Transform::SetLocalPositionWithoutSystems(const Vector3f& position, uint64_t systems)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalPosition(*h, position, 0, systems, false);
}

void Transform::SetLocalPositionWithExtraSystems(const Vector3f& position, uint64_t systems)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalPosition(*h, position, systems, 0, false);
}

void Transform::SetLocalRotationWithExtraSystems(const Quaternionf& rotation, uint64_t systems)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalRotation(*h, rotation, systems, false);
}

void Transform::SetLocalScaleWithExtraSystems(const Vector3f& scale, uint64_t systems)
{
    if (TransformHierarchy* h = WriteHierarchy())
        StoreLocalScale(*h, scale, systems, false);
}

void Transform::StoreWorldPosition(const Vector3f& position, bool queue)
{
    TransformHierarchy* h = WriteHierarchy();
    if (h == nullptr)
        return;
    float4 p = ToFloat4(position);
    const int32_t parent = ParentSlot(*h, static_cast<int32_t>(index));
    if (parent >= 0)
        WorldToLocalPosition(*h, parent, p);
    StoreLocalPosition(*h, ToVector3(p), 0, 0, queue);
}

void Transform::StoreWorldRotation(const Quaternionf& rotation, bool queue)
{
    TransformHierarchy* h = WriteHierarchy();
    if (h == nullptr)
        return;
    Quaternionf q = rotation;
    const int32_t parent = ParentSlot(*h, static_cast<int32_t>(index));
    if (parent >= 0)
        WorldToLocalRotation(*h, parent, q);
    StoreLocalRotation(*h, q, 0, queue);
}

void Transform::SetPosition(const Vector3f& position)
{
    StoreWorldPosition(position, true);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    StoreWorldRotation(rotation, true);
}

void Transform::SetPositionWithoutQueue(const Vector3f& position)
{
    StoreWorldPosition(position, false);
}

void Transform::SetRotationWithoutQueue(const Quaternionf& rotation)
{
    StoreWorldRotation(rotation, false);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy* h = WriteHierarchy();
    if (h != nullptr && TransformHierarchy::SetWorldPositionAndRotation(*h, index, ToFloat4(position), rotation))
        Queue(*h);
}

void Transform::RotateAround(const Vector3f& axis, float angle)
{
    TransformHierarchy* h = WriteHierarchy();
    if (h == nullptr)
        return;
    float4 v = ToFloat4(axis);
    const float length2 = Lane<0>(Dot3(v, v));
    v = length2 > 1e-30f ? _mm_mul_ps(v, Splat(angle / std::sqrt(length2))) : Zero();
    const float u = std::sqrt(Lane<0>(Dot3(v, v)));
    const float4 turn = u > 0.0f ? BlendW(_mm_mul_ps(v, Splat(std::sin(0.5f * u) / u)), Splat(std::cos(0.5f * u))) : Set(0.0f, 0.0f, 0.0f, 1.0f);
    Quaternionf rotation = ToQuaternion(QuatMul(turn, CalculateGlobalRotation(*h, index)));
    const int32_t parent = ParentSlot(*h, static_cast<int32_t>(index));
    if (parent >= 0)
        WorldToLocalRotation(*h, parent, rotation);
    StoreLocalRotation(*h, rotation, 0, true);
}

void Transform::SetHasChanged(bool changed)
{
    TransformHierarchy* h = WriteHierarchy();
    if (h == nullptr)
        return;
    const uint64_t bit = GetHasChangedSystemMask();
    if (changed)
    {
        h->systemChanged[index] |= bit;
        h->combinedSystemChanged |= bit;
    }
    else
        h->systemChanged[index] &= ~bit;
}

void Transform::QueueChanges()
{
    if (TransformHierarchy* h = WriteHierarchy())
        Queue(*h);
}

// --- storage management ---

void Transform::ApplyFieldsToHierarchy()
{
    if (hierarchy == nullptr)
        return;
    TransformTRS& trs = hierarchy->localTRS[index];
    trs.t = ToFloat4(m_LocalPosition);
    trs.q = NormalizeRotation(ToFloat4(m_LocalRotation));
    trs.s = ToFloat4(m_LocalScale);
    TransformHierarchy::UpdateTransformType(*hierarchy, index);
}

void Transform::SyncFieldsFromHierarchy()
{
    if (hierarchy == nullptr)
        return;
    const TransformTRS& trs = hierarchy->localTRS[index];
    m_LocalPosition = ToVector3(trs.t);
    m_LocalRotation = ToQuaternion(trs.q);
    m_LocalScale = ToVector3(trs.s);
}

void Transform::ComputeClassInterests()
{
    if (hierarchy == nullptr)
        return;
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RecalculatePermanentInterest(*hierarchy, index);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->RecalculatePermanentInterest(*hierarchy, index);
}

void Transform::UpdateInterestsAfterComponentAdded(const TypeRecord* componentClass)
{
    if (hierarchy == nullptr)
        return;
    SyncFence(*hierarchy);
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->AddPermanentInterest(*hierarchy, index, componentClass);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->AddPermanentInterest(*hierarchy, index, componentClass);
}

void Transform::UpdateInterestsAfterComponentRemoved(const TypeRecord* componentClass)
{
    if (hierarchy == nullptr)
        return;
    SyncFence(*hierarchy);
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RemovePermanentInterest(*hierarchy, index, componentClass);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->RemovePermanentInterest(*hierarchy, index, componentClass);
}

void Transform::RebuildHierarchy()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;

    dynamic_array<Transform*> order(MemLabelIdentifier::TempAlloc);
    CollectSubtree(*root, order);
    const uint32_t count = static_cast<uint32_t>(order.size());
    TransformHierarchy* h = CreateTransformHierarchy(count, root->GetMemoryLabel());
    if (h == nullptr)
        return;
    h->firstFree = -1; // the slots 0, 1, ..., count - 1 are the used chain

    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t hasChanged = dispatch != nullptr ? dispatch->GetHasChangedSystem() : 0;
    dynamic_array<TransformHierarchy*> previous(MemLabelIdentifier::TempAlloc);
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        Transform& transform = *order[slot];
        TransformHierarchy* old = transform.hierarchy;
        const uint32_t oldSlot = transform.index;
        h->parentIndices[slot] = slot == 0 ? -1 : static_cast<int32_t>(transform.m_Father->index);
        h->transforms[slot] = &transform;
        if (old != nullptr && oldSlot < old->capacity && old->transforms[oldSlot] == &transform)
        {
            if (std::find(previous.begin(), previous.end(), old) == previous.end())
            {
                SyncFence(*old);
                previous.push_back(old);
            }
            CopySlot(*old, static_cast<int32_t>(oldSlot), *h, static_cast<int32_t>(slot));
            old->transforms[oldSlot] = nullptr;
            transform.hierarchy = h;
            transform.index = slot;
        }
        else
        {
            transform.hierarchy = h;
            transform.index = slot;
            transform.ApplyFieldsToHierarchy();
            h->systemChanged[slot] = hasChanged;
            h->systemInterested[slot] = hasChanged;
            h->hierarchySystemInterested[slot] = 0;
            transform.ComputeClassInterests();
            h->combinedSystemChanged |= h->systemChanged[slot];
            h->combinedSystemInterest |= h->systemInterested[slot];
        }
        h->deepChildCounts[slot] = 1;
    }
    for (uint32_t slot = count; slot-- > 1;)
        h->deepChildCounts[h->parentIndices[slot]] += h->deepChildCounts[slot];

    Queue(*h);
    // Storages left without members are freed; one still used by transforms outside this tree
    // (links changed without it) stays theirs.
    for (TransformHierarchy* old : previous)
        if (!IsReferenced(*old))
            DestroyTransformHierarchy(old);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kInterestedInTransformAccess);
}

void Transform::DestroyHierarchyStorage()
{
    if (hierarchy == nullptr)
        return;
    TransformHierarchy& h = *hierarchy;
    SyncFence(h);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(h, 0, TransformHierarchyChangeDispatch::kInterestedInHierarchyClear);
    for (uint32_t slot = 0; slot < h.capacity; ++slot)
        if (h.transforms[slot] != nullptr)
            ReleaseMembers(h, static_cast<int32_t>(slot), 1);
    DestroyTransformHierarchy(&h);
}

void Transform::EnsureHierarchyCapacity(uint32_t extra)
{
    if (hierarchy == nullptr)
        return;
    const uint32_t used = hierarchy->deepChildCounts[0];
    if (hierarchy->capacity < used + extra)
        ReallocateHierarchy(2 * (used + extra));
}

void Transform::ReallocateHierarchy(uint32_t capacity)
{
    if (hierarchy == nullptr || hierarchy->capacity == capacity)
        return;
    TransformHierarchy& old = *hierarchy;
    SyncFence(old);
    const uint32_t used = old.deepChildCounts[0];
    if (capacity < used)
    {
        ErrorStringMsg("A transform hierarchy of %u transforms cannot shrink to %u slots.", used, capacity);
        return;
    }

    TransformHierarchy* h = CreateTransformHierarchy(capacity, old.memLabel);
    // The used chain becomes 0, 1, ..., used - 1; the other slots are free.
    CopyRun(old, 0, used, *h, nullptr, -1);
    for (uint32_t slot = 0; slot < capacity; ++slot)
    {
        const bool inUse = slot < used;
        const uint32_t end = inUse ? used : capacity;
        const uint32_t start = inUse ? 0 : used;
        h->nextIndices[slot] = slot + 1 < end ? static_cast<int32_t>(slot + 1) : -1;
        h->prevIndices[slot] = slot > start ? static_cast<int32_t>(slot - 1) : -1;
    }
    h->firstFree = used < capacity ? static_cast<int32_t>(used) : -1;

    if (!IsReferenced(old))
        DestroyTransformHierarchy(&old);
    Queue(*h);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kInterestedInTransformAccess);
}

void Transform::MoveSubtreeToOwnStorage()
{
    TransformHierarchy& old = *hierarchy;
    SyncFence(old);
    const int32_t first = static_cast<int32_t>(index);
    const uint32_t count = old.deepChildCounts[first];
    const int32_t parent = old.parentIndices[first];
    TransformHierarchy* h = CreateTransformHierarchy(count, GetMemoryLabel());
    h->firstFree = -1;
    const int32_t last = CopyRun(old, first, count, *h, nullptr, -1);
    FreeRun(old, first, last);
    AddToAncestorCounts(old, parent, -static_cast<int32_t>(count));
    Queue(*h);
}

void Transform::DetachFromParentInternal()
{
    if (m_Father == nullptr)
        return;
    if (hierarchy != nullptr && hierarchy == m_Father->hierarchy && index != 0 && hierarchy->transforms[index] == this)
    {
        TransformHierarchy& old = *hierarchy;
        const int32_t parent = old.parentIndices[index];
        MoveSubtreeToOwnStorage();
        if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        {
            hierarchyDispatch->DispatchSubtree(*hierarchy, 0, TransformHierarchyChangeDispatch::kInterestedInTransformAccess);
            hierarchyDispatch->DispatchParentChain(old, parent, TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
        }
    }
    TransformComList& siblings = m_Father->m_Children;
    TransformComList::iterator it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end())
        siblings.erase(it);
    m_Father = nullptr;
}

bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    GameObject* own = GetGameObjectPtr();
    GameObject* parentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    if (own != nullptr && own->IsDestroying())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while it is being destroyed.", GetName());
        return false;
    }
    if (parentObject != nullptr && parentObject->IsDestroying())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed", GetName(), newParent->GetName());
        return false;
    }
    if (newParent != nullptr && newParent->IsChildOf(*this))
        return false;
    if (newParent == m_Father)
        return true;

    // Both ends need a storage for the subtree to move between them.
    if (hierarchy == nullptr)
        RebuildHierarchy();
    if (newParent != nullptr && newParent->hierarchy == nullptr)
        newParent->RebuildHierarchy();
    const bool moveSlots = hierarchy != nullptr && (newParent == nullptr || newParent->hierarchy != nullptr);

    const bool keepWorldPose = moveSlots && (options & kWorldPositionStays) != 0;
    float4 worldPosition = Zero(), worldRotation = Zero();
    float3x3 worldRotationAndScale = {Zero(), Zero(), Zero()};
    if (moveSlots)
    {
        SyncFence(*hierarchy);
        if (newParent != nullptr)
            SyncFence(*newParent->hierarchy);
        if (keepWorldPose)
        {
            worldPosition = CalculateGlobalPosition(*hierarchy, index);
            worldRotation = CalculateGlobalRotation(*hierarchy, index);
            worldRotationAndScale = CalculateGlobalRotationAndScale(*hierarchy, index);
        }
    }

    Scene* formerScene = GetScene();
    if (scene != nullptr)
        Scene::RemoveRootTransform(*this);
    Transform* oldFather = m_Father;
    if (oldFather != nullptr)
    {
        TransformComList& siblings = oldFather->m_Children;
        TransformComList::iterator it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.erase(it);
        m_Father = nullptr;
    }

    uint32_t accessKinds = TransformHierarchyChangeDispatch::kInterestedInParent;
    if (moveSlots)
    {
        TransformHierarchy& old = *hierarchy;
        const int32_t first = static_cast<int32_t>(index);
        const uint32_t count = old.deepChildCounts[first];
        const int32_t oldParentSlot = ParentSlot(old, first);
        if (newParent == nullptr)
        {
            MoveSubtreeToOwnStorage();
            accessKinds |= TransformHierarchyChangeDispatch::kInterestedInTransformAccess;
        }
        else if (newParent->hierarchy == &old)
        {
            const int32_t last = LastOfRun(old, first, count);
            UnlinkRun(old, first, last);
            AddToAncestorCounts(old, oldParentSlot, -static_cast<int32_t>(count));
            LinkRunAfter(old, static_cast<int32_t>(newParent->GetLastDescendantIndex()), first, last);
            AddToAncestorCounts(old, static_cast<int32_t>(newParent->index), static_cast<int32_t>(count));
            old.parentIndices[first] = static_cast<int32_t>(newParent->index);
        }
        else
        {
            newParent->EnsureHierarchyCapacity(count);
            TransformHierarchy& target = *newParent->hierarchy;
            const int32_t insertAfter = static_cast<int32_t>(newParent->GetLastDescendantIndex());
            KESTU_ALLOC_TEMP(slots, int32_t, count);
            for (uint32_t k = 0; k < count; ++k)
            {
                AssertMsg(target.firstFree >= 0, "The grown transform hierarchy has too few free slots");
                slots[k] = PopFreeSlot(target);
                if (k != 0)
                {
                    target.nextIndices[slots[k - 1]] = slots[k];
                    target.prevIndices[slots[k]] = slots[k - 1];
                }
            }
            const int32_t last = CopyRun(old, first, count, target, slots, static_cast<int32_t>(newParent->index));
            LinkRunAfter(target, insertAfter, slots[0], slots[count - 1]);
            AddToAncestorCounts(target, static_cast<int32_t>(newParent->index), static_cast<int32_t>(count));
            if (first == 0)
            {
                if (!IsReferenced(old))
                    DestroyTransformHierarchy(&old);
            }
            else
            {
                FreeRun(old, first, last);
                AddToAncestorCounts(old, oldParentSlot, -static_cast<int32_t>(count));
            }
            accessKinds |= TransformHierarchyChangeDispatch::kInterestedInTransformAccess;
        }
    }

    if (newParent != nullptr)
    {
        m_Father = newParent;
        newParent->m_Children.push_back(this);
    }
    else if (formerScene != nullptr)
        formerScene->AddRootTransform(*this);

    if (moveSlots)
    {
        TransformHierarchy& h = *hierarchy;
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            const uint64_t systems = dispatch->GetSystemsInterestedIn(kParentChangeKinds);
            MarkTransformChanged(h, index, systems);
            MarkDescendantsChanged(h, index, systems);
            dispatch->QueueHierarchyChanges(h);
        }
        if (keepWorldPose)
        {
            // The rotation-free scale in the frame of the world rotation, as it was.
            const float3x3 worldScale = Mul(Transpose(QuatToMatrix(worldRotation)), worldRotationAndScale);
            if (SetWorldPositionRotationAndScale(h, static_cast<int32_t>(index), worldPosition, ToQuaternion(worldRotation), worldScale))
                Queue(h);
        }
        if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        {
            hierarchyDispatch->DispatchSubtree(h, index, accessKinds);
            if (oldFather != nullptr && oldFather->hierarchy != nullptr)
                hierarchyDispatch->DispatchParentChain(*oldFather->hierarchy, static_cast<int32_t>(oldFather->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
            if (newParent != nullptr)
                hierarchyDispatch->DispatchParentChain(*newParent->hierarchy, static_cast<int32_t>(newParent->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
        }
    }

    if (own != nullptr)
        own->ReevaluateActivation();
    return true;
}

// --- cloning ---

void TransformHierarchy::RebindClonedTransforms(TransformHierarchy& h, Transform* const* sourceTransforms, const int32_t* sourceToNewSlot, uint32_t firstSlot)
{
    for (int32_t slot = static_cast<int32_t>(firstSlot); slot >= 0; slot = h.nextIndices[slot])
    {
        Transform* transform = h.transforms[slot];
        if (transform == nullptr)
            continue;
        transform->hierarchy = &h;
        transform->index = static_cast<uint32_t>(slot);
        const int32_t parent = ParentSlot(h, slot);
        transform->m_Father = parent >= 0 ? h.transforms[parent] : nullptr;
        const Transform* source = sourceTransforms[slot];
        transform->m_Children.clear();
        if (source == nullptr)
            continue;
        for (const Transform* sourceChild : source->m_Children)
            transform->m_Children.push_back(h.transforms[sourceToNewSlot[sourceChild->index]]);
    }
}

void TransformHierarchy::TakeFreeRun(TransformHierarchy& h, uint32_t count, int32_t* slots)
{
    int32_t previous = -1;
    for (uint32_t k = 0; k < count; ++k)
    {
        const int32_t slot = PopFreeSlot(h);
        slots[k] = slot;
        h.prevIndices[slot] = previous;
        if (previous >= 0)
            h.nextIndices[previous] = slot;
        previous = slot;
    }
}

void TransformHierarchy::LinkRunBelow(TransformHierarchy& h, int32_t parentSlot, int32_t first, int32_t last, uint32_t count)
{
    LinkRunAfter(h, LastOfRun(h, parentSlot, h.deepChildCounts[parentSlot]), first, last);
    AddToAncestorCounts(h, parentSlot, static_cast<int32_t>(count));
}

// --- messages and class-bound systems ---

void SendMessageToTransformHierarchy(Transform& transform, const MessageIdentifier& message, MessageData* data)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        SendMessageToTransformHierarchy(transform.GetChild(i), message, data);
}

uint64_t GetClassBoundChangeSystems()
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetPermanentInterestSystems() : 0;
}

uint32_t GetClassBoundHierarchySystems()
{
    const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetPermanentInterestSystems() : 0;
}
