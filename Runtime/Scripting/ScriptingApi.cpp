// The access layer's functions that the runtime operations compose; the runtime operations
// themselves live with the runtime (Runtime/Mono/ScriptingApiMono.cpp).
#include "Runtime/Scripting/ScriptingApi.h"
#include <cstring>
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Threads/Thread.h"

// Classes and methods.

ScriptingMethodPtr ScriptingClassGetMethodByName(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? ScriptingClassGetMethod(klass, name, -1) : nullptr;
}

ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClass(assemblyFileName, nameSpace, className);
    return klass != nullptr ? ScriptingClassGetMethod(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr FindMethodInClassHierarchy(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr k = klass; k != nullptr && k != stopClass; k = ScriptingClassGetParent(k))
    {
        if (ScriptingMethodPtr method = ScriptingClassFindMethod(k, methodName, kScriptingMethodDeclaredOnly))
            return method;
    }
    return nullptr;
}

ScriptingClassPtr FirstNonGenericClassInHierarchy(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    while (klass != nullptr && klass != stopClass && ScriptingClassIsGeneric(klass))
        klass = ScriptingClassGetParent(klass);
    return klass;
}

// Objects, strings and arrays.

ScriptingObjectPtr ScriptingObjectNewConstructed(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(klass, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
    return object;
}

void* ScriptingObjectUnbox(ScriptingObjectPtr boxed) { return reinterpret_cast<char*>(boxed) + kScriptingObjectHeaderSize; }

ScriptingStringPtr ScriptingStringNew(const char* utf8)
{
    return utf8 != nullptr ? ScriptingStringNewLen(utf8, std::strlen(utf8)) : nullptr;
}

int64_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? ScriptingArrayLengthNoNullCheck(array) : 0;
}

void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t index, int32_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + int64_t(index) * elementSize;
}

void* ScriptingArrayRefElementPtr(ScriptingArrayPtr array, int32_t index)
{
    return ScriptingArrayElementPtr(array, index, int32_t(sizeof(void*)));
}

// Garbage collector and threads.

int32_t ScriptingGCPreCollectHook() { return 0; }

ScriptingThreadScope::ScriptingThreadScope(ScriptingDomainPtr domain)
{
    if (!Thread::CurrentThreadIsMainThread() && !ScriptingThreadIsAttached())
        ScriptingThreadAttach(domain);
}

ScriptingThreadScope::~ScriptingThreadScope()
{
}

void ScriptingArrayOverwriteLength(ScriptingArrayPtr array, int64_t length)
{
    // The length word sits right before the elements.
    std::memcpy(reinterpret_cast<char*>(array) + kScriptingArrayDataOffset - sizeof(uintptr_t), &length, sizeof(uintptr_t));
}
