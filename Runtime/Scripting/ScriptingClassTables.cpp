#include "Runtime/Scripting/ScriptingClassTables.h"
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/InitCleanup.h"

// Class lookups by name.

ScriptingClassPtr FindScriptingClassWithNesting(const char* assemblyFileName, const char* nameSpace, const char* classPath)
{
    const char* slash = std::strchr(classPath, '/');
    if (slash == nullptr)
        return FindScriptingClass(assemblyFileName, nameSpace, classPath);

    char name[256];
    const size_t outerLength = size_t(slash - classPath);
    if (outerLength >= sizeof(name))
        return nullptr;
    std::memcpy(name, classPath, outerLength);
    name[outerLength] = '\0';
    ScriptingClassPtr klass = FindScriptingClass(assemblyFileName, nameSpace, name);

    dynamic_array<ScriptingClassPtr, 0> nested(MemLabelIdentifier::TempAlloc);
    for (const char* part = slash + 1; klass != nullptr; part = slash + 1)
    {
        slash = std::strchr(part, '/');
        const size_t length = slash != nullptr ? size_t(slash - part) : std::strlen(part);
        ScriptingClassPtr found = nullptr;
        nested.clear();
        ScriptingClassGetNestedTypes(klass, nested);
        for (ScriptingClassPtr candidate : nested)
        {
            const char* candidateName = ScriptingClassGetName(candidate);
            if (std::strncmp(candidateName, part, length) == 0 && candidateName[length] == '\0')
            {
                found = candidate;
                break;
            }
        }
        klass = found;
        if (slash == nullptr)
            break;
    }
    return klass;
}

ScriptingClassPtr RequireScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* classPath)
{
    ScriptingClassPtr klass = FindScriptingClassWithNesting(assemblyFileName, nameSpace, classPath);
    if (klass == nullptr)
        ErrorStringMsg("Unable to find type [%s]%s.%s", assemblyFileName, nameSpace, classPath);
    return klass;
}

ScriptingMethodPtr FindScriptingMethodWithNesting(const char* assemblyFileName, const char* nameSpace, const char* classPath, const char* methodName)
{
    return ScriptingClassGetMethodByName(FindScriptingClassWithNesting(assemblyFileName, nameSpace, classPath), methodName);
}

ScriptingMethodPtr RequireScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* classPath, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethodWithNesting(assemblyFileName, nameSpace, classPath, methodName);
    if (method == nullptr)
        ErrorStringMsg("Unable to find method %s in [%s]%s.%s", methodName, assemblyFileName, nameSpace, classPath);
    return method;
}

ScriptingClassPtr RequireCorlibClass(const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, className);
    if (klass == nullptr)
        ErrorStringMsg("Unable to find corlib type %s.%s", nameSpace, className);
    return klass;
}

ScriptingMethodPtr RequireCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = ScriptingClassGetMethodByName(ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, className), methodName);
    if (method == nullptr)
        ErrorStringMsg("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className);
    return method;
}

// Scripting-class tables.

void FillScriptingClassSlots(const ScriptingClassSlotDefinition* definitions, size_t count, void** slots)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassSlotDefinition& slot = definitions[i];
        switch (slot.kind)
        {
            case kScriptingRequiredClass:
                slots[i] = RequireScriptingClass(slot.assemblyFileName, slot.nameSpace, slot.className);
                break;
            case kScriptingOptionalClass:
                slots[i] = FindScriptingClassWithNesting(slot.assemblyFileName, slot.nameSpace, slot.className);
                break;
            case kScriptingRequiredMethod:
                slots[i] = RequireScriptingMethod(slot.assemblyFileName, slot.nameSpace, slot.className, slot.methodName);
                break;
            case kScriptingOptionalMethod:
                slots[i] = FindScriptingMethodWithNesting(slot.assemblyFileName, slot.nameSpace, slot.className, slot.methodName);
                break;
        }
    }
}

void* GetScriptingClassTable(const ScriptingClassTableDescription& table)
{
    if (*table.tablePointer == nullptr)
    {
        // Lookups need the manager's loaded assemblies.
        if (GetScriptingManagerIfExists() == nullptr)
            return nullptr;
        table.builder();
        RegisterScriptingClassTableCallbacks(table.builder, table.releaser);
    }
    return *table.tablePointer;
}

void FillScriptingClassTable(const ScriptingClassTableDescription& table)
{
    // Refilled in place: modules keep references to the table across the start-up rebuild.
    if (*table.tablePointer == nullptr)
        *table.tablePointer = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::ScriptManager, table.slotCount * sizeof(void*), 8);
    void** slots = static_cast<void**>(*table.tablePointer);
    std::memset(slots, 0, table.slotCount * sizeof(void*));
    FillScriptingClassSlots(table.slots, table.slotCount, slots);
}

void ReleaseScriptingClassTable(const ScriptingClassTableDescription& table)
{
    if (*table.tablePointer == nullptr)
        return;
    KESTU_FREE(MemLabelIdentifier::ScriptManager, *table.tablePointer);
    *table.tablePointer = nullptr;
}

// Module class-table callbacks and class proxies.

class ScriptingClassProxyRegistry
{
public:
    ScriptingClassProxyRegistry() : m_Entries(MemLabelIdentifier::ScriptingNativeRuntime) { m_Entries.reserve(128); }
    dynamic_array<ScriptingClassProxyEntry> m_Entries;
};

