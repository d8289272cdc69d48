#include "Runtime/Transform/TransformHierarchy.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryLayoutBuilder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMaths.h"

using namespace math;

namespace
{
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
} // namespace

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* header = nullptr;
    TransformTRS* localTRS = nullptr;
    int32_t* parentIndices = nullptr;
    uint32_t* deepChildCounts = nullptr;
    Transform** transforms = nullptr;
    uint64_t* systemChanged = nullptr;
    uint64_t* systemInterested = nullptr;
    uint32_t* hierarchySystemInterested = nullptr;
    uint32_t* transformType = nullptr;
    int32_t* nextIndices = nullptr;
    int32_t* prevIndices = nullptr;

    MemoryLayoutBuilder layout;
    layout.AddMember(&header, 1);
    layout.AddMember(&localTRS, capacity, 16); // one SIMD register per vector
    layout.AddMember(&parentIndices, capacity);
    layout.AddMember(&deepChildCounts, capacity);
    layout.AddMember(&transforms, capacity);
    layout.AddMember(&systemChanged, capacity);
    layout.AddMember(&systemInterested, capacity);
    layout.AddMember(&hierarchySystemInterested, capacity);
    layout.AddMember(&transformType, capacity);
    layout.AddMember(&nextIndices, capacity);
    layout.AddMember(&prevIndices, capacity);
    if (layout.AllocateAndAssign(label) == nullptr)
        return nullptr;

    TransformHierarchy* h = new (header) TransformHierarchy();
    h->capacity = capacity;
    h->firstFree = capacity != 0 ? 0 : -1;
    h->localTRS = localTRS;
    h->parentIndices = parentIndices;
    h->deepChildCounts = deepChildCounts;
    h->transforms = transforms;
    h->changeDispatchIndex = -1;
    h->combinedSystemChanged = 0;
    h->localChangeSystems = 0;
    h->translationSystems = 0;
    h->rotationSystems = 0;
    h->scaleSystems = 0;
    h->systemChanged = systemChanged;
    h->systemInterested = systemInterested;
    h->combinedSystemInterest = 0;
    h->hierarchySystemInterested = hierarchySystemInterested;
    h->transformType = transformType;
    h->nextIndices = nextIndices;
    h->prevIndices = prevIndices;
    h->memLabel = label;
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->CopyCachedSystemMasks(*h);

    for (uint32_t i = 0; i < capacity; ++i)
    {
        TransformTRS& trs = h->localTRS[i];
        trs.t = math::Zero();
        trs.q = math::Set(0.0f, 0.0f, 0.0f, 1.0f);
        trs.s = math::Set(1.0f, 1.0f, 1.0f, 0.0f);
        h->parentIndices[i] = -1;
        h->deepChildCounts[i] = 0;
        h->transforms[i] = nullptr;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
        h->transformType[i] = kNoScaleTransform;
        h->nextIndices[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        h->prevIndices[i] = static_cast<int32_t>(i) - 1;
    }
    return h;
}

namespace
{
// The change dispatch must never hand out a freed storage.
void DequeueFromChangeDispatch(TransformHierarchy& hierarchy)
{
    if (hierarchy.changeDispatchIndex != -1)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->DequeueHierarchy(hierarchy);
}
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    DequeueFromChangeDispatch(*hierarchy);
    FreeReleasedTransformHierarchy(hierarchy);
}

void FreeReleasedTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    const MemLabelId label = hierarchy->memLabel;
    hierarchy->~TransformHierarchy();
    FreeMemory(hierarchy, label);
}

bool TransformHierarchy::SetLocalTranslation(TransformHierarchy& h, uint32_t index, math::float4 t, uint64_t extraSystems, uint64_t excludedSystems)
{
    TransformTRS& trs = h.localTRS[index];
    if (!DiffersXYZ(t, trs.t))
        return false;
    trs.t = t;
    MarkTransformChanged(h, index, (h.localChangeSystems | h.translationSystems | extraSystems) & ~excludedSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, (h.translationSystems | extraSystems) & ~excludedSystems);
    return true;
}

