#include "Runtime/Animation/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptMethodSlots.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/SerializableManagedRef.h"

namespace
{
constexpr int32_t kFirstSlot = 21;
const char* const kMessages[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};
constexpr int32_t kStateMessageCount = 5;

ScriptingClassPtr Int32Class()
{
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
}

// The base class's own empty methods are never found: only a subclass's are called.
bool IsBaseMethod(ScriptingMethodPtr method)
{
    return ScriptingMethodGetClass(method) == GetAnimationScriptingClasses().stateMachineBehaviour;
}

// The declared forms: (Animator, [AnimatorStateInfo,] Int32), and the same with the controller
// playable appended. A message hands over the form's arguments, which the method reads by its
// own parameter types: a shorter method is kept only when its parameters are the leading ones of
// the form, and a longer one never (it would read past the arguments).
ScriptingMethodPtr CheckDeclaredForms(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner, bool withStateInfo)
{
    if (IsBaseMethod(method))
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    ScriptingClassPtr int32 = Int32Class();
    const ScriptingClassPtr stateForm[] = {classes.animator, classes.animatorStateInfo, int32, classes.animatorControllerPlayable};
    const ScriptingClassPtr machineForm[] = {classes.animator, int32, classes.animatorControllerPlayable};
    const ScriptingClassPtr* form = withStateInfo ? stateForm : machineForm;
    const int32_t longCount = withStateInfo ? 4 : 3;
    const int32_t count = ScriptingMethodGetArgumentCount(method);
    return ValidateMethodParameters(method, klass, form, count > longCount ? longCount : count, owner) ? method : nullptr;
}

ScriptingMethodPtr FindStateBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    return CheckDeclaredForms(method, klass, owner, true);
}

ScriptingMethodPtr FindStateMachineBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    return CheckDeclaredForms(method, klass, owner, false);
}
}

namespace
{
constexpr int32_t kMessageCount = int32_t(sizeof(kMessages) / sizeof(kMessages[0]));

// The checked methods of a behaviour class, looked up once per class.
struct BehaviourClassMethods
{
    ScriptingClassPtr klass;
    ScriptingMethodPtr methods[kMessageCount];
};

dynamic_array<BehaviourClassMethods>& BehaviourMethodCache()
{
    static dynamic_array<BehaviourClassMethods> cache(MemLabelIdentifier::Animation);
    return cache;
}

ScriptingMethodPtr FindBehaviourMethod(ScriptingClassPtr klass, int32_t index, Object* owner)
{
    dynamic_array<BehaviourClassMethods>& cache = BehaviourMethodCache();
    for (const BehaviourClassMethods& entry : cache)
        if (entry.klass == klass)
            return entry.methods[index];
    BehaviourClassMethods& entry = cache.push_back();
    entry.klass = klass;
    for (int32_t i = 0; i < kMessageCount; ++i)
    {
        ScriptingMethodPtr method = FindMethodInClassHierarchy(kMessages[i], klass, nullptr);
        entry.methods[i] = method != nullptr ? CheckDeclaredForms(method, klass, owner, i < kStateMessageCount) : nullptr;
    }
    return entry.methods[index];
}

// The message bit's position in the table, -1 for anything else.
int32_t MessageIndex(uint32_t message)
{
    for (int32_t i = 0; i < kMessageCount; ++i)
        if (message == (1u << i))
            return i;
    return -1;
}
} // namespace

bool IsBehaviourSenderValid(const StateMachineBehaviourPlayer& player)
{
    if (player.m_IsSenderValid != nullptr)
        return player.m_IsSenderValid(player);
    return player.m_Sender != nullptr && player.m_Sender->IsValid();
}