namespace
{
CallbackArray<> s_ClassTableBuilders;
CallbackArray<> s_ClassTableCleanups;
ScriptingClassProxyRegistry* s_ProxyRegistry = nullptr;

void CreateProxyRegistry(void*)
{
    s_ProxyRegistry = KESTU_NEW(ScriptingClassProxyRegistry, MemLabelIdentifier::ScriptingNativeRuntime);
}

void DestroyProxyRegistry(void*)
{
    KESTU_DELETE(s_ProxyRegistry, MemLabelIdentifier::ScriptingNativeRuntime);
    s_ProxyRegistry = nullptr;
}

InitCleanupCallback s_ProxyRegistryCallbacks(&CreateProxyRegistry, &DestroyProxyRegistry, -1);

// Every item of the record, in its field order, is filled from the core class library.
struct CorlibClassSlot
{
    ScriptingClassPtr CommonScriptingClasses::*slot;
    const char* nameSpace;
    const char* name;
};

const CorlibClassSlot kCorlibClasses[] = {
    {&CommonScriptingClasses::systemEnum, "System", "Enum"},
    {&CommonScriptingClasses::iEnumerator, "System.Collections", "IEnumerator"},
    {&CommonScriptingClasses::systemObject, "System", "Object"},
    {&CommonScriptingClasses::systemType, "System", "Type"},
    {&CommonScriptingClasses::valueType, "System", "ValueType"},
    {&CommonScriptingClasses::attribute, "System", "Attribute"},
    {&CommonScriptingClasses::fixedBufferAttribute, "System.Runtime.CompilerServices", "FixedBufferAttribute"},
    {&CommonScriptingClasses::intPtr, "System", "IntPtr"},
    {&CommonScriptingClasses::uInt16, "System", "UInt16"},
    {&CommonScriptingClasses::uInt32, "System", "UInt32"},
    {&CommonScriptingClasses::uInt64, "System", "UInt64"},
    {&CommonScriptingClasses::int16, "System", "Int16"},
    {&CommonScriptingClasses::int32, "System", "Int32"},
    {&CommonScriptingClasses::int64, "System", "Int64"},
    {&CommonScriptingClasses::boolean, "System", "Boolean"},
    {&CommonScriptingClasses::multicastDelegate, "System", "MulticastDelegate"},
    {&CommonScriptingClasses::attributeUsageAttribute, "System", "AttributeUsageAttribute"},
    {&CommonScriptingClasses::hashtable, "System.Collections", "Hashtable"},
    {&CommonScriptingClasses::arrayList, "System.Collections", "ArrayList"},
    {&CommonScriptingClasses::dateTime, "System", "DateTime"},
    {&CommonScriptingClasses::iDictionary, "System.Collections", "IDictionary"},
    {&CommonScriptingClasses::iList, "System.Collections", "IList"},
    {&CommonScriptingClasses::sByte, "System", "SByte"},
    {&CommonScriptingClasses::byte, "System", "Byte"},
    {&CommonScriptingClasses::charClass, "System", "Char"},
    {&CommonScriptingClasses::string, "System", "String"},
    {&CommonScriptingClasses::single, "System", "Single"},
};
}

void RegisterScriptingClassTableCallbacks(ScriptingClassTableCallback builder, ScriptingClassTableCallback cleanup)
{
    if (builder != nullptr)
        s_ClassTableBuilders.RegisterOnce(builder);
    if (cleanup != nullptr)
        s_ClassTableCleanups.RegisterOnce(cleanup);
}

ScriptingClassProxyRegistry* GetScriptingClassProxyRegistry()
{
    return s_ProxyRegistry;
}

void RegisterScriptingClassProxy(ScriptingClassProxyRegistry* registry, const char* name, ScriptingClassProxyFunction lookup,
    ScriptingClassProxyFunction release)
{
    registry->m_Entries.push_back(ScriptingClassProxyEntry{name, lookup, release});
}

size_t GetScriptingClassProxyCount(const ScriptingClassProxyRegistry* registry)
{
    return registry != nullptr ? registry->m_Entries.size() : 0;
}

const ScriptingClassProxyEntry& GetScriptingClassProxy(const ScriptingClassProxyRegistry* registry, size_t index)
{
    return registry->m_Entries[index];
}

void LookupAllScriptingClassProxies(ScriptingClassProxyRegistry* registry)
{
    // By index, the size read at every step: a lookup may register further proxies.
    for (size_t i = 0; registry != nullptr && i < registry->m_Entries.size(); ++i)
        if (ScriptingClassProxyFunction lookup = registry->m_Entries[i].lookup)
            lookup();
}

void ReleaseAllScriptingClassProxies(ScriptingClassProxyRegistry* registry)
{
    for (size_t i = 0; registry != nullptr && i < registry->m_Entries.size(); ++i)
        if (ScriptingClassProxyFunction release = registry->m_Entries[i].release)
            release();
}

// The common-classes record.

void RebuildCommonScriptingClasses(CommonScriptingClasses& classes)
{
    s_ClassTableBuilders.Invoke();

    // Reading the core table builds it when no start-up call has yet.
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().kestuObject;
    classes.image = engineObject != nullptr ? ScriptingClassGetImage(engineObject) : nullptr;
    for (const CorlibClassSlot& entry : kCorlibClasses)
        classes.*entry.slot = RequireCorlibClass(entry.nameSpace, entry.name);
    classes.singleArray = classes.single != nullptr ? ScriptingClassGetArrayClass(classes.single, 1) : nullptr;
    classes.doubleClass = RequireCorlibClass("System", "Double");
    classes.iEnumeratorMoveNext = RequireCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    classes.iEnumeratorGetCurrent = RequireCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    classes.iDisposableDispose = RequireCorlibMethod("System", "IDisposable", "Dispose");

    LookupAllScriptingClassProxies(GetScriptingClassProxyRegistry());
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes)
{
    ReleaseAllScriptingClassProxies(GetScriptingClassProxyRegistry());
    s_ClassTableCleanups.Invoke();
    std::memset(&classes, 0, sizeof(classes));
}
