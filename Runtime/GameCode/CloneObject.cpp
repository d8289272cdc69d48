#include "Runtime/GameCode/CloneObject.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneChangeNotification.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// The transfer options of the three passes over a copied object.
constexpr uint32_t kCloneWriteFlags = kTransferObjectCopy;
constexpr uint32_t kCloneReadFlags = kTransferCloneReadCopy | kTransferObjectCopy | kTransferCloneRemapRead;
constexpr uint32_t kCloneRemapFlags = kTransferObjectCopy | kTransferCloneRemapRead;
// Awake mode of copies.
constexpr int32_t kCloneAwakeMode = 4;

const char kPersistentParentMessage[] = "Cannot instantiate objects with a parent which is persistent. New object will be created without a parent.";
const char kDestroyedParentMessage[] = "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";

// A new object of the source's class; the caller holds the object-creation lock.
Object* ProduceClone(Object& source, TempRemapTable& remap)
{
    Object* copy = ProduceObject(Object::GetTypeStatic(), source.GetType(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::LockHeld);
    if (copy != nullptr)
        remap.push_back(RemapPair{source.GetInstanceID(), copy->GetInstanceID()});
    return copy;
}

// The transform a game object or one of its components hangs in, or null.
Transform* SubtreeRootOf(Object& object)
{
    GameObject* gameObject = object.Is<GameObject>() ? static_cast<GameObject*>(&object)
        : object.Is<Kestu::Component>()             ? static_cast<Kestu::Component&>(object).GetGameObjectPtr()
                                                    : nullptr;
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

// A copy of the game object of a source transform, with copies of all its components; the copy of
// the transform is returned (the source transform itself when it has no game object).
Transform* CloneGameObjectOf(Transform& sourceTransform, TempRemapTable& remap)
{
    GameObject* source = sourceTransform.GetGameObjectPtr();
    if (source == nullptr)
    {
        Object* copy = ProduceClone(sourceTransform, remap);
        return copy != nullptr ? static_cast<Transform*>(copy) : nullptr;
    }
    GameObject* gameObject = static_cast<GameObject*>(
        ProduceObject(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::LockHeld));
    if (gameObject == nullptr)
        return nullptr;
    remap.push_back(RemapPair{source->GetInstanceID(), gameObject->GetInstanceID()});
    GameObject::CopyBasicFields(*source, *gameObject);
    for (int i = 0; i < source->GetComponentCount(); ++i)
    {
        Object* copy = ProduceClone(source->GetComponentAtIndex(i), remap);
        if (copy != nullptr)
            gameObject->AppendComponentNoNotify(static_cast<Kestu::Component*>(copy));
    }
    return gameObject->QueryTransform();
}

// Copies the subtree of sourceRoot: new game objects and components, and the transforms' slots,
// either into a storage of their own or appended below parent in the parent's storage. Returns
// the copy of sourceRoot.
Transform* CloneTransformSubtree(Transform& sourceRoot, Transform* parent, TempRemapTable& remap)
{
    // The parent's storage grows first: it may be the source's own, whose slots then move.
    if (parent != nullptr)
        parent->EnsureHierarchyCapacity(sourceRoot.CountSubtree());
    const TransformAccess sourceAccess = sourceRoot.GetTransformAccess();
    if (sourceAccess.hierarchy == nullptr)
        return nullptr;
    const TransformHierarchy& source = *sourceAccess.hierarchy;
    const uint32_t count = source.deepChildCounts[sourceAccess.index];

    TransformHierarchy* target = nullptr;
    int32_t parentSlot = -1;
    if (parent != nullptr)
    {
        const TransformAccess parentAccess = parent->GetTransformAccess();
        target = parentAccess.hierarchy;
        parentSlot = static_cast<int32_t>(parentAccess.index);
    }
    else
        target = CreateTransformHierarchy(count, MemLabelIdentifier::Transform);
    if (target == nullptr)
        return nullptr;
    TransformHierarchy& h = *target;

    KESTU_ALLOC_TEMP(slots, int32_t, count);
    KESTU_ALLOC_TEMP(sourceBySlot, Transform*, h.capacity);
    KESTU_ALLOC_TEMP(sourceToNewSlot, int32_t, source.capacity);
    std::memset(sourceBySlot, 0, sizeof(Transform*) * h.capacity);
    TransformHierarchy::TakeFreeRun(h, count, slots);

    // Copies watch what their classes watch; everything watching them hears of them.
    const uint64_t changeSystems = GetClassBoundChangeSystems() | Transform::GetHasChangedSystemMask();
    const uint32_t hierarchySystems = GetClassBoundHierarchySystems();
    int32_t from = static_cast<int32_t>(sourceAccess.index);
    for (uint32_t k = 0; k < count && from >= 0; ++k, from = source.nextIndices[from])
    {
        const int32_t to = slots[k];
        sourceToNewSlot[from] = to;
        Transform* sourceTransform = source.transforms[from];
        sourceBySlot[to] = sourceTransform;
        h.localTRS[to] = source.localTRS[from];
        h.transformType[to] = source.transformType[from];
        h.deepChildCounts[to] = source.deepChildCounts[from];
        h.parentIndices[to] = k == 0 ? parentSlot : sourceToNewSlot[source.parentIndices[from]];
        h.systemInterested[to] = (source.systemInterested[from] & changeSystems) | Transform::GetHasChangedSystemMask();
        h.systemChanged[to] = h.systemInterested[to];
        h.hierarchySystemInterested[to] = source.hierarchySystemInterested[from] & hierarchySystems;
        h.combinedSystemInterest |= h.systemInterested[to];
        h.combinedSystemChanged |= h.systemChanged[to];
        h.transforms[to] = sourceTransform != nullptr ? CloneGameObjectOf(*sourceTransform, remap) : nullptr;
    }

    TransformHierarchy::RebindClonedTransforms(h, sourceBySlot, sourceToNewSlot, static_cast<uint32_t>(slots[0]));
    Transform* root = h.transforms[slots[0]];
    // The hierarchy holds the local poses; a rect transform's layout lives in the transform itself.
    for (uint32_t k = 0; k < count; ++k)
    {
        Transform* copy = h.transforms[slots[k]];
        if (copy == nullptr)
            continue;
        copy->SyncFieldsFromHierarchy();
        const Transform* original = sourceBySlot[slots[k]];
        if (original != nullptr && copy->Is<UI::RectTransform>() && original->Is<UI::RectTransform>())
            static_cast<UI::RectTransform*>(copy)->CopyLayoutFrom(*static_cast<const UI::RectTransform*>(original));
    }

    if (parent != nullptr)
    {
        TransformHierarchy::LinkRunBelow(h, parentSlot, slots[0], slots[count - 1], count);
        if (root != nullptr)
            parent->GetChildrenInternal().push_back(root);
    }
    else if (root != nullptr)
    {
        if (Scene* scene = sourceRoot.GetScene())
        {
            scene->AddRootTransform(*root);
            if (GameObject* gameObject = root->GetGameObjectPtr())
                NotifyGameObjectSceneChanged(*gameObject, scene, nullptr);
        }
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchyChanges(h);
    return root;
}

// The copy's root takes the source root's world position, rotation and scale; a rect transform
// also keeps the source's world position and rectangle size under its new anchors.
void CopyWorldPose(Transform& sourceRoot, Transform& copyRoot)
{
    const TransformAccess source = sourceRoot.GetTransformAccess();
    const TransformAccess copy = copyRoot.GetTransformAccess();
    if (source.hierarchy == nullptr || copy.hierarchy == nullptr)
        return;
    const bool rect = copyRoot.GetType() == TypeOf<UI::RectTransform>() && sourceRoot.Is<UI::RectTransform>();
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (rect)
        static_cast<UI::RectTransform&>(sourceRoot).SaveWorldPositionAndSize(rectWorldPosition, rectSize);
    const TransformWorldPose pose = CaptureWorldPose(*source.hierarchy, source.index);
    if (RestoreWorldPose(*copy.hierarchy, static_cast<int32_t>(copy.index), pose.position, pose.rotation, pose.rotationAndScale))
        copyRoot.QueueChanges();
    if (rect)
        static_cast<UI::RectTransform&>(copyRoot).RestoreWorldPositionAndSize(rectWorldPosition, rectSize, 1);
}

void AppendCloneSuffix(Object& copy)
{
    const basic_string name = FormatString("%s(Clone)", copy.GetName());
    copy.SetName(name.c_str());
}

// The parent hears of its new child.
void NotifyParentOfNewChild(Transform& parent)
{
    const TransformAccess access = parent.GetTransformAccess();
    if (const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        if (access.hierarchy != nullptr)
            dispatch->DispatchParentChain(*access.hierarchy, static_cast<int32_t>(access.index), TransformHierarchyChangeDispatch::kInterestedInChildHierarchy);
    parent.SendMessageAny(kOnTransformChildrenChanged, nullptr);
}

// The root transform of a copy that is a game object or a component.
Transform* CopyRoot(Object* copy)
{
    return copy != nullptr ? SubtreeRootOf(*copy) : nullptr;
}

// World position, then rotation, on the copy's root; a rect transform is post-loaded first and
// the pending rect-transform changes are applied after.
void PlaceCopyRoot(Object* copy, const Vector3f& position, const Quaternionf& rotation)
{
    Transform* root = CopyRoot(copy);
    if (root == nullptr)
        return;
    const bool rect = root->Is<UI::RectTransform>();
    if (rect)
        root->PostLoad(kPostLoadModeDefault);
    root->SetPosition(position);
    root->SetRotation(rotation);
    // The anchored positions follow the moved root at once.
    if (rect)
        UI::RectTransform::UpdateAllChangedRectTransforms();
}

bool SortsBefore(const RemapPair& a, const RemapPair& b)
{
    return a.source < b.source;
}

const RemapPair* FindPair(const TempRemapTable& remap, int32_t source)
{
    const RemapPair key{source, 0};
    const RemapPair* found = std::lower_bound(remap.begin(), remap.end(), key, &SortsBefore);
    return found != remap.end() && found->source == source ? found : nullptr;
}
} // namespace

int32_t RemapFunctorTempRemapTable::Remap(int32_t instanceID) const
{
    const RemapPair* pair = FindPair(m_Table, instanceID);
    return pair != nullptr ? pair->copy : instanceID;
}

int32_t RemapFunctorTempRemapTable::Visit(void* functor, int32_t instanceID, uint32_t)
{
    return static_cast<const RemapFunctorTempRemapTable*>(functor)->Remap(instanceID);
}

Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& remap)
{
    LockObjectCreation();
    if (Transform* sourceRoot = SubtreeRootOf(source))
        CloneTransformSubtree(*sourceRoot, parent, remap);
    else
        ProduceClone(source, remap);
    std::sort(remap.begin(), remap.end(), &SortsBefore);
    UnlockObjectCreation();

    // Transforms and game objects were copied above; everything else goes through the stream.
    BlockMemoryCacheWriter stream(MemLabelIdentifier::TempAlloc);
    RemapFunctorTempRemapTable functor(remap);
    PPtrVisitTransfer remapping(&RemapFunctorTempRemapTable::Visit, &functor, true, kCloneRemapFlags);
    for (const RemapPair& pair : remap)
    {
        Object* original = InstanceIDMapFind(pair.source);
        Object* copy = InstanceIDMapFind(pair.copy);
        if (original == nullptr || copy == nullptr || copy->Is<Transform>() || copy->Is<GameObject>())
            continue;
        LayoutBinaryWriter writer(kCloneWriteFlags);
        writer.BeginWriting(stream);
        writer.TransferObject(*original);
        writer.CompleteWriting();

        MemoryCacherReadBlocks blocks(stream.GetBlocks(), stream.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
        LayoutBinaryReader reader(kCloneReadFlags);
        reader.SetMemLabel(copy->GetMemoryLabel());
        reader.BeginReading(blocks, 0, stream.GetFileLength());
        reader.TransferObject(*copy);
        reader.EndReading();
    }
    // Remapped once every copy is read: a copied behaviour has its script instance only after its
    // own read, and a reference to it from a copy read earlier would otherwise become null.
    for (const RemapPair& pair : remap)
    {
        Object* copy = InstanceIDMapFind(pair.copy);
        if (InstanceIDMapFind(pair.source) == nullptr || copy == nullptr || copy->Is<Transform>() || copy->Is<GameObject>())
            continue;
        remapping.TransferObject(*copy);
    }

    const RemapPair* pair = FindPair(remap, source.GetInstanceID());
    return pair != nullptr ? InstanceIDMapFind(pair->copy) : nullptr;
}

Object* AwakeAndActivateClonedObjects(Object* copy, const TempRemapTable& remap)
{
    if (copy == nullptr)
        return nullptr;
    const int32_t copyID = copy->GetInstanceID();
    PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
    for (const RemapPair& pair : remap)
    {
        if (Object* object = InstanceIDMapFind(pair.copy))
        {
            object->SetHideFlags(0);
            queue.Add(*object);
        }
    }
    queue.AwakeAllInScriptOrder(kCloneAwakeMode);

    Object* result = InstanceIDMapFind(copyID);
    if (result == nullptr || !result->Is<Transform>())
        return result;
    GameObject* gameObject = static_cast<Transform*>(result)->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : result;
}

namespace
{
TempRemapTable MakeRemapTable()
{
    TempRemapTable remap(MemLabelIdentifier::TempAlloc);
    remap.reserve(64);
    return remap;
}
} // namespace

Object* CloneObject(Object& source)
{
    TempRemapTable remap = MakeRemapTable();
    Object* copy = CloneObjectImpl(source, nullptr, remap);
    if (copy != nullptr)
        AppendCloneSuffix(*copy);
    return AwakeAndActivateClonedObjects(copy, remap);
}

Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays)
{
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParentMessage);
        return CloneObject(source);
    }
    TempRemapTable remap = MakeRemapTable();
    Object* copy = CloneObjectImpl(source, &parent, remap);
    if (copy != nullptr)
    {
        AppendCloneSuffix(*copy);
        Transform* sourceRoot = SubtreeRootOf(source);
        Transform* copyRoot = CopyRoot(copy);
        if (worldPositionStays && sourceRoot != nullptr && copyRoot != nullptr)
            CopyWorldPose(*sourceRoot, *copyRoot);
    }
    Object* result = AwakeAndActivateClonedObjects(copy, remap);
    NotifyParentOfNewChild(parent);
    return result;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable remap = MakeRemapTable();
    Object* copy = CloneObjectImpl(source, nullptr, remap);
    if (copy != nullptr)
    {
        AppendCloneSuffix(*copy);
        PlaceCopyRoot(copy, position, rotation);
    }
    return AwakeAndActivateClonedObjects(copy, remap);
}

Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* parentObject = parent.GetGameObjectPtr();
    if (parentObject != nullptr && parentObject->IsDestroying())
    {
        ErrorStringObject(kDestroyedParentMessage, parentObject->GetInstanceID());
        return InstantiateObject(source, position, rotation);
    }
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParentMessage);
        return InstantiateObject(source, position, rotation);
    }
    TempRemapTable remap = MakeRemapTable();
    Object* copy = CloneObjectImpl(source, &parent, remap);
    if (copy != nullptr)
    {
        AppendCloneSuffix(*copy);
        PlaceCopyRoot(copy, position, rotation);
    }
    Object* result = AwakeAndActivateClonedObjects(copy, remap);
    NotifyParentOfNewChild(parent);
    return result;
}
