#include "Runtime/Animation/AnimatorController.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AnimatorController, 91);
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
    , m_Allocator(kDefaultBlockSize, label)
    , m_Controller(nullptr)
    , m_ControllerSize(0)
    , m_ConstantLoaded(false)
    , m_TOS(MemLabelIdentifier::Animation)
    , m_AnimationClips(MemLabelIdentifier::DynamicArray)
    , m_StateMachineBehaviours(MemLabelIdentifier::DynamicArray)
    , m_MultiThreadedStateMachine(true)
{
}

AnimatorController::~AnimatorController() = default;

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
