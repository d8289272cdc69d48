#include "Runtime/Scripting/ScriptingInvocation.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"

ScriptingArguments::ScriptingArguments()
    : m_Count(0)
{
    std::memset(m_Arguments, 0, sizeof(m_Arguments));
}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
    : m_Count(0)
{
    std::memset(m_Arguments, 0, sizeof(m_Arguments));
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    m_Count = 0;
    for (int32_t i = 0; i < other.m_Count; ++i)
    {
        const int32_t kind = other.m_Kinds[i];
        switch (kind)
        {
            case kScriptingArgumentBoolean:
            {
                const bool value = *static_cast<const uint8_t*>(other.m_Arguments[i]) == 1;
                AddValue(kind, &value, 1);
                break;
            }
            case kScriptingArgumentInt:
            case kScriptingArgumentFloat:
            case kScriptingArgumentEnum:
                AddValue(kind, other.m_Arguments[i], 4);
                break;
            case kScriptingArgumentString:
            case kScriptingArgumentObject:
            case kScriptingArgumentStruct:
            case kScriptingArgumentArray:
            case kScriptingArgumentObjectRef:
                AddPointer(kind, other.m_Arguments[i]);
                break;
            default: // doubles, 64-bit and pointer-sized values, and any other kind
                AddValue(kind, &other.m_Values[i], 8);
                break;
        }
    }
}

void ScriptingArguments::AddValue(int32_t kind, const void* value, size_t size)
{
    AssertMsg(m_Count < kMaxArguments, "A managed call takes at most 12 arguments");
    if (m_Count >= kMaxArguments)
        return;
    m_Values[m_Count] = 0;
    std::memcpy(&m_Values[m_Count], value, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    AssertMsg(m_Count < kMaxArguments, "A managed call takes at most 12 arguments");
    if (m_Count >= kMaxArguments)
        return;
    m_Arguments[m_Count] = pointer;
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddValue(kScriptingArgumentBoolean, &byte, 1);
}

void ScriptingArguments::AddInt(int32_t value) { AddValue(kScriptingArgumentInt, &value, 4); }
void ScriptingArguments::AddFloat(float value) { AddValue(kScriptingArgumentFloat, &value, 4); }
void ScriptingArguments::AddDouble(double value) { AddValue(kScriptingArgumentDouble, &value, 8); }
void ScriptingArguments::AddString(const char* utf8) { AddPointer(kScriptingArgumentString, ScriptingStringNew(utf8)); }
void ScriptingArguments::AddManagedString(ScriptingStringPtr string) { AddPointer(kScriptingArgumentString, string); }
void ScriptingArguments::AddObject(ScriptingObjectPtr object) { AddPointer(kScriptingArgumentObject, object); }
void ScriptingArguments::AddStruct(void* data) { AddPointer(kScriptingArgumentStruct, data); }
void ScriptingArguments::AddArray(ScriptingArrayPtr array) { AddPointer(kScriptingArgumentArray, array); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(kScriptingArgumentEnum, &value, 4); }
void ScriptingArguments::AddInt64(int64_t value) { AddValue(kScriptingArgumentInt64, &value, 8); }
void ScriptingArguments::AddIntPtr(intptr_t value) { AddValue(kScriptingArgumentIntPtr, &value, sizeof(value)); }
void ScriptingArguments::AddUInt64(uint64_t value) { AddValue(kScriptingArgumentUInt64, &value, 8); }
void ScriptingArguments::AddObjectRef(ScriptingObjectPtr* reference) { AddPointer(kScriptingArgumentObjectRef, reference); }

void ScriptingArguments::AdjustArgumentCount(ScriptingMethodPtr method)
{
    const int32_t parameterCount = ScriptingMethodGetArgumentCount(method);
    if (parameterCount < m_Count)
        m_Count = parameterCount;
}

bool ScriptingArguments::ParametersMatch(ScriptingMethodPtr method) const
{
    return m_Count == ScriptingMethodGetArgumentCount(method);
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method)
    : m_Method(method), m_Object(nullptr), m_ValueTarget(nullptr), m_LogInstanceID(0), m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method)
    : m_Method(method), m_Object(object), m_ValueTarget(nullptr), m_LogInstanceID(0), m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object, const char* methodName)
    : m_Method(ScriptingClassGetMethod(ScriptingObjectGetClass(object), methodName, -1))
    , m_Object(object), m_ValueTarget(nullptr), m_LogInstanceID(0), m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : m_Method(ScriptingClassGetMethod(klass, methodName, -1))
    , m_Object(nullptr), m_ValueTarget(nullptr), m_LogInstanceID(0), m_LogException(true)
{
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    void* target = m_Object != nullptr ? static_cast<void*>(m_Object) : m_ValueTarget;
    ScriptingObjectPtr result = ScriptingMethodInvoke(m_Method, target, m_Arguments.GetArgumentPointers(), exception);
    if (*exception == nullptr)
        return result;
    if (m_LogException)
        LogScriptingException(*exception, m_LogInstanceID, nullptr, true);
    return nullptr;
}

bool ScriptingInvocation::InvokeReturningBool(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return *exception == nullptr && result != nullptr && *static_cast<uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeReturningInt(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return 0;
    int32_t value;
    std::memcpy(&value, ScriptingObjectUnbox(result), sizeof(value));
    return value;
}

ScriptingStringPtr ScriptingInvocation::InvokeReturningString(ScriptingExceptionPtr* exception)
{
    return reinterpret_cast<ScriptingStringPtr>(Invoke(exception));
}

bool ScriptingInvocation::Check() const
{
    if (m_Method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    return m_Arguments.ParametersMatch(m_Method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    if (exception == nullptr)
        exception = &local;
    *exception = nullptr;
    if (!Check())
        return nullptr;
    return Invoke(exception);
}

void ScriptingInvocation::AdjustArgumentsToMatchMethod()
{
    m_Arguments.AdjustArgumentCount(m_Method);
}
