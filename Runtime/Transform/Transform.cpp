#include "Runtime/Transform/Transform.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMaths.h"

IMPLEMENT_REGISTER_CLASS(Transform, 4, .initialize = &Transform::InitializeClass, .cleanup = &Transform::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Transform)

using namespace math;

namespace
{
// The change system behind every transform's has-changed flag; -1 until registered.
int32_t s_HasChangedDeprecatedSystem = -1;
const TransformSceneFunctions* s_SceneFunctions = nullptr;

constexpr uint32_t kParentChangeKinds = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) | (1u << TransformChangeDispatch::kInterestedInGlobalRotation)
    | (1u << TransformChangeDispatch::kInterestedInGlobalScale) | (1u << TransformChangeDispatch::kInterestedInParent);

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

void SetTransformSceneFunctions(const TransformSceneFunctions* functions)
{
    s_SceneFunctions = functions;
}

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
      scene(nullptr),
      m_RootNode(this),
      m_DetachedForDestroy(false),
      m_ReleasedStorage(nullptr)
{
}

Transform::~Transform()
{
    FreeReleasedTransformHierarchy(m_ReleasedStorage);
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

namespace
{
// A float whose exponent bits are all set (an infinity or a NaN) becomes 0.
void ZeroIfNotFinite(float& value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7F800000u) == 0x7F800000u)
        value = 0.0f;
}
}

void Transform::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
        &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z};
    for (float* value : values)
        ZeroIfNotFinite(*value);

    const float length = std::sqrt(m_LocalRotation.x * m_LocalRotation.x + m_LocalRotation.y * m_LocalRotation.y
        + m_LocalRotation.z * m_LocalRotation.z + m_LocalRotation.w * m_LocalRotation.w);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf();
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        m_LocalRotation = Quaternionf(m_LocalRotation.x / length, m_LocalRotation.y / length, m_LocalRotation.z / length, m_LocalRotation.w / length);

    if (m_Father != nullptr && m_Father->FindChildSlot(*this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin() + i);
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, child->GetInstanceID(), "CheckConsistency: Transform child has another parent");
            continue;
        }
        bool removed = false;
        for (size_t j = m_Children.size(); j-- > i + 1;)
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
        if (removed)
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, child->GetInstanceID(),
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
        ++i;
    }
}

Transform* ResolveTransformReference(int32_t instanceID, uint32_t transferFlags)
{
    Kestu::Component* component = ResolveComponentReference(instanceID, transferFlags);
    return component != nullptr && component->Is<Transform>() ? static_cast<Transform*>(component) : nullptr;
}

