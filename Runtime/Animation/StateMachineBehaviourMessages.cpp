#include "Runtime/Animation/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Scripting/ScriptMethodSlots.h"
#include "Runtime/Scripting/ScriptingApi.h"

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
// playable appended. A method with another parameter count is kept.
ScriptingMethodPtr CheckDeclaredForms(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner, bool withStateInfo)
{
    if (IsBaseMethod(method))
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    ScriptingClassPtr int32 = Int32Class();
    const int32_t shortCount = withStateInfo ? 3 : 2;
    const int32_t count = ScriptingMethodGetArgumentCount(method);
    bool kept = true;
    if (count == shortCount)
        kept = withStateInfo ? ValidateMethodParameters(method, klass, classes.animator, classes.animatorStateInfo, int32, owner)
                             : ValidateMethodParameters(method, klass, classes.animator, int32, owner);
    else if (count == shortCount + 1)
        kept = withStateInfo ? ValidateMethodParameters(method, klass, classes.animator, classes.animatorStateInfo, int32, classes.animatorControllerPlayable, owner)
                             : ValidateMethodParameters(method, klass, classes.animator, int32, classes.animatorControllerPlayable, owner);
    return kept ? method : nullptr;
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

void RegisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < int32_t(sizeof(kMessages) / sizeof(kMessages[0])); ++i)
        RegisterScriptMethodSlot(kFirstSlot + i, i < kStateMessageCount ? &FindStateBehaviourMethod : &FindStateMachineBehaviourMethod, kMessages[i]);
}

void UnregisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < int32_t(sizeof(kMessages) / sizeof(kMessages[0])); ++i)
        RegisterScriptMethodSlot(kFirstSlot + i, nullptr, nullptr);
}
