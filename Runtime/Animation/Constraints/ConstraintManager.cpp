#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include <algorithm>
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/LazyStaticObject.h"

// No build of this engine registers a constraint component class: the record and the class ID
// exist for the classes that derive from it.
IMPLEMENT_REGISTER_CLASS(ConstraintBehaviour, 2100, .isAbstract = true);

const char* const kConstraintKindClassNames[kConstraintKindClassCount] = {
    "PositionConstraint", "RotationConstraint", "ScaleConstraint", "AimConstraint", "ParentConstraint", "LookAtConstraint",
};

// Helpers named apart: unity builds join this file with its neighbours.
namespace constraintmanager
{
typedef HashMap<ConstraintBehaviour*, int32_t> ConstraintSet;

LazyStaticObject s_Manager(MemLabelIdentifier::Animation, 16);

void ConstraintManagerUpdate()
{
    if (ConstraintManager* manager = s_Manager.Get<ConstraintManager>())
        manager->Update();
}

void InitializeConstraintManager(void*)
{
    s_Manager.SetRootNames("", "");
    s_Manager.Create<ConstraintManager>();
}

void CleanupConstraintManager(void*)
{
    s_Manager.Destroy<ConstraintManager>();
}

InitCleanupCallback s_ManagerNode(&InitializeConstraintManager, &CleanupConstraintManager, 0);

PlayerLoopCallback& ConstraintSystemSlot()
{
    return g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_ConstraintManagerUpdate];
}

bool ShouldEvaluateConstraint(Kestu::Component* component)
{
    if (!component->GetType()->IsDerivedFrom(TypeOf<ConstraintBehaviour>()))
        return false;
    const ConstraintBehaviour& constraint = *static_cast<ConstraintBehaviour*>(component);
    return constraint.IsEvaluationEnabled() && !constraint.GetSources().empty();
}

// The evaluable constraints of an active game object; newly added ones also go to added.
void CollectConstraintsOn(const GameObject& gameObject, ConstraintSet& set, dynamic_array<ConstraintBehaviour*>* added)
{
    if (!gameObject.IsActive())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (!ShouldEvaluateConstraint(&component))
            continue;
        ConstraintBehaviour* constraint = static_cast<ConstraintBehaviour*>(&component);
        if (set.Insert(constraint, 0).second && added != nullptr)
            added->push_back(constraint);
    }
}

void CollectConstraintsInHierarchy(const Transform& transform, ConstraintSet& set)
{
    CollectConstraintsOn(transform.GetGameObject(), set, nullptr);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectConstraintsInHierarchy(transform.GetChild(i), set);
}

void CollectConstraintsInParents(const Transform* transform, ConstraintSet& set, dynamic_array<ConstraintBehaviour*>& added)
{
    for (; transform != nullptr; transform = transform->GetParent())
        CollectConstraintsOn(transform->GetGameObject(), set, &added);
}

// Every constraint on the sources of the constraint, or on their ancestors, and transitively on
// theirs; a constraint already in the set is not expanded again, which ends cycles.
void CollectConstraintDependencies(const ConstraintBehaviour& constraint, ConstraintSet& set)
{
    dynamic_array<ConstraintBehaviour*> pending(MemLabelIdentifier::TempAlloc);
    const ConstraintBehaviour* current = &constraint;
    for (;;)
    {
        for (const ConstraintSource& source : current->GetSources())
            CollectConstraintsInParents(source.sourceTransform, set, pending);
        if (pending.empty())
            return;
        current = pending.back();
        pending.pop_back();
    }
}

float ClampedWeight(float weight)
{
    return weight > 0.0f ? (weight < 1.0f ? weight : 1.0f) : 0.0f; // NaN gives 0
}

TransformAccess AccessOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetTransformAccess() : TransformAccess{nullptr, 0};
}

void FillCommon(ConstraintBehaviour& constraint, ConstraintJobRecord& record, bool parentOffsets)
{
    record.constrained = constraint.GetGameObject().QueryTransform()->GetTransformAccess();
    const dynamic_array<ConstraintSource>& sources = constraint.GetSources();
    const ConstraintFields& fields = constraint.fields;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const Transform* transform = sources[i].sourceTransform;
        if (transform == nullptr)
            continue;
        record.sources.push_back(transform->GetTransformAccess());
        record.weights.push_back(sources[i].weight);
        const bool hasOffsets = parentOffsets && i < fields.translationOffsets.size() && i < fields.rotationOffsets.size();
        record.translationOffsets.push_back(hasOffsets ? fields.translationOffsets[i] : Vector3f());
        record.rotationOffsets.push_back(hasOffsets ? fields.rotationOffsets[i] : Vector3f());
    }
    const int32_t mode = constraint.GetEvaluationMode();
    record.weight = mode == 2 ? 1.0f : ClampedWeight(constraint.GetWeight());
}

