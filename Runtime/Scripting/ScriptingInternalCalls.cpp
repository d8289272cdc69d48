#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct InternalCallEntry
{
    const char* name;
    const void* function;
};

// Sorted by name. Memory-manager backed, so it is freed at engine clean-up with the observers;
// the runtime has been shut down by then.
dynamic_array<InternalCallEntry>* s_InternalCalls = nullptr;
dynamic_array<ScriptingInternalCallObserver>* s_Observers = nullptr;
bool s_RuntimeRunning = false;

dynamic_array<InternalCallEntry>& InternalCalls()
{
    if (s_InternalCalls == nullptr)
        s_InternalCalls = KESTU_NEW(dynamic_array<InternalCallEntry>, MemLabelIdentifier::ScriptingNativeRuntime, MemLabelIdentifier::ScriptingNativeRuntime);
    return *s_InternalCalls;
}

// The first entry whose name is not less than name.
InternalCallEntry* LowerBound(dynamic_array<InternalCallEntry>& entries, const char* name, size_t length)
{
    size_t low = 0;
    size_t high = entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const char* other = entries[middle].name;
        const int order = std::strncmp(other, name, length);
        if (order < 0 || (order == 0 && std::strlen(other) < length))
            low = middle + 1;
        else
            high = middle;
    }
    return entries.begin() + low;
}

const void* Find(const char* name, size_t length)
{
    if (s_InternalCalls == nullptr)
        return nullptr;
    InternalCallEntry* entry = LowerBound(*s_InternalCalls, name, length);
    if (entry == s_InternalCalls->end() || std::strlen(entry->name) != length || std::strncmp(entry->name, name, length) != 0)
        return nullptr;
    return entry->function;
}

void CleanupInternalCallTables(void*)
{
    KESTU_DELETE(s_Observers, MemLabelIdentifier::DynamicArray);
    s_Observers = nullptr;
    KESTU_DELETE(s_InternalCalls, MemLabelIdentifier::ScriptingNativeRuntime);
    s_InternalCalls = nullptr;
}

InitCleanupCallback s_InternalCallCleanup(nullptr, &CleanupInternalCallTables, 1);
}

void ScriptingAddInternalCall(const char* name, const void* function)
{
    if (s_Observers != nullptr)
    {
        for (size_t i = 0; i < s_Observers->size(); ++i)
            (*s_Observers)[i](name, function);
    }

    const size_t length = std::strlen(name);
    dynamic_array<InternalCallEntry>& entries = InternalCalls();
    InternalCallEntry* entry = LowerBound(entries, name, length);
    if (entry != entries.end() && std::strcmp(entry->name, name) == 0)
        entry->function = function;
    else
        entries.insert(entry, InternalCallEntry{name, function});

    if (s_RuntimeRunning)
        ScriptingRuntimeAddInternalCall(name, function);
}

void ScriptingAddInternalCallObserver(ScriptingInternalCallObserver observer)
{
    if (s_Observers == nullptr)
        s_Observers = KESTU_NEW(dynamic_array<ScriptingInternalCallObserver>, MemLabelIdentifier::DynamicArray, MemLabelIdentifier::DynamicArray);
    s_Observers->push_back(observer);
}

const void* FindScriptingInternalCall(const char* name)
{
    return Find(name, std::strlen(name));
}

const void* ResolveScriptingInternalCall(const char* signature)
{
    if (const void* function = FindScriptingInternalCall(signature))
        return function;
    const char* parenthesis = std::strchr(signature, '(');
    return parenthesis != nullptr ? Find(signature, size_t(parenthesis - signature)) : nullptr;
}

size_t GetScriptingInternalCallCount()
{
    return s_InternalCalls != nullptr ? s_InternalCalls->size() : 0;
}

void ScriptingInternalCallsRuntimeStarted()
{
    if (s_InternalCalls != nullptr)
    {
        for (const InternalCallEntry& entry : *s_InternalCalls)
            ScriptingRuntimeAddInternalCall(entry.name, entry.function);
    }
    s_RuntimeRunning = true;
}

void ScriptingInternalCallsRuntimeStopped()
{
    s_RuntimeRunning = false;
}