bool DispatchStateMachineBehaviourMessage(const StateMachineBehaviourPlayer& player, const StateKey& key, const ScriptingArguments& arguments,
    uint32_t message, bool stateMessage)
{
    if (player.m_BehaviourIDs == nullptr || player.m_Description == nullptr)
        return false;
    const StateRange range = FindBehaviourRange(key, *player.m_Description);
    bool called = false;
    for (uint32_t i = 0; i < range.m_Count; ++i)
    {
        if (!IsBehaviourSenderValid(player))
            break;
        // Both lists are read again: a behaviour may have rebuilt them.
        const dynamic_array<uint32_t>& indices = player.m_Description->m_StateMachineBehaviourIndices;
        const dynamic_array<int32_t>& ids = *player.m_BehaviourIDs;
        const uint64_t position = uint64_t(range.m_StartIndex) + i;
        if (position >= indices.size())
            break;
        const uint32_t index = indices[size_t(position)];
        if (index >= ids.size())
            continue;
        Object* object = PPtr<Object>(ids[index]);
        IManagedObjectHost* host = GetIManagedObjectHost(object);
        if (host == nullptr)
            continue;
        const Behaviour* behaviour = dynamic_cast<const Behaviour*>(object);
        if (behaviour != nullptr && !behaviour->GetEnabled())
            continue;
        ScriptingObjectPtr instance = host->GetManagedReference().GetInstance(*object);
        ScriptingClassPtr klass = host->GetManagedReference().GetClass();
        if (instance == nullptr || klass == nullptr)
            continue;
        const int32_t slot = MessageIndex(message);
        if (slot < 0)
        {
            DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, player.m_AnimatorInstanceID, "Unknow Message ID: %x", message);
            continue;
        }
        ScriptingMethodPtr method = FindBehaviourMethod(klass, slot, object);
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(instance, method);
        invocation.Arguments() = arguments;
        const int32_t count = ScriptingMethodGetArgumentCount(method);
        if ((stateMessage && count == 4) || (!stateMessage && count == 3))
            invocation.Arguments().AddStruct(const_cast<unsigned char*>(player.m_PlayableHandle));
        invocation.Arguments().AdjustArgumentCount(method);
        invocation.SetLogInstanceID(object->GetInstanceID());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        called = called || exception == nullptr;
    }
    return called;
}

bool StateMachineBehaviourPlayer::SendStateMessage(AnimatorStateInfo& info, int32_t layerIndex, uint32_t message) const
{
    ScriptingArguments arguments;
    arguments.AddObject(GetScriptingWrapperForInstanceID(m_AnimatorInstanceID));
    arguments.AddStruct(&info);
    arguments.AddInt(layerIndex);
    StateKey key;
    key.m_StateID = uint32_t(info.fullPathHash);
    key.m_LayerIndex = layerIndex;
    const StateMachineBehaviourPlayer player = *this;
    return DispatchStateMachineBehaviourMessage(player, key, arguments, message, true);
}

bool StateMachineBehaviourPlayer::SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex) const
{
    ScriptingArguments arguments;
    arguments.AddObject(GetScriptingWrapperForInstanceID(m_AnimatorInstanceID));
    arguments.AddInt(int32_t(fullPathID));
    StateKey key;
    key.m_StateID = fullPathID;
    key.m_LayerIndex = layerIndex;
    const StateMachineBehaviourPlayer player = *this;
    return DispatchStateMachineBehaviourMessage(player, key, arguments, message, false);
}

void RegisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < int32_t(sizeof(kMessages) / sizeof(kMessages[0])); ++i)
        RegisterScriptMethodSlot(kFirstSlot + i, i < kStateMessageCount ? &FindStateBehaviourMethod : &FindStateMachineBehaviourMethod, kMessages[i]);
}

void UnregisterStateMachineBehaviourMessages()
{
    BehaviourMethodCache().clear();
    for (int32_t i = 0; i < int32_t(sizeof(kMessages) / sizeof(kMessages[0])); ++i)
        RegisterScriptMethodSlot(kFirstSlot + i, nullptr, nullptr);
}
