#include "Runtime/Mono/MonoBehaviour.h"
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

IMPLEMENT_REGISTER_CLASS(MonoBehaviour, 114);


MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ScriptClass(nullptr)
{
}

MonoBehaviour::~MonoBehaviour() = default;

const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Behaviour::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        Behaviour::SetName(name);
    else
        m_Name.assign(name != nullptr ? name : "", MemLabelIdentifier::String);
}

void MonoBehaviour::AddToManager()
{
}

void MonoBehaviour::RemoveFromManager()
{
}

void MonoBehaviour::SetHostedScript(Object* script)
{
    MonoScript* monoScript = script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script) : nullptr;
    m_Script = monoScript;
    m_ScriptClass = monoScript != nullptr ? monoScript->GetClass() : nullptr;
}

namespace
{
// The hosted script when it is loaded; never loads it. Also called on the loading thread.
const MonoScript* FindLoadedHostedScript(const PPtr<MonoScript>& reference)
{
    if (reference.GetInstanceID() == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = InstanceIDMapFind(reference.GetInstanceID());
    UnlockObjectCreation();
    return object != nullptr && object->Is<MonoScript>() ? static_cast<const MonoScript*>(object) : nullptr;
}
}

int32_t MonoBehaviour::GetScriptExecutionOrder() const
{
    const MonoScript* script = FindLoadedHostedScript(m_Script);
    if (script == nullptr)
        return 0;
    return script->GetScriptCache() != nullptr ? script->GetScriptCache()->executionOrder : script->GetExecutionOrder();
}

bool MonoBehaviour::GetLoadedScriptFullClassName(char* buffer, size_t size) const
{
    const MonoScript* script = FindLoadedHostedScript(m_Script);
    if (script == nullptr || size == 0)
        return false;
    std::snprintf(buffer, size, "%s", script->GetScriptFullClassName().c_str());
    return true;
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    if (GetScriptingHandle().HasTarget())
        SetCachedScriptingObject(nullptr);
    m_ScriptClass = klass;
    if (klass == nullptr)
        return;
    if (existingInstance != nullptr)
    {
        BindScriptingWrapperToObject(existingInstance, this);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = ScriptingObjectNewForNativeAndConstruct(klass, this, &exception);
    if (instance != nullptr && exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
    if (instance == nullptr && IsWorldPlaying())
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "The script '%s%s%s' could not be instantiated!",
            ScriptingClassGetNamespace(klass), ScriptingClassGetNamespace(klass)[0] != '\0' ? "." : "", ScriptingClassGetName(klass));
}

int32_t MonoBehaviour::GetScriptType() const
{
    return m_ScriptClass != nullptr ? ClassifyScriptClass(m_ScriptClass) : kScriptTypeNotInitialized;
}

void MonoBehaviour::WillDestroyComponent()
{
    m_IsBeingDestroyed = 1;
    Behaviour::WillDestroyComponent();
}

void BindScriptToBehaviour(Object& behaviour, Object* script, ScriptingClassPtr klass)
{
    if (!behaviour.Is<MonoBehaviour>())
        return;
    MonoBehaviour& host = static_cast<MonoBehaviour&>(behaviour);
    if (script != nullptr && script->Is<MonoScript>())
    {
        host.SetHostedScript(script);
        host.RebuildInstance(host.GetScriptClass(), nullptr);
    }
    else
        host.RebuildInstance(klass, nullptr);
}

void MonoBehaviour::BindScriptAfterRead(const PPtr<MonoScript>& script)
{
    if (script != m_Script)
    {
        m_Script = script;
        const MonoScript* loaded = FindLoadedHostedScript(script);
        RebuildInstance(loaded != nullptr ? loaded->GetClass() : nullptr, nullptr);
        return;
    }
    if (m_ScriptClass != nullptr && !GetScriptingHandle().HasTarget())
        RebuildInstance(m_ScriptClass, nullptr);
}

namespace
{
// "m_Name" of a host: kept out of text forms that omit optional fields.
constexpr uint32_t kMonoBehaviourNameMetaFlags = 0x80001;
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastProperty())
            BindScriptAfterRead(script);
    }
    else
        m_Script = script;
    basic_string name(m_Name.c_str() != nullptr ? m_Name.c_str() : "", MemLabelIdentifier::TempAlloc);
    transfer.Transfer(name, "m_Name", kMonoBehaviourNameMetaFlags);
    transfer.Align();
    if (TransferFunction::IsReading() && transfer.DidReadLastProperty())
        m_Name.assign(name.c_str(), MemLabelIdentifier::String);
    const MonoScript* hosted = FindLoadedHostedScript(m_Script);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (m_ScriptClass != nullptr)
            transfer.SetRenameLookupType(ScriptingClassGetName(m_ScriptClass));
    }
    TransferManagedObjectFields(transfer, GetInstance(), m_ScriptClass, hosted != nullptr ? hosted->GetScriptCache() : nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
