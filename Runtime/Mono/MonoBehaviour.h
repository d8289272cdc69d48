// The native component that runs a script instance, and the host of scriptable objects (a
// MonoBehaviour without game object). Its managed wrapper is the script instance itself, so
// wrappers are never made for it on demand.
//
// This first version binds a script class and its instance to the host; scripts' messages,
// update managers, coroutines and the serialized script reference join it with the script life
// cycle.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScript;

class MonoBehaviour : public Behaviour
{
    REGISTER_CLASS(MonoBehaviour, Behaviour);

public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    bool SuppressesWrapperCreation() const override { return true; }
    bool IsScriptHost() const override { return true; }
    // The game object's name, else the host's own name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void AddToManager() override;
    // A loaded host keeps the script it names when that is a MonoScript, and takes its class.
    void SetHostedScript(Object* script) override;
    int32_t GetScriptExecutionOrder() const override;
    bool GetLoadedScriptFullClassName(char* buffer, size_t size) const override;
    const PPtr<MonoScript>& GetScript() const { return m_Script; }
    void RemoveFromManager() override;

    // Releases the current instance, then binds the class: the existing instance when one is
    // given (no constructor runs), else a new instance that is bound before its parameterless
    // constructor runs (a constructor exception is logged with the host's instance ID).
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance);
    ScriptingClassPtr GetScriptClass() const { return m_ScriptClass; }
    ScriptingClassPtr GetHostedScriptClass() const override { return m_ScriptClass; }
    bool IsHostBeingDestroyed() const override { return m_IsBeingDestroyed != 0; }
    // Marks the host as being destroyed before the component goes.
    void WillDestroyComponent() override;
    // The script kind of the bound class (ClassifyScriptClass); -1 without class.
    int32_t GetScriptType() const;
    // The host's managed instance, or null.
    ScriptingObjectPtr GetInstance() const { return GetScriptingHandle().Resolve(); }

private:
    ConstantString m_Name;
    ScriptingClassPtr m_ScriptClass;
    PPtr<MonoScript> m_Script;
    uint8_t m_IsBeingDestroyed = 0;
};