bool TransformHierarchy::SetLocalRotation(TransformHierarchy& h, uint32_t index, math::float4 q, uint64_t extraSystems)
{
    TransformTRS& trs = h.localTRS[index];
    const math::float4 value = NormalizeRotation(q);
    if (!DiffersXYZW(value, trs.q))
        return false;
    trs.q = value;
    MarkTransformChanged(h, index, h.localChangeSystems | h.rotationSystems | extraSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | extraSystems);
    return true;
}

bool TransformHierarchy::SetLocalScale(TransformHierarchy& h, uint32_t index, math::float4 s, uint64_t extraSystems)
{
    TransformTRS& trs = h.localTRS[index];
    if (!DiffersXYZ(s, trs.s))
        return false;
    trs.s = s;
    UpdateTransformType(h, index);
    MarkTransformChanged(h, index, h.localChangeSystems | h.scaleSystems | extraSystems);
    if (h.deepChildCounts[index] > 1)
        MarkDescendantsChanged(h, index, h.translationSystems | h.rotationSystems | h.scaleSystems | extraSystems);
    return true;
}

bool TransformHierarchy::SetLocalTRS(TransformHierarchy& h, uint32_t index, math::float4 t, math::float4 q, math::float4 s, uint64_t extraSystems)
{
    const bool translation = SetLocalTranslation(h, index, t, extraSystems);
    const bool rotation = SetLocalRotation(h, index, q, extraSystems);
    const bool scale = SetLocalScale(h, index, s, extraSystems);
    return translation || rotation || scale;
}

uint32_t TransformHierarchy::UpdateTransformType(TransformHierarchy& hierarchy, uint32_t index)
{
    const float kTolerance = 1e-4f;
    alignas(16) float s[4];
    _mm_store_ps(s, hierarchy.localTRS[index].s);

    uint32_t bits = kNoScaleTransform;
    const int negatives = (std::signbit(s[0]) ? 1 : 0) + (std::signbit(s[1]) ? 1 : 0) + (std::signbit(s[2]) ? 1 : 0);
    if (negatives & 1)
        bits |= kOddNegativeScaleTransform;

    const bool differ = std::fabs(s[0] - s[1]) > kTolerance || std::fabs(s[0] - s[2]) > kTolerance || std::fabs(s[1] - s[2]) > kTolerance;
    if (differ || (bits & kOddNegativeScaleTransform))
        bits |= kNonUniformScaleTransform;
    else if (std::fabs(s[0] - 1.0f) > kTolerance || std::fabs(s[1] - 1.0f) > kTolerance || std::fabs(s[2] - 1.0f) > kTolerance)
        bits |= kUniformScaleTransform;

    hierarchy.transformType[index] = bits;
    return bits;
}

uint32_t TransformHierarchy::CalculateGlobalTransformType(const TransformHierarchy& hierarchy, uint32_t index)
{
    uint32_t bits = 0;
    for (int32_t slot = static_cast<int32_t>(index); slot >= 0; slot = slot != 0 ? hierarchy.parentIndices[slot] : -1)
    {
        const uint32_t own = hierarchy.transformType[slot];
        bits = ((bits ^ own) & kOddNegativeScaleTransform) | ((bits | own) & ~uint32_t(kOddNegativeScaleTransform));
    }
    if (bits & kNonUniformScaleTransform)
        bits &= ~uint32_t(kUniformScaleTransform);
    return bits;
}

// --- storage surgery ---

void TransformHierarchy::CopySlot(const TransformHierarchy& from, int32_t source, TransformHierarchy& to, int32_t destination)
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

void TransformHierarchy::AddToAncestorCounts(TransformHierarchy& h, int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s >= 0; s = ParentSlot(h, s))
        h.deepChildCounts[s] = static_cast<uint32_t>(static_cast<int32_t>(h.deepChildCounts[s]) + delta);
}

