#include "Runtime/Scripting/SerializableManagedRef.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
MonoScript* DereferenceManagedRefScript(int32_t scriptInstanceID)
{
    Object* object = PPtr<Object>(scriptInstanceID);
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}
}

basic_string SerializableManagedRef::GetDisplayName(const Object&) const
{
    return GetScriptFullClassName();
}

bool SerializableManagedRef::PrepareToUnload(Object&)
{
    return true;
}

void SerializableManagedRef::ReleaseManagedObject(Object& owner)
{
    if (HasInstance(owner))
        SetInstance(owner, nullptr);
    if (MonoScriptCache* cache = m_ScriptCache)
    {
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

void SerializableManagedRef::RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    RebuildInstance(owner, klass, existingInstance, DereferenceManagedRefScript(m_ScriptInstanceID));
}

void SerializableManagedRef::OnBindingUnchanged(Object&) {}

bool SerializableManagedRef::CanSetScript(Object&, int32_t, ScriptingObjectPtr)
{
    return true;
}

bool SerializableManagedRef::ReservedQuery() const
{
    return false;
}

bool SerializableManagedRef::CanInstantiate(MonoScript& script, ScriptingClassPtr klass)
{
    const int32_t scriptType = script.GetScriptType();
    if (scriptType == kScriptTypeAbstract)
    {
        ErrorStringMsg("Can not create instance of abstract class '%s'.", ScriptingClassGetName(klass));
        return false;
    }
    if (scriptType == kScriptTypeNotDerived || scriptType >= 0)
        return true;
    ErrorStringMsg("Incompatible class %s : can't be instantiated.", ScriptingClassGetName(klass));
    return false;
}

bool SerializableManagedRef::IsScriptTypeSupported(const Object&, int32_t scriptType) const
{
    return scriptType == kScriptTypeNotDerived || scriptType >= 0;
}

void SerializableManagedRef::ReservedNotification() {}

void SerializableManagedRef::SetScriptCache(MonoScriptCache* cache)
{
    m_ScriptCache = cache;
    if (cache != nullptr)
        cache->Retain();
}

ScriptingClassPtr SerializableManagedRef::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t SerializableManagedRef::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

int32_t SerializableManagedRef::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0;
}

ScriptingMethodPtr SerializableManagedRef::FindMethod(const Object& owner, const char* name) const
{
    if (IsInstanceNull(owner) || GetClass() == nullptr)
        return nullptr;
    return ScriptingClassFindMethod(GetClass(), name, kScriptingMethodInstanceOnly);
}

const MonoScript* SerializableManagedRef::GetLoadedScript() const
{
    if (m_ScriptInstanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = InstanceIDMapFind(m_ScriptInstanceID);
    UnlockObjectCreation();
    return object != nullptr && object->Is<MonoScript>() ? static_cast<const MonoScript*>(object) : nullptr;
}

basic_string SerializableManagedRef::GetScriptFullClassName() const
{
    if (const MonoScript* script = GetLoadedScript())
        return script->GetScriptFullClassName();
    basic_string name(MemLabelIdentifier::String);
    if (ScriptingClassPtr klass = GetClass())
    {
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        if (nameSpace[0] != '\0')
        {
            name += nameSpace;
            name += ".";
        }
        name += ScriptingClassGetName(klass);
    }
    return name;
}

basic_string SerializableManagedRef::GetScriptClassName() const
{
    if (const MonoScript* script = GetLoadedScript())
        return script->GetScriptClassName();
    basic_string name(MemLabelIdentifier::String);
    if (ScriptingClassPtr klass = GetClass())
        name += ScriptingClassGetName(klass);
    return name;
}

void SerializableManagedRef::SetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existingInstance)
{
    if (scriptInstanceID == m_ScriptInstanceID)
    {
        OnBindingUnchanged(owner);
        return;
    }
    m_ScriptInstanceID = CanSetScript(owner, scriptInstanceID, existingInstance) ? scriptInstanceID : 0;
    MonoScript* script = DereferenceManagedRefScript(m_ScriptInstanceID);
    RebuildManagedInstance(owner, script != nullptr ? script->GetClass() : nullptr, existingInstance);
}

void SerializableManagedRef::SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    if (klass == nullptr)
    {
        OnBindingUnchanged(owner);
        return;
    }
    if (MonoScript* script = FindInstantiableScript(klass))
    {
        SetScript(owner, script->GetInstanceID(), existingInstance);
        return;
    }
    RebuildManagedInstance(owner, klass, existingInstance);
}

void SerializableManagedRef::CopyBindingFrom(Object& owner, const SerializableManagedRef& other)
{
    if (other.m_ScriptInstanceID != 0)
        SetScript(owner, other.m_ScriptInstanceID, nullptr);
    else
        SetClass(owner, other.GetClass(), nullptr);
}

MonoScript* SerializableManagedRef::FindInstantiableScript(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    Object* found = FindMonoScriptForClass(klass);
    if (found == nullptr || !found->Is<MonoScript>())
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(found);
    if (!CanInstantiate(*script, klass))
        return nullptr;
    if (script->GetClass() == nullptr)
    {
        ErrorStringMsg("Instance of %s couldn't be created. All script needs to successfully compile first!", ScriptingClassGetName(klass));
        return nullptr;
    }
    return script;
}

void SerializableManagedRef::BindScriptCache(Object& owner, ScriptingClassPtr klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    MonoScriptCache* cache = script != nullptr ? GetOrCreateScriptCache(script->GetClass(), &owner, script->GetExecutionOrder())
                                               : GetOrCreateScriptCache(klass, &owner, 0);
    SetScriptCache(cache);
}

void SerializableManagedRef::RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance, MonoScript* script)
{
    ReleaseManagedObject(owner);
    BindScriptCache(owner, klass, script);
    if (!IsScriptTypeSupported(owner, GetScriptType()))
    {
        if (IsWorldPlaying())
            DebugStringToFile(GetScriptErrorMessage().c_str(), kLogModeScriptingWarning, __FILE__, __LINE__, owner.GetInstanceID());
        return;
    }
    ScriptingClassPtr cacheClass = GetClass();
    if (cacheClass == nullptr)
        return;
    if (existingInstance != nullptr)
    {
        BindScriptingWrapperToObject(existingInstance, &owner);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = ScriptingObjectNewForNativeAndConstruct(cacheClass, &owner, &exception);
    if (instance != nullptr && exception != nullptr)
        LogScriptingException(exception, owner.GetInstanceID());
    if (instance == nullptr && IsWorldPlaying())
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, owner.GetInstanceID(), "The script '%s' could not be instantiated!",
            GetScriptFullClassName().c_str());
}

bool ObjectStoredSerializableManagedRef::IsInstanceNull(const Object& owner) const
{
    return owner.GetScriptingHandle().Resolve() == nullptr;
}

bool ObjectStoredSerializableManagedRef::HasInstance(const Object& owner) const
{
    return owner.GetScriptingHandle().Resolve() != nullptr;
}

ScriptingObjectPtr ObjectStoredSerializableManagedRef::GetInstance(const Object& owner) const
{
    return owner.GetScriptingHandle().Resolve();
}

void ObjectStoredSerializableManagedRef::SetInstance(Object& owner, ScriptingObjectPtr instance)
{
    owner.SetCachedScriptingObject(instance);
}
