#include "Runtime/Mono/ScriptCalls.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/ModuleInterface.h"

int32_t SaturatingCastToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

float SaturatingCastToFloat(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return float(value);
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    return float(value);
}

namespace
{
MonoBehaviour* ScriptCallsBehaviour(Object* receiver)
{
    return receiver != nullptr && receiver->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(receiver) : nullptr;
}

int32_t ScriptCallsTypeCode(ScriptingClassPtr klass)
{
    return ScriptingTypeGetKind(ScriptingClassGetType(klass));
}

// The boxed primitive as a double, for Int32, Single and Double; false for anything else.
bool ScriptCallsReadNumber(ScriptingObjectPtr boxed, int32_t code, double& value)
{
    const void* data = ScriptingObjectUnbox(boxed);
    switch (code)
    {
        case kScriptingTypeI4: value = *static_cast<const int32_t*>(data); return true;
        case kScriptingTypeR4: value = *static_cast<const float*>(data); return true;
        case kScriptingTypeR8: value = *static_cast<const double*>(data); return true;
        default: return false;
    }
}

// Adds the argument for a method whose one parameter has the given type; false when it does not
// fit (the managed side then matches it).
bool ScriptCallsAddArgument(ScriptingArguments& arguments, ScriptingTypePtr parameterType, ScriptingObjectPtr argument)
{
    const int32_t parameterCode = ScriptingTypeGetKind(parameterType);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    if (parameterCode >= kScriptingTypeBoolean && parameterCode <= kScriptingTypeR8)
    {
        const int32_t argumentCode = ScriptCallsTypeCode(argumentClass);
        if (argumentCode == parameterCode)
        {
            arguments.AddStruct(ScriptingObjectUnbox(argument));
            return true;
        }
        double value = 0.0;
        if (!ScriptCallsReadNumber(argument, argumentCode, value))
            return false;
        switch (parameterCode)
        {
            case kScriptingTypeI4: arguments.AddInt(SaturatingCastToInt32(value)); return true;
            case kScriptingTypeR4: arguments.AddFloat(SaturatingCastToFloat(value)); return true;
            case kScriptingTypeR8: arguments.AddDouble(value); return true;
            default: return false;
        }
    }
    switch (parameterCode)
    {
        case kScriptingTypeString:
            if (ScriptCallsTypeCode(argumentClass) != kScriptingTypeString)
                return false;
            arguments.AddObject(argument);
            return true;
        case kScriptingTypeObject: arguments.AddObject(argument); return true;
        case kScriptingTypeValueType:
            if (argumentClass != ScriptingClassFromType(parameterType))
                return false;
            arguments.AddStruct(ScriptingObjectUnbox(argument));
            return true;
        case kScriptingTypeClass:
            if (!ScriptingClassIsSubclassOf(argumentClass, ScriptingClassFromType(parameterType)))
                return false;
            arguments.AddObject(argument);
            return true;
        default: return false;
    }
}

void LogScriptCallCountError(MonoBehaviour& behaviour, ScriptingMethodPtr method, const basic_string& detail)
{
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    const char* name = ScriptingMethodGetName(method);
    basic_string message = FormatString("Failed to call function %s of class %s\n", name, klass != nullptr ? ScriptingClassGetName(klass) : "");
    message += detail;
    DebugStringToFile(message.c_str(), kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID());
}
}

ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    const int32_t parameterCount = ScriptingMethodGetArgumentCount(method);
    const char* name = ScriptingMethodGetName(method);
    if (parameterCount > 0 && argument == nullptr)
    {
        LogScriptCallCountError(behaviour, method, FormatString("Calling function %s with no parameters but the function requires %d.", name, parameterCount));
        return nullptr;
    }
    if (parameterCount > 1)
    {
        LogScriptCallCountError(behaviour, method, FormatString("Calling function %s with 1 parameter but the function requires %d.", name, parameterCount));
        return nullptr;
    }
    ScriptingInvocation invocation(instance, method);
    invocation.SetLogException(false);
    invocation.SetLogInstanceID(behaviour.GetInstanceID());
    if (parameterCount == 0 || ScriptCallsAddArgument(invocation.Arguments(), ScriptingMethodGetArgumentType(method, 0), argument))
        return invocation.Invoke(exception);

    ScriptingInvocation byName(GetCoreScriptingClasses().setupCoroutineInvokeMember);
    byName.SetLogException(false);
    byName.Arguments().AddObject(instance);
    byName.Arguments().AddString(name);
    byName.Arguments().AddObject(argument);
    return byName.Invoke(exception);
}

Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    if (returned == nullptr || !IsCoroutineMethod(method))
        return nullptr;
    return StartCoroutine(behaviour, returned, method);
}