void BuildKindRecord(ConstraintKindClass kindClass, ConstraintBehaviour& constraint, ConstraintJobRecord& record)
{
    const ConstraintFields& fields = constraint.fields;
    const int32_t mode = constraint.GetEvaluationMode();
    const bool enabled = constraint.GetOffsetsAndAxesEnabled();
    const bool restOn = mode == 0;
    const bool offsetOn = (enabled && mode == 0) || mode == 3;
    const bool allAxes = !enabled || mode != 0;
    const int32_t axes = allAxes ? kConstraintAxesAll : GetConstraintAxisMask(fields.axes);
    const Vector3f zero;
    const Vector3f one(1.0f, 1.0f, 1.0f);

    FillCommon(constraint, record, kindClass == kParentConstraintClass);
    switch (kindClass)
    {
        case kPositionConstraintClass:
            record.kind = kConstraintPosition;
            record.rest.translation = restOn ? fields.restValue : zero;
            record.offset.translation = offsetOn ? fields.offsetValue : zero;
            record.translationAxes = axes;
            break;
        case kRotationConstraintClass:
            record.kind = kConstraintRotation;
            record.rest.rotation = restOn ? fields.restValue : zero;
            record.offset.rotation = offsetOn ? fields.offsetValue : zero;
            record.rotationAxes = axes;
            break;
        case kScaleConstraintClass:
            record.kind = kConstraintScale;
            record.rest.scale = restOn ? fields.restValue : one;
            record.offset.scale = offsetOn ? fields.offsetValue : one;
            record.scaleAxes = axes;
            break;
        case kParentConstraintClass:
            record.kind = kConstraintParent;
            record.rest.translation = restOn ? fields.restValue : zero;
            record.rest.rotation = restOn ? fields.restRotation : zero;
            record.offset = ConstraintPose{zero, zero, zero};
            record.translationAxes = allAxes ? kConstraintAxesAll : GetConstraintAxisMask(fields.axes, 0);
            record.rotationAxes = allAxes ? kConstraintAxesAll : GetConstraintAxisMask(fields.axes, 1);
            break;
        case kAimConstraintClass:
            record.kind = kConstraintAim;
            record.rest.rotation = restOn ? fields.restValue : zero;
            record.offset.rotation = offsetOn ? fields.offsetValue : zero;
            record.rotationAxes = axes;
            record.aimVector = Vector4f(fields.aimVector.x, fields.aimVector.y, fields.aimVector.z, 0.0f);
            record.upVector = Vector4f(fields.upVector.x, fields.upVector.y, fields.upVector.z, 0.0f);
            record.worldUpVector = Vector4f(fields.worldUpVector.x, fields.worldUpVector.y, fields.worldUpVector.z, 0.0f);
            record.worldUpType = fields.worldUpType;
            record.worldUpObject = AccessOf(fields.worldUpObject);
            break;
        case kLookAtConstraintClass:
            record.kind = kConstraintAim;
            record.rest.rotation = enabled && restOn ? fields.restValue : zero;
            record.offset.rotation = offsetOn ? fields.offsetValue : zero;
            record.rotationAxes = kConstraintAxesAll;
            record.weight = constraint.GetWeight();
            record.aimVector = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
            record.upVector = Vector4f(fields.upVector.x, fields.upVector.y, fields.upVector.z, 0.0f);
            record.worldUpType = fields.useUpObject ? 1 : 0;
            record.worldUpObject = AccessOf(fields.worldUpObject);
            break;
        default:
            break;
    }
}
} // namespace constraintmanager

void ApplyConstraintOutputs(const ConstraintJobData& data)
{
    using namespace constraintmanager;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (size_t i = 0; i < data.records.size(); ++i)
    {
        const TransformAccess& access = data.records[i].constrained;
        const TransformTRS& current = access.hierarchy->localTRS[access.index];
        const ConstraintOutputPose& output = data.localOutputs[i];
        const int32_t flags = data.changeFlags[i];
        const math::float4 t = (flags & kConstraintChangeTranslation) ? math::Set(output.translation.x, output.translation.y, output.translation.z, 0.0f) : current.t;
        const math::float4 q = (flags & kConstraintChangeRotation) ? math::Load(&output.rotation.x) : current.q;
        const math::float4 s = (flags & kConstraintChangeScale) ? math::Set(output.scale.x, output.scale.y, output.scale.z, 0.0f) : current.s;
        if (SetLocalTRSWithChangeFlags(*access.hierarchy, access.index, t, q, s, 0) && dispatch != nullptr)
            dispatch->QueueTransformAccessChanges(access);
    }
}

ConstraintManager* GetConstraintManagerPtr()
{
    using namespace constraintmanager;
    return s_Manager.Get<ConstraintManager>();
}

