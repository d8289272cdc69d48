#include "Runtime/Scripting/ScriptingClassProxies.h"
#include <cstring>
#include <utility>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassProxyDefinitions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
#define KESTU_CLASS_PROXY_ENTRY(assembly, nameSpace, enclosingClass, className, proxyName) \
    {assembly, nameSpace, enclosingClass, className, proxyName, nullptr, {}, nullptr, nullptr, 0},
ScriptingClassProxy s_ClassProxies[] = {KESTU_SCRIPTING_CLASS_PROXIES(KESTU_CLASS_PROXY_ENTRY)};
#undef KESTU_CLASS_PROXY_ENTRY
constexpr size_t kClassProxyCount = sizeof(s_ClassProxies) / sizeof(s_ClassProxies[0]);

// Every proxy field in definition order; each proxy with fields owns a run of them.
#define KESTU_CLASS_PROXY_FIELD_RECORD(assembly, className, propertyName, managedName, managedType) {-1, propertyName, nullptr},
#define KESTU_CLASS_PROXY_FIELD_NAME(assembly, className, propertyName, managedName, managedType) managedName,
#define KESTU_CLASS_PROXY_FIELD_OWNER(assembly, className, propertyName, managedName, managedType) {assembly, className},
ScriptingClassProxyField s_ClassProxyFields[] = {KESTU_SCRIPTING_CLASS_PROXY_FIELDS(KESTU_CLASS_PROXY_FIELD_RECORD)};
const char* const kClassProxyFieldNames[] = {KESTU_SCRIPTING_CLASS_PROXY_FIELDS(KESTU_CLASS_PROXY_FIELD_NAME)};
struct ClassProxyFieldOwner
{
    const char* assembly;
    const char* className;
};
const ClassProxyFieldOwner kClassProxyFieldOwners[] = {KESTU_SCRIPTING_CLASS_PROXY_FIELDS(KESTU_CLASS_PROXY_FIELD_OWNER)};
constexpr int32_t kClassProxyFieldCount = int32_t(sizeof(s_ClassProxyFields) / sizeof(s_ClassProxyFields[0]));

ScriptingClassProxy* FindClassProxy(const char* assembly, const char* nameSpace, const char* className)
{
    for (ScriptingClassProxy& proxy : s_ClassProxies)
    {
        if (std::strcmp(proxy.assemblyFileName, assembly) == 0 && std::strcmp(proxy.nameSpace, nameSpace) == 0 &&
            proxy.enclosingClass[0] == '\0' && std::strcmp(proxy.className, className) == 0)
            return &proxy;
    }
    return nullptr;
}

bool AttachClassProxyFields()
{
    for (int32_t first = 0; first < kClassProxyFieldCount;)
    {
        const ClassProxyFieldOwner& owner = kClassProxyFieldOwners[first];
        int32_t end = first + 1;
        while (end < kClassProxyFieldCount && std::strcmp(kClassProxyFieldOwners[end].className, owner.className) == 0)
            ++end;
        ScriptingClassProxy* proxy = FindClassProxy(owner.assembly, "KestuEngine", owner.className);
        proxy->fields = s_ClassProxyFields + first;
        proxy->managedFieldNames = kClassProxyFieldNames + first;
        proxy->fieldCount = end - first;
        first = end;
    }
    return true;
}

[[maybe_unused]] const bool s_ClassProxyFieldsAttached = AttachClassProxyFields();
ScriptingClassProxy* const s_GUIStyleProxy = FindClassProxy("KestuEngine.IMGUIModule.dll", "KestuEngine", "GUIStyle");

void LoadClassProxy(ScriptingClassProxy& proxy)
{
    // A nested type is asked for by its own name in the empty namespace.
    const bool nested = proxy.enclosingClass[0] != '\0';
    proxy.klass = FindScriptingClassWithNesting(proxy.assemblyFileName, nested ? "" : proxy.nameSpace, proxy.className);
    if (proxy.klass == nullptr)
        return;
    proxy.array.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(proxy.klass, sizeof(void*), 0)));
    for (int32_t i = 0; i < proxy.fieldCount; ++i)
    {
        ScriptingClassProxyField& field = proxy.fields[i];
        field.field = ScriptingClassGetFieldFromName(proxy.klass, proxy.managedFieldNames[i]);
        field.offset = field.field != nullptr ? ScriptingFieldGetOffset(field.field) : -1;
    }
}

void ReleaseClassProxy(ScriptingClassProxy& proxy)
{
    proxy.klass = nullptr;
    proxy.array.Release();
    for (int32_t i = 0; i < proxy.fieldCount; ++i)
    {
        proxy.fields[i].field = nullptr;
        proxy.fields[i].offset = -1;
    }
}

// The registry takes functions without arguments: one pair per proxy.
template<size_t Index>
void LoadClassProxyAt()
{
    LoadClassProxy(s_ClassProxies[Index]);
}

template<size_t Index>
void ReleaseClassProxyAt()
{
    ReleaseClassProxy(s_ClassProxies[Index]);
}

template<size_t... Index>
void RegisterClassProxies(std::index_sequence<Index...>)
{
    static constexpr ScriptingClassProxyFunction kLoads[] = {&LoadClassProxyAt<Index>...};
    static constexpr ScriptingClassProxyFunction kReleases[] = {&ReleaseClassProxyAt<Index>...};
    ScriptingClassProxyRegistry* registry = GetScriptingClassProxyRegistry();
    for (size_t i = 0; i < kClassProxyCount; ++i)
        RegisterScriptingClassProxy(registry, s_ClassProxies[i].name, kLoads[i], kReleases[i]);
}

// After the registry (order -1) exists.
void RegisterAllClassProxies(void*)
{
    RegisterClassProxies(std::make_index_sequence<kClassProxyCount>());
}

InitCleanupCallback s_ClassProxyRegistration(&RegisterAllClassProxies, nullptr, 0);
}

size_t GetScriptingClassProxyDefinitionCount()
{
    return kClassProxyCount;
}

size_t GetScriptingClassProxyAssemblies(const char** names, size_t capacity)
{
    size_t count = 0;
    for (size_t i = 0; i < kClassProxyCount; ++i)
    {
        const char* assembly = s_ClassProxies[i].assemblyFileName;
        bool seen = false;
        for (size_t k = 0; k < i && !seen; ++k)
            seen = std::strcmp(s_ClassProxies[k].assemblyFileName, assembly) == 0;
        if (seen)
            continue;
        if (count < capacity)
            names[count] = assembly;
        ++count;
    }
    return count;
}

ScriptingClassProxy& GetScriptingClassProxyByIndex(size_t index)
{
    return s_ClassProxies[index];
}

const ScriptingClassProxyField& GetGUIContentTextField() { return s_ClassProxyFields[0]; }
const ScriptingClassProxyField& GetGUIContentImageField() { return s_ClassProxyFields[1]; }
const ScriptingClassProxyField& GetGUIContentTooltipField() { return s_ClassProxyFields[2]; }
const ScriptingClassProxyField& GetObjectCachedPtrField() { return s_ClassProxyFields[3]; }

ScriptingClassPtr IMGUIModule::GetGUIStyleClass()
{
    return s_GUIStyleProxy->klass;
}