void Transform::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    if (hierarchy == nullptr)
        RebuildHierarchy();
    if (hierarchy != nullptr)
    {
        TransformHierarchy& h = *hierarchy;
        TransformHierarchy::SyncFence(h);
        if (mode == kPostLoadModeDefault)
        {
            ApplyFieldsToHierarchy();
            MarkTransformChanged(h, index, h.localChangeSystems | h.translationSystems | h.rotationSystems | h.scaleSystems);
            MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | h.scaleSystems);
            TransformHierarchy::QueueChanges(h);
        }
    }

    // A new root of no scene joins the scene being loaded, else the active one.
    if (scene == nullptr && m_Father == nullptr && !IsPersistent())
    {
        Scene* active = s_SceneFunctions != nullptr ? s_SceneFunctions->sceneForNewRoots() : nullptr;
        if (active != nullptr)
        {
            s_SceneFunctions->addRoot(*active, *this);
            if (GameObject* gameObject = GetGameObjectPtr())
                s_SceneFunctions->gameObjectSceneChanged(*gameObject, active, nullptr);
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
        TransformHierarchy::SyncFence(h);
        const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
        if (index == 0)
        {
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchSubtree(h, 0, TransformHierarchyChangeDispatch::kInterestedInDestroy);
            TransformHierarchy::ReleaseAllMembersAndDestroy(h);
        }
        else
        {
            // What is left of the subtree leaves the storage it shares with its ancestors.
            const int32_t first = static_cast<int32_t>(index);
            const uint32_t count = h.deepChildCounts[first];
            const int32_t parent = h.parentIndices[first];
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchSubtree(h, index, TransformHierarchyChangeDispatch::kInterestedInDestroy);
            TransformHierarchy::ReleaseRun(h, first, count);
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->DispatchParentChain(h, parent, TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
            // A storage whose root already left (its links were changed around it) goes with
            // its last member.
            if (h.transforms[0] == nullptr && !TransformHierarchy::IsReferenced(h))
                DestroyTransformHierarchy(&h);
        }
    }

    // Nothing may keep pointing at a freed transform.
    if (scene != nullptr)
        s_SceneFunctions->removeRoot(*this);
    if (m_DetachedForDestroy)
        m_Father = nullptr;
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
    TransformHierarchy::SyncFence(*hierarchy);
    return hierarchy;
}

TransformHierarchy* Transform::WriteHierarchy() const
{
    if (hierarchy == nullptr)
    {
        AssertMsg(false, "A transform without a hierarchy storage is written");
        return nullptr;
    }
    TransformHierarchy::SyncFence(*hierarchy);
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

Vector3f Transform::DirectionToLocal(const Vector3f& direction) const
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
    if (TransformHierarchy::SetLocalTranslation(h, index, ToFloat4(position), extraSystems, excludedSystems) && queue)
        TransformHierarchy::QueueChanges(h);
}

void Transform::StoreLocalRotation(TransformHierarchy& h, const Quaternionf& rotation, uint64_t extraSystems, bool queue)
{
    if (TransformHierarchy::SetLocalRotation(h, index, ToFloat4(rotation), extraSystems) && queue)
        TransformHierarchy::QueueChanges(h);
}

void Transform::StoreLocalScale(TransformHierarchy& h, const Vector3f& scale, uint64_t extraSystems, bool queue)
{
    if (TransformHierarchy::SetLocalScale(h, index, ToFloat4(scale), extraSystems) && queue)
        TransformHierarchy::QueueChanges(h);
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
    const int32_t parent = TransformHierarchy::ParentSlot(*h, static_cast<int32_t>(index));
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
    const int32_t parent = TransformHierarchy::ParentSlot(*h, static_cast<int32_t>(index));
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
        TransformHierarchy::QueueChanges(*h);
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
    const int32_t parent = TransformHierarchy::ParentSlot(*h, static_cast<int32_t>(index));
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
        TransformHierarchy::QueueChanges(*h);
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
    // Every transform has a storage after its post-load; the subtree cannot move without both.
    if (hierarchy == nullptr || (newParent != nullptr && newParent->hierarchy == nullptr))
    {
        AssertMsg(false, "SetParent on a transform without a hierarchy storage");
        return newParent == m_Father;
    }
    TransformHierarchy::SyncFence(*hierarchy);
    if (newParent != nullptr)
        TransformHierarchy::SyncFence(*newParent->hierarchy);

    if (newParent == m_Father)
        return true;
    GameObject* own = GetGameObjectPtr();
    GameObject* parentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    if (own != nullptr && own->IsDestroying())
    {
        ErrorStringMsg("Cannot set the parent of the GameObject '%s' while it is being destroyed.", GetName());
        return false;
    }
    if (parentObject != nullptr && parentObject->IsDestroying())
    {
        ErrorStringMsg("Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed", GetName(), newParent->GetName());
        return false;
    }
    GameObject* oldFatherObject = m_Father != nullptr ? m_Father->GetGameObjectPtr() : nullptr;
    GameObject* activating = oldFatherObject != nullptr && oldFatherObject->IsActivating() ? oldFatherObject
        : (parentObject != nullptr && parentObject->IsActivating() ? parentObject : nullptr);
    if (activating != nullptr)
    {
        ErrorStringMsg("Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.", GetName(), activating->GetName());
        return false;
    }
    if (newParent != nullptr && newParent->IsChildOf(*this))
        return false;
    MessageData noData;
    SendMessageToTransformHierarchy(*this, kOnBeforeTransformParentChanged, &noData);

    const bool keepWorldPose = (options & kWorldPositionStays) != 0;
    UI::RectTransform* rect = GetType() == TypeOf<UI::RectTransform>() ? static_cast<UI::RectTransform*>(this) : nullptr;
    TransformWorldPose pose{};
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (keepWorldPose)
    {
        pose = CaptureWorldPose(*hierarchy, index);
        if (rect != nullptr)
            rect->SaveWorldPositionAndSize(rectWorldPosition, rectSize);
    }

    Scene* formerScene = GetScene();
    const bool wasRoot = scene != nullptr;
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
    {
        TransformHierarchy& old = *hierarchy;
        const int32_t first = static_cast<int32_t>(index);
        const uint32_t count = old.deepChildCounts[first];
        if (newParent == nullptr)
        {
            MoveSubtreeToOwnStorage();
            accessKinds |= TransformHierarchyChangeDispatch::kInterestedInTransformAccess;
        }
        else if (newParent->hierarchy == &old)
            TransformHierarchy::MoveRunWithin(old, first, count, static_cast<int32_t>(newParent->index), static_cast<int32_t>(newParent->GetLastDescendantIndex()));
        else
        {
            newParent->EnsureHierarchyCapacity(count);
            TransformHierarchy::MoveRunToStorage(old, first, count, *newParent->hierarchy, static_cast<int32_t>(newParent->index), static_cast<int32_t>(newParent->GetLastDescendantIndex()));
            accessKinds |= TransformHierarchyChangeDispatch::kInterestedInTransformAccess;
        }
    }

    if (newParent != nullptr)
    {
        m_Father = newParent;
        newParent->m_Children.push_back(this);
    }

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
        if (RestoreWorldPose(h, static_cast<int32_t>(index), pose.position, pose.rotation, pose.rotationAndScale))
            TransformHierarchy::QueueChanges(h);
        if (rect != nullptr)
            rect->RestoreWorldPositionAndSize(rectWorldPosition, rectSize, 1);
        TransformHierarchy::QueueChanges(*hierarchy);
    }
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        hierarchyDispatch->DispatchSubtree(*hierarchy, index, accessKinds);
        if (oldFather != nullptr && oldFather->hierarchy != nullptr)
            hierarchyDispatch->DispatchParentChain(*oldFather->hierarchy, static_cast<int32_t>(oldFather->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
        if (newParent != nullptr)
            hierarchyDispatch->DispatchParentChain(*newParent->hierarchy, static_cast<int32_t>(newParent->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
    }

    if (own != nullptr && own->GetActiveCacheState() != GameObject::kActiveNotCached)
        own->ReevaluateActivation();

    SendMessageToTransformHierarchy(*this, kOnTransformParentChanged, &noData);
    if (oldFather != nullptr)
        oldFather->SendMessageAny(kOnTransformChildrenChanged, &noData);
    if (newParent != nullptr)
        newParent->SendMessageAny(kOnTransformChildrenChanged, &noData);

    // The scenes' root lists follow the move once the messages are out.
    if (wasRoot)
        s_SceneFunctions->removeRoot(*this);
    else if (newParent == nullptr && formerScene != nullptr && !IsPersistent())
        s_SceneFunctions->addRoot(*formerScene, *this);
    Scene* newScene = GetScene();
    if (own != nullptr && newScene != formerScene)
        s_SceneFunctions->gameObjectSceneChanged(*own, newScene, formerScene);
    return true;
}

void Transform::ReleaseOwnStorageForDestroy()
{
    if (hierarchy == nullptr || m_ReleasedStorage != nullptr)
        return;
    TransformHierarchy* storage = hierarchy;
    TransformHierarchy::ReleaseAllMembersAndDetach(*storage);
    m_ReleasedStorage = storage;
}

void Transform::DetachForDestroy()
{
    const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    if (hierarchy != nullptr)
    {
        TransformHierarchy::SyncFence(*hierarchy);
        if (hierarchyDispatch != nullptr)
            hierarchyDispatch->DispatchSubtree(*hierarchy, index, TransformHierarchyChangeDispatch::kInterestedInDestroy);
    }
    if (m_Father == nullptr)
    {
        ReleaseOwnStorageForDestroy();
        return;
    }

    // The last child is the usual one to go.
    TransformComList& siblings = m_Father->m_Children;
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
    {
        const size_t slot = m_Father->FindChildSlot(*this);
        if (slot < siblings.size())
            siblings.erase(siblings.begin() + slot);
    }
    m_DetachedForDestroy = true;

    TransformHierarchy* fatherStorage = m_Father->hierarchy;
    if (hierarchy != nullptr && hierarchy == fatherStorage)
    {
        const int32_t first = static_cast<int32_t>(index);
        TransformHierarchy::ReleaseRun(*hierarchy, first, hierarchy->deepChildCounts[first]);
        if (hierarchyDispatch != nullptr)
            hierarchyDispatch->DispatchParentChain(*fatherStorage, static_cast<int32_t>(m_Father->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
    }
    else
        ReleaseOwnStorageForDestroy();
    MessageData noData;
    m_Father->SendMessageAny(kOnTransformChildrenChanged, &noData);
}

void Transform::SetSiblingIndex(int position)
{
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    const size_t current = m_Father->FindChildSlot(*this);
    const size_t last = siblings.size() - 1;
    const size_t target = position < 0 ? last : std::min(size_t(position), last);
    if (current >= siblings.size() || current == target)
        return;
    siblings.erase(siblings.begin() + current);
    siblings.insert(siblings.begin() + target, this);

    if (TransformHierarchy* h = WriteHierarchy())
    {
        TransformHierarchy& storage = *h;
        const int32_t first = static_cast<int32_t>(index);
        const int32_t lastOfRun = TransformHierarchy::LastOfRun(storage, first, storage.deepChildCounts[first]);
        TransformHierarchy::UnlinkRun(storage, first, lastOfRun);
        const int32_t after = target == 0 ? static_cast<int32_t>(m_Father->index) : static_cast<int32_t>(siblings[target - 1]->GetLastDescendantIndex());
        TransformHierarchy::LinkRunAfter(storage, after, first, lastOfRun);
        if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
            hierarchyDispatch->DispatchParentChain(storage, static_cast<int32_t>(m_Father->index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            const uint64_t systems = dispatch->GetSystemsInterestedIn(1u << TransformChangeDispatch::kInterestedInSiblingOrder);
            MarkTransformChanged(storage, index, systems);
            MarkDescendantsChanged(storage, index, systems);
            dispatch->QueueHierarchyChanges(storage);
        }
    }
    MessageData noData;
    m_Father->SendMessageAny(kOnTransformChildrenChanged, &noData);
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
