#include "Runtime/Mono/MonoScript.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/FormatString.h"

IMPLEMENT_REGISTER_CLASS(MonoScript, 115);
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_ScriptCache(nullptr)
    , m_ClassName(MemLabelIdentifier::String)
    , m_Namespace(MemLabelIdentifier::String)
    , m_AssemblyName(MemLabelIdentifier::String)
{
}

MonoScript::~MonoScript()
{
    ReleaseScriptCache();
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoScript::CleanupBeforeDestroy()
{
    ReleaseScriptCache();
    TextAsset::CleanupBeforeDestroy();
}

void MonoScript::PostLoad(int32_t mode)
{
    TextAsset::PostLoad(mode);
    if ((mode & 2) == 0)
        ResolveClass();
}

void MonoScript::PostLoadThreaded()
{
    TextAsset::PostLoadThreaded();
    ResolveClass();
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

basic_string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::ResolveClass()
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    if (manager == nullptr || manager->GetAssemblyNames().empty())
        return;
    SetScriptClass(FindScriptingClassWithNesting(m_AssemblyName.c_str(), m_Namespace.c_str(), GetScriptClassName().c_str()));
}

void MonoScript::SetScriptClass(ScriptingClassPtr klass)
{
    ReleaseScriptCache();
    MonoScriptCache* cache = GetOrCreateScriptCache(klass, this, m_ExecutionOrder);
    m_ScriptCache = cache;
    cache->Retain();
}

void MonoScript::InitializeFromClass(ScriptingClassPtr klass)
{
    SetScriptText(basic_string(MemLabelIdentifier::String));
    // Outermost enclosing class first, each followed by "/".
    dynamic_array<ScriptingClassPtr, 0> chain(MemLabelIdentifier::TempAlloc);
    for (ScriptingClassPtr walk = klass; walk != nullptr; walk = ScriptingClassGetDeclaringType(walk))
        chain.push_back(walk);
    m_ClassName.assign("");
    for (size_t i = chain.size(); i-- > 1;)
    {
        m_ClassName += ScriptingClassGetName(chain[i]);
        m_ClassName += "/";
    }
    m_ClassName += ScriptingClassGetName(klass);
    m_Namespace.assign(ScriptingClassGetNamespace(chain.back()));
    m_AssemblyName.assign(ScriptingClassGetAssemblyName(klass));
    m_AssemblyName += ".dll";
    m_PropertiesHash = Hash128();
}

MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* owner, int32_t executionOrder)
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    if (MonoScriptCache* cache = manager != nullptr ? manager->FindScriptCache(klass) : nullptr)
    {
        if (executionOrder != 0)
            cache->executionOrder = executionOrder;
        return cache;
    }
    return BuildMonoScriptCache(klass, owner, executionOrder);
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = ProduceObject<MonoScript>(MemLabelIdentifier::BaseObject, AllocateNextLowestInstanceID());
    script->Reset();
    script->InitializeFromClass(klass);
    ScriptingManager& manager = GetScriptingManager();
    dynamic_array<PPtr<MonoScript>>& scripts = manager.GetScripts();
    PPtr<MonoScript> entry(script);
    PPtr<MonoScript>* at = std::lower_bound(scripts.begin(), scripts.end(), entry);
    if (at == scripts.end() || *at != entry)
        scripts.insert(at, entry);
    script->PostLoad(kPostLoadModeCreated);
    return script;
}

MonoScript* FindOrCreateMonoScriptForClass(ScriptingClassPtr klass)
{
    if (MonoScript* script = FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass))
        return script;
    return CreateMonoScriptForClass(klass);
}

MonoScript* FindMonoScriptForClass(const dynamic_array<PPtr<MonoScript>>& scripts, ScriptingClassPtr klass)
{
    for (const PPtr<MonoScript>& reference : scripts)
    {
        MonoScript* script = reference;
        if (script != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* FindMonoScriptByFullName(const dynamic_array<PPtr<MonoScript>>& scripts, const char* fullName)
{
    const char* dot = std::strrchr(fullName, '.');
    const char* className = dot != nullptr ? dot + 1 : fullName;
    const size_t namespaceLength = dot != nullptr ? size_t(dot - fullName) : 0;
    for (const PPtr<MonoScript>& reference : scripts)
    {
        MonoScript* script = reference;
        if (script == nullptr || std::strcmp(script->GetScriptClassName().c_str(), className) != 0)
            continue;
        if (dot == nullptr)
            return script;
        const basic_string& nameSpace = script->GetNameSpace();
        if (nameSpace.size() == namespaceLength && std::memcmp(nameSpace.data(), fullName, namespaceLength) == 0)
            return script;
    }
    return nullptr;
}

basic_string GetScriptTypeErrorMessage(int32_t scriptType, const char* fullClassName)
{
    const char* name = fullClassName != nullptr && fullClassName[0] != '\0' ? fullClassName : "Unknown";
    const char* format = nullptr;
    switch (scriptType)
    {
        case kScriptTypeNotInitialized: format = "The class named '%s' is not yet initialized!"; break;
        case kScriptTypeNotDerived: format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!"; break;
        case kScriptTypeClassNotFound: format = "The class named '%s' does not exist!"; break;
        case kScriptTypeAbstract: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
        case kScriptTypeInterface: format = "The class named '%s' is an interface. The script can't be an interface!"; break;
        case kScriptTypeGeneric: format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!"; break;
        case kScriptTypeNoClass: format = "The referenced script (%s) on this Behaviour is missing!"; break;
        default: return basic_string(MemLabelIdentifier::String);
    }
    return FormatString(format, name);
}

Object* FindMonoScriptByClassName(const char* name)
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    return manager != nullptr && name != nullptr ? FindMonoScriptByFullName(manager->GetScripts(), name) : nullptr;
}

Object* FindMonoScriptForClass(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    return manager != nullptr && klass != nullptr ? FindMonoScriptForClass(manager->GetScripts(), klass) : nullptr;
}

int32_t GetMonoScriptType(const Object* script)
{
    return script != nullptr && script->Is<MonoScript>() ? static_cast<const MonoScript*>(script)->GetScriptType() : kScriptTypeNotInitialized;
}

ScriptingClassPtr FindSingleInstanceRestrictingClass(ScriptingClassPtr klass)
{
    ManagedAttributeManager* attributes = GetManagedAttributeManager();
    return attributes != nullptr && klass != nullptr ? attributes->GetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
}

void GetScriptRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result)
{
    result.clear();
    if (ManagedAttributeManager* attributes = GetManagedAttributeManager(); attributes != nullptr && klass != nullptr)
        attributes->GetRequiredComponents(klass, result);
}

ScriptingClassPtr GetMonoScriptClass(const Object* script)
{
    return script != nullptr && script->Is<MonoScript>() ? static_cast<const MonoScript*>(script)->GetClass() : nullptr;
}
