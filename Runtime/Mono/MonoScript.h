// The asset that names one script class: assembly, namespace and class name. Once the managed
// assemblies are loaded a script resolves its class and holds a counted reference to the
// class's MonoScriptCache, shared by every script and behaviour of that class.
#pragma once
#include <cstdint>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/SerializedValueViews.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/Hash128.h"

struct MonoScriptCache;
class LayoutBinaryReader;
class TypeTreeBinaryReader;
template<class T>
class PPtr;

class MonoScript : public TextAsset
{
    REGISTER_CLASS(MonoScript, TextAsset);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags of the four declared fields.
    static constexpr uint32_t kFieldMetaFlags = 0x10;

    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void CleanupBeforeDestroy() override;
    // A script names a class; the unused-asset collection marks it without scanning it.
    bool SkipsDependencyTracking() const override { return true; }
    // Resolves the class unless mode bit 2 is set.
    void PostLoad(int32_t mode) override;
    void PostLoadThreaded() override;

    // The class of the script cache, or null.
    ScriptingClassPtr GetClass() const;
    // The cached kind, or -1 without cache.
    int32_t GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The class name, "Namespace.Class" when there is a namespace.
    basic_string GetScriptFullClassName() const;
    virtual const basic_string& GetScriptClassName() const { return m_ClassName; }
    const basic_string& GetNameSpace() const { return m_Namespace; }
    const basic_string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    // Looks the class up from the assembly, namespace and class name and takes its cache;
    // nothing while the scripting manager lists no assemblies.
    void ResolveClass();
    // Releases the current cache, then takes the cache of the class (null allowed).
    void SetScriptClass(ScriptingClassPtr klass);
    // Fills the record from a class: the nested path as class name, the outermost class's
    // namespace, the class's assembly file name.
    void InitializeFromClass(ScriptingClassPtr klass);

    // Version 5: after the NamedObject fields "m_ExecutionOrder", "m_PropertiesHash",
    // "m_ClassName", "m_Namespace". Readers also take "m_AssemblyName" where it is stored: the
    // type-tree reader when the stored tree holds it, the layout reader unless the data is a copy
    // made by the layout writer (kTransferObjectCopy), which does not write it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    basic_string m_ClassName;
    basic_string m_Namespace;
    basic_string m_AssemblyName;
};

// The cache of the class from the scripting manager's map (a non-zero order overwrites the
// cache's), else a new one with count 1 naming owner in its script errors.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* owner, int32_t executionOrder);
// A new run-time script record for a class, listed among the scripting manager's scripts.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// The first loadable script of the list whose class is the class; null when none.
MonoScript* FindMonoScriptForClass(const dynamic_array<PPtr<MonoScript>>& scripts, ScriptingClassPtr klass);
// The scripting manager's script record of the class, made when no loaded content uses the class:
// objects of script classes made at run time are bound by script, so their clones are too.
MonoScript* FindOrCreateMonoScriptForClass(ScriptingClassPtr klass);
// The first loadable script whose class name (and, with a dot, namespace before the last dot)
// matches exactly; null when none.
MonoScript* FindMonoScriptByFullName(const dynamic_array<PPtr<MonoScript>>& scripts, const char* fullName);
// The text describing a script of that kind that cannot run ("Unknown" for an empty name);
// empty for kinds 0 to 2.
basic_string GetScriptTypeErrorMessage(int32_t scriptType, const char* fullClassName);

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kFieldMetaFlags);
    SerializedHash128 hash{m_PropertiesHash};
    transfer.Transfer(hash, "m_PropertiesHash", kFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kFieldMetaFlags);
    transfer.Align();
    if constexpr (std::is_same<TransferFunction, TypeTreeBinaryReader>::value)
    {
        transfer.Transfer(m_AssemblyName, "m_AssemblyName");
        transfer.Align();
    }
    else if constexpr (std::is_same<TransferFunction, LayoutBinaryReader>::value)
    {
        if ((transfer.GetFlags() & kTransferObjectCopy) == 0)
        {
            transfer.Transfer(m_AssemblyName, "m_AssemblyName");
            transfer.Align();
        }
    }
}
