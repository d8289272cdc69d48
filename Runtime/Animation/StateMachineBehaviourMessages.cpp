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