Coroutine* CallMethodAndStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr returned = CallMethodWithArgument(behaviour, method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, behaviour.GetInstanceID());
        return nullptr;
    }
    return StartCoroutineFromResult(behaviour, method, returned);
}

bool ScriptHandlesMessage(Object* receiver, int32_t messageIndex, MessageData*)
{
    MonoBehaviour* behaviour = ScriptCallsBehaviour(receiver);
    return behaviour != nullptr && behaviour->GetInstance() != nullptr && behaviour->GetMessageMethod(messageIndex) != nullptr;
}

void ScriptMessageDispatch(Object* receiver, int32_t messageIndex, MessageData* data)
{
    MonoBehaviour* behaviour = ScriptCallsBehaviour(receiver);
    if (behaviour == nullptr || behaviour->IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetMessageMethod(messageIndex);
    if (instance == nullptr || method == nullptr)
        return;
    const MessageIdentifier* message = GetMessageIdentifierByIndex(messageIndex);
    if (message != nullptr && (message->options & kMessageDontSendToDisabled) != 0 && !behaviour->GetEnabled())
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.SetLogInstanceID(behaviour->GetInstanceID());
    const TypeRecord* type = data != nullptr ? data->type : nullptr;
    if (type == &NonObjectTypes::Int)
        invocation.Arguments().AddInt(int32_t(data->intValue));
    else if (type == &NonObjectTypes::Float)
        invocation.Arguments().AddFloat(data->floatValue);
    else if (type == &NonObjectTypes::Bool)
        invocation.Arguments().AddBoolean(data->intValue != 0);
    else if (type == &NonObjectTypes::MonoObject)
    {
        ScriptingObjectPtr object = data->managedObject;
        if (object != nullptr && ScriptingMethodGetArgumentCount(method) > 0)
        {
            ScriptingClassPtr parameterClass = ScriptingClassFromType(ScriptingMethodGetArgumentType(method, 0));
            ScriptingClassPtr objectClass = ScriptingObjectGetClass(object);
            if (parameterClass != nullptr && !ScriptingClassIsSubclassOf(objectClass, parameterClass))
            {
                DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour->GetInstanceID(),
                    "%s couldn't be called because the expected parameter %s doesn't match %s.", ScriptingMethodGetName(method),
                    ScriptingClassGetName(parameterClass), ScriptingClassGetName(objectClass));
                return;
            }
        }
        invocation.Arguments().AddObject(object);
    }
    else if (type == &NonObjectTypes::Collision2D)
    {
        IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
        invocation.Arguments().AddObject(physics != nullptr ? physics->CreateCollision2D(data->pointerValue) : nullptr);
    }
    else if (type != nullptr && type->IsDerivedFrom(TypeOf<Object>()))
        invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(static_cast<Object*>(data->pointerValue)));

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr returned = invocation.Invoke(&exception);
    if (exception == nullptr && returned != nullptr)
        StartCoroutineFromResult(*behaviour, method, returned);
}

namespace
{
// An invocation's name lives in the call's user data, freed by the clean-up.
int32_t ScriptCallsInvokeCallback(Object* object, void* userData)
{
    MonoBehaviour* behaviour = ScriptCallsBehaviour(object);
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(userData));
    return 1;
}

void ScriptCallsFreeName(void* userData)
{
    KESTU_FREE(MemLabelIdentifier::String, userData);
}

int32_t ScriptCallsNameMatches(void* callUserData, void* matchData)
{
    return std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(matchData)) == 0;
}
}

void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    char* copy = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::String, length + 1));
    if (length != 0)
        std::memcpy(copy, name, length);
    copy[length] = '\0';
    CallDelayed(&ScriptCallsInvokeCallback, behaviour.GetInstanceID(), copy, &ScriptCallsFreeName,
        DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate, delay, repeatRate);
}

void CancelInvoke(MonoBehaviour& behaviour, const char* name)
{
    GetDelayedCallManager().CancelCallDelayed(behaviour.GetInstanceID(), &ScriptCallsInvokeCallback, name != nullptr ? &ScriptCallsNameMatches : nullptr,
        const_cast<char*>(name));
}

bool IsInvoking(MonoBehaviour& behaviour, const char* name)
{
    return GetDelayedCallManager().HasDelayedCall(behaviour.GetInstanceID(), &ScriptCallsInvokeCallback,
        name != nullptr ? &ScriptCallsNameMatches : nullptr, const_cast<char*>(name));
}
