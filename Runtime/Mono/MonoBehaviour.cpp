#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"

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
    return GetScriptTypeOfClass(m_ScriptClass);
}

int32_t GetScriptTypeOfClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
        return 0;
    if (core.scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, core.scriptableObject))
        return 1;
    return -2;
}
