// The static script methods the player calls around a scene load (global manager of table slot
// 16). The build resolves every name into the tables below and fixes the run order; at run time
// each method is only looked up by assembly, namespace, class and method name and invoked. The
// before phase runs after a scene's objects are loaded and before they are awakened, the after
// phase once the load is integrated; in each, the engine's own classes' methods run first, then
// the game's.
//
// Every index of the tables is checked when the manager is read: data with an index outside its
// table is rejected with an error and leaves the manager empty, so no phase runs anything.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    REGISTER_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr size_t kTableAlignment = 16;

    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        basic_string m_ClassName;
        // Carried, not consulted.
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsKestuClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Align();
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Transfer(m_IsKestuClass, "m_IsKestuClass");
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        basic_string m_MethodName;
        // Carried, not consulted: the run order is the order of the lists.
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Align();
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
        }
    };

    typedef dynamic_array<basic_string, kTableAlignment> NameList;
    typedef dynamic_array<ClassInfo, kTableAlignment> ClassInfoList;
    typedef dynamic_array<ClassMethodInfo, kTableAlignment> MethodInfoList;
    typedef dynamic_array<int32_t, kTableAlignment> OrderList;

    enum Phase : int32_t
    {
        kAfterSceneLoadPhase = 0,
        kBeforeSceneLoadPhase = 1,
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    // Class callbacks: hook ExecuteBeforeSceneLoadMethods into the scene loader's list that runs
    // after a scene's objects are loaded and before they are awakened, and unhook it.
    static void InitializeClass();
    static void CleanupClass();

    // Serialized version 1; a read ends by checking every index (see the file comment).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Phase 1 is the before phase, any other value the after phase: the engine's list, then the
    // game's, each run from a copy.
    void ExecuteInitializeOnLoad(int32_t phase);
    // Looks up and invokes each listed method in list order; a class or method that cannot be
    // found, an instance method and a method with parameters are skipped without a message.
    void ExecuteMethods(const OrderList& methodIndices);

    // True when every order-list entry names a method, every method a class and every class an
    // assembly and namespace name. Otherwise logs the first bad index.
    bool ValidateTables() const;
    // Empties every table.
    void Clear();

    // The tables, for the build's data and the tests.
    NameList& GetAssemblyNames() { return m_AssemblyNames; }
    NameList& GetNamespaceNames() { return m_NamespaceNames; }
    ClassInfoList& GetClassInfos() { return m_ClassInfos; }
    MethodInfoList& GetClassMethodInfos() { return m_ClassMethodInfos; }
    OrderList& GetBeforeKestuMethodExecutionOrders() { return m_BeforeKestuMethodExecutionOrders; }
    OrderList& GetAfterKestuMethodExecutionOrders() { return m_AfterKestuMethodExecutionOrders; }
    OrderList& GetBeforeMethodExecutionOrders() { return m_BeforeMethodExecutionOrders; }
    OrderList& GetAfterMethodExecutionOrders() { return m_AfterMethodExecutionOrders; }

private:
    void RunCopyOf(const OrderList& list);

    NameList m_AssemblyNames;
    NameList m_NamespaceNames;
    ClassInfoList m_ClassInfos;
    MethodInfoList m_ClassMethodInfos;
    OrderList m_BeforeKestuMethodExecutionOrders;
    OrderList m_AfterKestuMethodExecutionOrders;
    OrderList m_BeforeMethodExecutionOrders;
    OrderList m_AfterMethodExecutionOrders;
};

// The manager of table slot 16; callers assume it exists.
RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();

// Load kinds of a scene load whose objects get the initialise-on-load methods.
constexpr int32_t kInitializeOnLoadSceneLoadKindA = 2;
constexpr int32_t kInitializeOnLoadSceneLoadKindB = 4;

// The entry of the scene loader's list (scene handle, loaded-object list, load kind): for load
// kinds 2 and 4 runs the before phase, first building the transform hierarchies of the loaded
// objects when game methods are to run. loadedObjects is the loader's LoadedObjectList.
void ExecuteBeforeSceneLoadMethods(int32_t sceneHandle, void* loadedObjects, int32_t loadKind);

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeKestuMethodExecutionOrders, "m_BeforeKestuMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_AfterKestuMethodExecutionOrders, "m_AfterKestuMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
    if (transfer.IsReading() && !ValidateTables())
        Clear();
}