void TransformHierarchy::FreeRun(TransformHierarchy& h, int32_t first, int32_t last)
{
    UnlinkRun(h, first, last);
    h.nextIndices[last] = h.firstFree;
    if (h.firstFree >= 0)
        h.prevIndices[h.firstFree] = last;
    h.firstFree = first;
}

void TransformHierarchy::UnlinkRun(TransformHierarchy& h, int32_t first, int32_t last)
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

void TransformHierarchy::LinkRunAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.prevIndices[first] = after;
    h.nextIndices[last] = next;
    if (next >= 0)
        h.prevIndices[next] = last;
}

int32_t TransformHierarchy::PopFreeSlot(TransformHierarchy& h)
{
    const int32_t slot = h.firstFree;
    h.firstFree = h.nextIndices[slot];
    if (h.firstFree >= 0)
        h.prevIndices[h.firstFree] = -1;
    h.nextIndices[slot] = -1;
    h.prevIndices[slot] = -1;
    return slot;
}

int32_t TransformHierarchy::LastOfRun(const TransformHierarchy& h, int32_t first, uint32_t count)
{
    int32_t slot = first;
    for (uint32_t n = 1; n < count && h.nextIndices[slot] >= 0; ++n)
        slot = h.nextIndices[slot];
    return slot;
}

int32_t TransformHierarchy::CopyRun(TransformHierarchy& from, int32_t first, uint32_t count, TransformHierarchy& to, const int32_t* destinations, int32_t rootParent)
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

bool TransformHierarchy::IsReferenced(const TransformHierarchy& h)
{
    for (uint32_t slot = 0; slot < h.capacity; ++slot)
        if (h.transforms[slot] != nullptr)
            return true;
    return false;
}

void TransformHierarchy::ReleaseMembers(TransformHierarchy& h, int32_t first, uint32_t count)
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

void TransformHierarchy::ReleaseAllMembersAndDestroy(TransformHierarchy& h)
{
    ReleaseAllMembersAndDetach(h);
    FreeReleasedTransformHierarchy(&h);
}

void TransformHierarchy::ReleaseAllMembersAndDetach(TransformHierarchy& h)
{
    for (uint32_t slot = 0; slot < h.capacity; ++slot)
        if (h.transforms[slot] != nullptr)
            ReleaseMembers(h, static_cast<int32_t>(slot), 1);
    DequeueFromChangeDispatch(h);
}

void TransformHierarchy::ReleaseRun(TransformHierarchy& h, int32_t first, uint32_t count)
{
    const int32_t parent = h.parentIndices[first];
    const int32_t last = LastOfRun(h, first, count);
    ReleaseMembers(h, first, count);
    FreeRun(h, first, last);
    AddToAncestorCounts(h, parent, -static_cast<int32_t>(count));
}

void TransformHierarchy::MoveRunWithin(TransformHierarchy& h, int32_t first, uint32_t count, int32_t newParent, int32_t insertAfter)
{
    const int32_t last = LastOfRun(h, first, count);
    UnlinkRun(h, first, last);
    AddToAncestorCounts(h, ParentSlot(h, first), -static_cast<int32_t>(count));
    LinkRunAfter(h, insertAfter, first, last);
    AddToAncestorCounts(h, newParent, static_cast<int32_t>(count));
    h.parentIndices[first] = newParent;
}

void TransformHierarchy::MoveRunToStorage(TransformHierarchy& from, int32_t first, uint32_t count, TransformHierarchy& target, int32_t newParent, int32_t insertAfter)
{
    const int32_t oldParent = ParentSlot(from, first);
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
    const int32_t last = CopyRun(from, first, count, target, slots, newParent);
    LinkRunAfter(target, insertAfter, slots[0], slots[count - 1]);
    AddToAncestorCounts(target, newParent, static_cast<int32_t>(count));
    if (first == 0)
    {
        if (!IsReferenced(from))
            DestroyTransformHierarchy(&from);
    }
    else
    {
        FreeRun(from, first, last);
        AddToAncestorCounts(from, oldParent, -static_cast<int32_t>(count));
    }
}

