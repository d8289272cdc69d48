// The one way native code calls a managed method: fill a ScriptingArguments, wrap it with the
// method and the target in a ScriptingInvocation and call Invoke. Every managed exception is
// caught, logged with the instance ID of the engine object the call runs for (unless the
// caller clears the flag) and handed back through the out-parameter; it never unwinds into
// native code. Both records are plain values on the caller's stack; nothing here allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentDouble = 3,
    kScriptingArgumentString = 4,
    kScriptingArgumentObject = 5,
    kScriptingArgumentStruct = 6,
    kScriptingArgumentArray = 7,
    kScriptingArgumentEnum = 8,
    kScriptingArgumentInt64 = 9,
    kScriptingArgumentIntPtr = 10,
    kScriptingArgumentUInt64 = 11,
    kScriptingArgumentObjectRef = 12,
};

class ScriptingArguments
{
public:
    static constexpr int kMaxArguments = 12;

    ScriptingArguments();
    // Values passed by value point at the destination's own slots; strings, objects, structs,
    // arrays and reference slots stay shared with the source.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each takes the next of the 12 slots (asserted).
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    // Converted to a managed string here.
    void AddString(const char* utf8);
    void AddManagedString(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    // The caller's value-type data, passed by address and shared by copies.
    void AddStruct(void* data);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);
    void AddUInt64(uint64_t value);
    // An out or by-reference object parameter: the address of the caller's variable.
    void AddObjectRef(ScriptingObjectPtr* reference);

    // Lowers the count to the method's parameter count when the method declares fewer.
    void AdjustArgumentCount(ScriptingMethodPtr method);
    bool ParametersMatch(ScriptingMethodPtr method) const;

    int32_t GetCount() const { return m_Count; }
    int32_t GetKind(int32_t index) const { return m_Kinds[index]; }
    void** GetArgumentPointers() { return m_Arguments; }
    void* GetArgumentPointer(int32_t index) const { return m_Arguments[index]; }

private:
    void AddValue(int32_t kind, const void* value, size_t size);
    void AddPointer(int32_t kind, void* pointer);
    void CopyFrom(const ScriptingArguments& other);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
};

class ScriptingInvocation
{
public:
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // The method of the object's (or the class's) name with any argument count.
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingArguments& Arguments() { return m_Arguments; }
    ScriptingMethodPtr GetMethod() const { return m_Method; }
    // For value-type methods: the unboxed data the method runs on (used when there is no object).
    void SetValueTarget(void* valueTarget) { m_ValueTarget = valueTarget; }
    void SetLogInstanceID(int32_t instanceID) { m_LogInstanceID = instanceID; }
    // Cleared by callers that report the exception themselves.
    void SetLogException(bool logException) { m_LogException = logException; }

    // The result (boxed for value types, null for void methods and after an exception).
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    // False after an exception.
    bool InvokeReturningBool(ScriptingExceptionPtr* exception);
    // 0 after an exception.
    int32_t InvokeReturningInt(ScriptingExceptionPtr* exception);
    ScriptingStringPtr InvokeReturningString(ScriptingExceptionPtr* exception);
    // False, with the error "Failed to call function because it was null", for a null method;
    // otherwise whether the argument count matches.
    bool Check() const;
    // Check first, then Invoke; exception may be null.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception);
    void AdjustArgumentsToMatchMethod();

private:
    ScriptingArguments m_Arguments;
    ScriptingMethodPtr m_Method;
    ScriptingObjectPtr m_Object;
    void* m_ValueTarget;
    int32_t m_LogInstanceID;
    bool m_LogException;
};
