// The script instance reference of an object that runs a script: the script asset it names (by
// instance ID, serialized as "m_Script"), the counted per-class cache of the bound class, and the
// managed instance that carries the script's fields. It binds and rebinds its owner to a script or
// a class, creates the instance (bound to the owner before its constructor runs) and explains in
// the log why a script cannot be used. It never stores its owner: every operation takes it.
// Implemented with the managed runtime (Runtime/Mono/SerializableManagedRef.cpp). Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

class Object;
class MonoScript;
struct MonoScriptCache;

class SerializableManagedRef
{
public:
    SerializableManagedRef() = default;

    virtual bool IsInstanceNull(const Object& owner) const = 0;
    virtual bool HasInstance(const Object& owner) const = 0;
    virtual ScriptingObjectPtr GetInstance(const Object& owner) const = 0;
    virtual void SetInstance(Object& owner, ScriptingObjectPtr instance) = 0;
    // The script's full class name; the owner is not consulted.
    virtual basic_string GetDisplayName(const Object& owner) const;
    // Before an unused asset is unloaded; the answer is not consulted.
    virtual bool PrepareToUnload(Object& owner);
    // Unbinds the instance from the owner and gives back the cache; the script ID stays.
    virtual void ReleaseManagedObject(Object& owner);
    // RebuildInstance with the script the stored ID names (loaded on demand).
    virtual void RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance);
    // Binding a script left everything as it was.
    virtual void OnBindingUnchanged(Object& owner);
    // Why the bound class cannot run here.
    virtual basic_string GetScriptErrorMessage() const = 0;
    virtual bool CanSetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existingInstance);
    virtual bool ReservedQuery() const;
    // Logs why the script of that class cannot be instantiated.
    virtual bool CanInstantiate(MonoScript& script, ScriptingClassPtr klass);
    virtual bool IsScriptTypeSupported(const Object& owner, int32_t scriptType) const;
    virtual void ReservedNotification();
    // Stores the cache and counts a reference on it.
    virtual void SetScriptCache(MonoScriptCache* cache);

    int32_t GetScriptInstanceID() const { return m_ScriptInstanceID; }
    // Object production stores the loaded ID directly, then calls RebuildInstance.
    void SetScriptInstanceIDForProduction(int32_t scriptInstanceID) { m_ScriptInstanceID = scriptInstanceID; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The cache's class; null without cache.
    ScriptingClassPtr GetClass() const;
    // The cache's kind, -1 without cache.
    int32_t GetScriptType() const;
    // The cache's execution order, 0 without cache.
    int32_t GetExecutionOrder() const;
    // An instance method of that name (base classes searched); null without instance.
    ScriptingMethodPtr FindMethod(const Object& owner, const char* name) const;
    // The script the ID names when it is loaded; never loads it (callable while loading).
    const MonoScript* GetLoadedScript() const;
    // The loaded script's names (never loads it), else the cached class's, else empty.
    basic_string GetScriptFullClassName() const;
    basic_string GetScriptClassName() const;

    void SetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existingInstance);
    void SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance);
    void CopyBindingFrom(Object& owner, const SerializableManagedRef& other);
    // The first script of the scripting manager's list for the class, when it can be instantiated.
    MonoScript* FindInstantiableScript(ScriptingClassPtr klass);
    void BindScriptCache(Object& owner, ScriptingClassPtr klass, MonoScript* script);
    // Releases, binds the cache, then binds the existing instance or creates and constructs one.
    void RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance, MonoScript* script);

protected:
    ~SerializableManagedRef() = default;

private:
    int32_t m_ScriptInstanceID = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
};

// Keeps the instance in the owner's own managed-object handle: the script instance and the
// owner's managed wrapper are one object.
class ObjectStoredSerializableManagedRef : public SerializableManagedRef
{
public:
    bool IsInstanceNull(const Object& owner) const override;
    bool HasInstance(const Object& owner) const override;
    ScriptingObjectPtr GetInstance(const Object& owner) const override;
    void SetInstance(Object& owner, ScriptingObjectPtr instance) override;

protected:
    ~ObjectStoredSerializableManagedRef() = default;
};
