#include "Runtime/Animation/AnimatorController.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AnimatorController, 91, .initialize = &AnimatorController::InitializeClass);
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
    , m_Allocator(kDefaultBlockSize, label)
    , m_Controller(nullptr)
    , m_AnimationSetBindings(nullptr)
    , m_ControllerSize(0)
    , m_ConstantLoaded(false)
    , m_TOS(MemLabelIdentifier::Animation)
    , m_AnimationClips(MemLabelIdentifier::DynamicArray)
    , m_StateMachineBehaviours(MemLabelIdentifier::DynamicArray)
    , m_MultiThreadedStateMachine(true)
{
}

// The constant and the binding set go with the allocator's blocks.
AnimatorController::~AnimatorController() = default;

namespace
{
// A clip changed or goes away: the animators rebind; the controller itself keeps its clip list.
void OnClipChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers(kOnDidModifyAnimatorController);
}
} // namespace

void AnimatorController::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidModifyMotion, &OnClipChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidDeleteMotion, &OnClipChanged, nullptr);
}

void AnimatorController::CleanupBeforeDestroy()
{
    // Users and playables may still hold pointers into the constant and the binding set: they
    // hear of it and let go while both are alive.
    RuntimeAnimatorController::CleanupBeforeDestroy();
    m_TOS.free_storage();
    ResetConstant();
    m_AnimationClips.free_storage();
    m_StateMachineBehaviours.free_storage();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.free_storage();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.free_storage();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::PostLoad(int32_t mode)
{
    RuntimeAnimatorController::PostLoad(mode);
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    UpdateClipDependencies();
    m_AnimationSetBindings = CreateAnimationSetBindingsFromIDs(GetDependentClipIDs(), m_Allocator);
}

dynamic_array<int32_t> AnimatorController::GetDependentClipIDs()
{
    dynamic_array<int32_t> ids(m_AnimationClips.get_label());
    ids.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

basic_string AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = std::lower_bound(m_TOS.begin(), m_TOS.end(), id, [](const ControllerNameEntry& entry, uint32_t key) { return entry.first < key; });
    if (found == m_TOS.end() || found->first != id)
        return basic_string();
    return basic_string(found->second.c_str(), found->second.size(), found->second.get_memory_label());
}

void AnimatorController::SetBuiltController(sorvel::ControllerConstant* constant, uint32_t controllerSize)
{
    m_Controller = constant;
    m_ControllerSize = controllerSize;
    m_ConstantLoaded = false;
}

void AnimatorController::SetNameTable(NameTable&& table)
{
    m_TOS = std::move(table);
    std::stable_sort(m_TOS.begin(), m_TOS.end(), [](const ControllerNameEntry& a, const ControllerNameEntry& b) { return a.first < b.first; });
}

void AnimatorController::SetAnimationClips(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    m_AnimationClips.assign(clips.begin(), clips.end());
}

void AnimatorController::SetBehaviours(const dynamic_array<PPtr<MonoBehaviour>>& behaviours, const StateMachineBehaviourVectorDescription& description)
{
    m_StateMachineBehaviours.assign(behaviours.begin(), behaviours.end());
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.assign(description.m_StateMachineBehaviourRanges.begin(),
        description.m_StateMachineBehaviourRanges.end());
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.assign(description.m_StateMachineBehaviourIndices.begin(),
        description.m_StateMachineBehaviourIndices.end());
}

void AnimatorController::ResetConstant()
{
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_ConstantLoaded = false;
    m_Allocator.SetCapacityLimit(0);
    m_Allocator.Reset();
}

void AnimatorController::BeginReadingConstant(uint64_t objectSize)
{
    // A re-read starts over: the previous tree's blocks are not kept growing.
    ResetConstant();
    const uint64_t cap = std::min(kReservationFactor * objectSize, kMaxReservation);
    m_Allocator.SetCapacityLimit(size_t(cap + kReadSlack));
    if (m_ControllerSize != 0 && m_ControllerSize <= cap)
    {
        size_t size = m_ControllerSize;
        size_t alignment = 16;
        m_Allocator.AllocateBlock(size, alignment);
    }
    m_Controller = NewRuntimeRecord<sorvel::ControllerConstant>(&m_Allocator);
    m_ConstantLoaded = true;
}

void AnimatorController::EndReading(bool constantStored)
{
    // The first of equal keys wins; the rest are dropped.
    std::stable_sort(m_TOS.begin(), m_TOS.end(), [](const ControllerNameEntry& a, const ControllerNameEntry& b) { return a.first < b.first; });
    m_TOS.erase(std::unique(m_TOS.begin(), m_TOS.end(), [](const ControllerNameEntry& a, const ControllerNameEntry& b) { return a.first == b.first; }),
        m_TOS.end());

    ValidateBehaviourDescription();
    m_Allocator.SetCapacityLimit(0);
    if (!constantStored)
    {
        ResetConstant();
        return;
    }
    if (m_Controller == nullptr)
        return;
    sorvel::ControllerValidationError error;
    if (!sorvel::ValidateControllerConstant(*m_Controller, uint32_t(m_AnimationClips.size()), error))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "The Animator Controller '%s' is damaged and is not used: %s", GetName(),
            error.text);
        ResetConstant();
    }
}

void AnimatorController::ValidateBehaviourDescription()
{
    StateMachineBehaviourVectorDescription& description = m_StateMachineBehaviourVectorDescription;
    const uint64_t indexCount = description.m_StateMachineBehaviourIndices.size();
    const char* fault = nullptr;
    for (const StateMachineBehaviourVectorDescription::RangeEntry& entry : description.m_StateMachineBehaviourRanges)
        if (uint64_t(entry.second.m_StartIndex) + entry.second.m_Count > indexCount)
            fault = "a behaviour range reaches past the index list";
    for (uint32_t index : description.m_StateMachineBehaviourIndices)
        if (index >= m_StateMachineBehaviours.size())
            fault = "a behaviour index is past the behaviour list";
    if (fault == nullptr)
        return;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
        "The Animator Controller '%s' has a damaged behaviour description, and its states get no behaviours: %s", GetName(), fault);
    description.m_StateMachineBehaviourRanges.free_storage();
    description.m_StateMachineBehaviourIndices.free_storage();
}