// --- storage management of the transforms ---

void Transform::ApplyFieldsToHierarchy()
{
    if (hierarchy == nullptr)
        return;
    // Jobs may still be writing the slot.
    TransformHierarchy::SyncFence(*hierarchy);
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
    // Jobs may still be writing the slot.
    TransformHierarchy::SyncFence(*hierarchy);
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
    TransformHierarchy::SyncFence(*hierarchy);
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->AddPermanentInterest(*hierarchy, index, componentClass);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->AddPermanentInterest(*hierarchy, index, componentClass);
}

void Transform::UpdateInterestsAfterComponentRemoved(const TypeRecord* componentClass)
{
    if (hierarchy == nullptr)
        return;
    TransformHierarchy::SyncFence(*hierarchy);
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
                TransformHierarchy::SyncFence(*old);
                previous.push_back(old);
            }
            TransformHierarchy::CopySlot(*old, static_cast<int32_t>(oldSlot), *h, static_cast<int32_t>(slot));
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

    TransformHierarchy::QueueChanges(*h);
    // Storages left without members are freed; one still used by transforms outside this tree
    // (links changed without it) stays theirs.
    for (TransformHierarchy* old : previous)
        if (!TransformHierarchy::IsReferenced(*old))
            DestroyTransformHierarchy(old);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kInterestedInTransformAccess);
}

void Transform::DestroyHierarchyStorage()
{
    if (hierarchy == nullptr)
        return;
    TransformHierarchy& h = *hierarchy;
    TransformHierarchy::SyncFence(h);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(h, 0, TransformHierarchyChangeDispatch::kInterestedInHierarchyClear);
    for (uint32_t slot = 0; slot < h.capacity; ++slot)
        if (h.transforms[slot] != nullptr)
            TransformHierarchy::ReleaseMembers(h, static_cast<int32_t>(slot), 1);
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
    TransformHierarchy::SyncFence(old);
    const uint32_t used = old.deepChildCounts[0];
    if (capacity < used)
    {
        ErrorStringMsg("A transform hierarchy of %u transforms cannot shrink to %u slots.", used, capacity);
        return;
    }

    TransformHierarchy* h = CreateTransformHierarchy(capacity, old.memLabel);
    // The used chain becomes 0, 1, ..., used - 1; the other slots are free.
    TransformHierarchy::CopyRun(old, 0, used, *h, nullptr, -1);
    for (uint32_t slot = 0; slot < capacity; ++slot)
    {
        const bool inUse = slot < used;
        const uint32_t end = inUse ? used : capacity;
        const uint32_t start = inUse ? 0 : used;
        h->nextIndices[slot] = slot + 1 < end ? static_cast<int32_t>(slot + 1) : -1;
        h->prevIndices[slot] = slot > start ? static_cast<int32_t>(slot - 1) : -1;
    }
    h->firstFree = used < capacity ? static_cast<int32_t>(used) : -1;

    if (!TransformHierarchy::IsReferenced(old))
        DestroyTransformHierarchy(&old);
    TransformHierarchy::QueueChanges(*h);
    if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kInterestedInTransformAccess);
}

void Transform::MoveSubtreeToOwnStorage()
{
    TransformHierarchy& old = *hierarchy;
    TransformHierarchy::SyncFence(old);
    const int32_t first = static_cast<int32_t>(index);
    const uint32_t count = old.deepChildCounts[first];
    const int32_t parent = old.parentIndices[first];
    TransformHierarchy* h = CreateTransformHierarchy(count, GetMemoryLabel());
    h->firstFree = -1;
    const int32_t last = TransformHierarchy::CopyRun(old, first, count, *h, nullptr, -1);
    TransformHierarchy::FreeRun(old, first, last);
    TransformHierarchy::AddToAncestorCounts(old, parent, -static_cast<int32_t>(count));
    TransformHierarchy::QueueChanges(*h);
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
