// Script calls besides the per-frame messages: engine messages delivered to the scripts of a game
// object, methods called by name (Invoke, animation events, Reset) and methods called with one
// optional argument whose value may need converting. Every call goes through ScriptingInvocation
// and starts a coroutine when the method returns IEnumerator. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
class Object;
struct Coroutine;
struct MessageData;

// The message handler's generic callback of MonoBehaviour: delivers one engine message.
void ScriptMessageDispatch(Object* receiver, int32_t messageIndex, MessageData* data);
// The behaviour has an instance and a method for the message.
bool ScriptHandlesMessage(Object* receiver, int32_t messageIndex, MessageData* data);

// Calls the method on the behaviour's instance with the optional argument, converting it to the
// method's one parameter where it can; logs nothing but the argument-count errors. The returned
// object, and the exception through the out-parameter.
ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingExceptionPtr* exception);
// CallMethodWithArgument, the exception logged with the behaviour's instance ID, then the
// coroutine of a returned enumerator. Null when nothing runs on.
Coroutine* CallMethodAndStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument);
// A coroutine from what the method returned when it returns IEnumerator; else null.
Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr returned);

// Calls the behaviour's method of that name after delay seconds, then every repeatRate seconds
// when it is not 0, on the earlier of the fixed and frame clocks.
void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate);
// The behaviour's pending invocations of that name; every one for a null name.
void CancelInvoke(MonoBehaviour& behaviour, const char* name);
bool IsInvoking(MonoBehaviour& behaviour, const char* name);

// Conversions of a message argument to a numeric parameter: truncation toward zero, NaN to 0 and
// values beyond the target's range to its bounds.
int32_t SaturatingCastToInt32(double value);
float SaturatingCastToFloat(double value);
