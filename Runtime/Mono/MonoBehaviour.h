// The native component that runs a script instance, and the host of scriptable objects (a
// MonoBehaviour without game object). Its managed wrapper is the script instance itself, so
// wrappers are never made for it on demand.
//
// This first version binds a script class and its instance to the host and serializes the host:
// the behaviour's fields, "m_Script", "m_Name" and then the script instance's own fields through
// the class's field-serialization plans. Scripts' messages, update managers and coroutines join
// it with the script life cycle.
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
    DECLARE_OBJECT_SERIALIZE()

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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // After "m_Script" was read: a changed script rebinds the class; a host without instance
    // gets one of its script's class, so that the script fields that follow have a target.
    void BindScriptAfterRead(const PPtr<MonoScript>& script);

    ConstantString m_Name;
    ScriptingClassPtr m_ScriptClass;
    PPtr<MonoScript> m_Script;
    uint8_t m_IsBeingDestroyed = 0;
};