int32_t BuildConstraintJobRecords(ConstraintBehaviour& constraint, dynamic_array<ConstraintJobRecord>& records)
{
    using namespace constraintmanager;
    if (constraint.GetGameObject().QueryTransform() == nullptr)
        return 0;
    int32_t built = 0;
    for (int32_t k = 0; k < kConstraintKindClassCount; ++k)
    {
        const TypeRecord* kind = FindTypeByName(kConstraintKindClassNames[k]);
        if (kind == nullptr || !constraint.GetType()->IsDerivedFrom(kind))
            continue;
        records.push_back(ConstraintJobRecord());
        BuildKindRecord(static_cast<ConstraintKindClass>(k), constraint, records.back());
        ++built;
    }
    return built;
}

void CollectAndOrderConstraints(BaseBehaviourManager& manager, dynamic_array<ConstraintEntry>& entries)
{
    using namespace constraintmanager;
    entries.clear();
    manager.ForEachBehaviour([&entries](Behaviour* behaviour) {
        if (ShouldEvaluateConstraint(behaviour))
            entries.push_back(ConstraintEntry{0, static_cast<ConstraintBehaviour*>(behaviour)});
    });
    if (entries.empty())
        return;

    // Of several constraints on one game object, the last in the list gets 1, the one before it
    // 2, and so on.
    HashMap<GameObject*, int32_t> counters(MemLabelIdentifier::TempAlloc);
    for (size_t i = entries.size(); i-- > 0;)
    {
        int32_t& counter = counters[entries[i].behaviour->GetGameObjectPtr()];
        entries[i].order = ++counter;
    }

    // A constraint runs before those below its game object.
    dynamic_array<int32_t> snapshot(entries.size(), MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ConstraintSet set(MemLabelIdentifier::TempAlloc);
        GameObject* own = entries[i].behaviour->GetGameObjectPtr();
        if (const Transform* transform = own->QueryTransform())
            CollectConstraintsInHierarchy(*transform, set);
        for (const auto& bucket : set)
            if (bucket.key->GetGameObjectPtr() != own)
                ++entries[i].order;
        snapshot[i] = entries[i].order;
    }

    // A constraint on which others depend runs before them.
    HashMap<ConstraintBehaviour*, int32_t> indices(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < entries.size(); ++i)
        indices.Insert(entries[i].behaviour, static_cast<int32_t>(i));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ConstraintSet dependencies(MemLabelIdentifier::TempAlloc);
        CollectConstraintDependencies(*entries[i].behaviour, dependencies);
        for (const auto& bucket : dependencies)
        {
            auto found = indices.Find(bucket.key);
            if (found != indices.end())
                entries[found->value].order += snapshot[i];
        }
    }

    std::stable_sort(entries.begin(), entries.end(), [](const ConstraintEntry& a, const ConstraintEntry& b) { return a.order > b.order; });
}

void GroupConstraints(const dynamic_array<ConstraintEntry>& entries, dynamic_array<ConstraintGroup>& groups)
{
    for (const ConstraintEntry& entry : entries)
    {
        ConstraintGroup* group = nullptr;
        for (ConstraintGroup& candidate : groups)
            if (candidate.order == entry.order)
                group = &candidate;
        if (group == nullptr)
        {
            groups.push_back(ConstraintGroup{entry.order, dynamic_array<ConstraintBehaviour*>(MemLabelIdentifier::TempAlloc)});
            group = &groups.back();
        }
        group->constraints.push_back(entry.behaviour);
    }
}

ConstraintManager::ConstraintManager() : m_Fence(), m_LastScheduledGroupCount(0)
{
    using namespace constraintmanager;
    ConstraintSystemSlot() = &ConstraintManagerUpdate;
}

ConstraintManager::~ConstraintManager()
{
    using namespace constraintmanager;
    if (ConstraintSystemSlot() == &ConstraintManagerUpdate)
        ConstraintSystemSlot() = nullptr;
}

void ConstraintManager::Update()
{
    m_LastScheduledGroupCount = 0;
    IntegrateLists();
    dynamic_array<ConstraintEntry> entries(MemLabelIdentifier::TempAlloc);
    CollectAndOrderConstraints(*this, entries);
    if (entries.empty())
        return;
    dynamic_array<ConstraintGroup> groups(MemLabelIdentifier::TempAlloc);
    GroupConstraints(entries, groups);

    // A group is applied before the next is built, so later groups see its results.
    for (const ConstraintGroup& group : groups)
    {
        ConstraintJobData data;
        for (ConstraintBehaviour* constraint : group.constraints)
            BuildConstraintJobRecords(*constraint, data.records);
        if (data.records.empty())
            continue;
        data.ResetOutputs();
        const int32_t jobs = ConfigureJobRanges(data.ranges, static_cast<int32_t>(data.records.size()), 1);
        ScheduleJobForEach(m_Fence, &EvaluateConstraintsJob, &data, static_cast<uint32_t>(jobs));
        ++m_LastScheduledGroupCount;
        SyncJobGroupHandle(m_Fence);
        ApplyConstraintOutputs(data);
    }
}
