#include "Runtime/Animation/RuntimeAnimatorController.h"
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(RuntimeAnimatorController, 93, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)

StateRange FindBehaviourRange(const StateKey& key, const StateMachineBehaviourVectorDescription& description)
{
    const dynamic_array<StateMachineBehaviourVectorDescription::RangeEntry>& ranges = description.m_StateMachineBehaviourRanges;
    const auto found = std::lower_bound(ranges.begin(), ranges.end(), key,
        [](const StateMachineBehaviourVectorDescription::RangeEntry& entry, const StateKey& wanted) { return entry.first < wanted; });
    if (found == ranges.end() || !(found->first == key))
        return StateRange();
    return found->second;
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Users(this, MemLabelIdentifier::DynamicArray)
    , m_ClipDependencies(this, MemLabelIdentifier::DynamicArray)
    , m_Connections(MemLabelIdentifier::Animation)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    NotifyUsers(kOnDidModifyAnimatorController);
    m_ClipDependencies.Clear();
    m_Users.Clear();
    m_Connections.NotifyAndDisconnect();
    NamedObject::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::NotifyUsers(const MessageIdentifier& message)
{
    m_Users.SendMessage(message);
}

void RuntimeAnimatorController::UpdateClipDependencies()
{
    const dynamic_array<int32_t> ids = GetDependentClipIDs();
    m_ClipDependencies.Clear();
    m_ClipDependencies.Reserve(ids.size());
    for (int32_t id : ids)
    {
        Object* object = PPtr<Object>(id);
        if (object != nullptr && object->Is<AnimationClip>())
            static_cast<AnimationClip*>(object)->AddUser(m_ClipDependencies);
    }
}
