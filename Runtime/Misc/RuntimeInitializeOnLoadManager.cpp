#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(RuntimeInitializeOnLoadManager, 300, .initialize = &RuntimeInitializeOnLoadManager::InitializeClass,
    .cleanup = &RuntimeInitializeOnLoadManager::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(MemLabelIdentifier::Manager), m_NamespaceNames(MemLabelIdentifier::Manager),
      m_ClassInfos(MemLabelIdentifier::Manager), m_ClassMethodInfos(MemLabelIdentifier::Manager),
      m_BeforeKestuMethodExecutionOrders(MemLabelIdentifier::Manager), m_AfterKestuMethodExecutionOrders(MemLabelIdentifier::Manager),
      m_BeforeMethodExecutionOrders(MemLabelIdentifier::Manager), m_AfterMethodExecutionOrders(MemLabelIdentifier::Manager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    // Once only, whatever the number of initialisations.
    GlobalCallbacks::Get().afterSceneLoaded.Unregister(&ExecuteBeforeSceneLoadMethods);
    GlobalCallbacks::Get().afterSceneLoaded.Register(&ExecuteBeforeSceneLoadMethods);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks::Get().afterSceneLoaded.Unregister(&ExecuteBeforeSceneLoadMethods);
}

namespace
{
bool IsIndexIn(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}

bool ValidateOrderList(const RuntimeInitializeOnLoadManager::OrderList& list, const char* listName, size_t methodCount)
{
    for (int32_t index : list)
    {
        if (!IsIndexIn(index, methodCount))
        {
            ErrorStringMsg("RuntimeInitializeOnLoadManager: %s names method %d of %d; the initialize-on-load methods are not run.",
                listName, int(index), int(methodCount));
            return false;
        }
    }
    return true;
}
}

bool RuntimeInitializeOnLoadManager::ValidateTables() const
{
    const size_t methodCount = m_ClassMethodInfos.size();
    if (!ValidateOrderList(m_BeforeKestuMethodExecutionOrders, "m_BeforeKestuMethodExecutionOrders", methodCount) ||
        !ValidateOrderList(m_AfterKestuMethodExecutionOrders, "m_AfterKestuMethodExecutionOrders", methodCount) ||
        !ValidateOrderList(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders", methodCount) ||
        !ValidateOrderList(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders", methodCount))
        return false;

    for (size_t i = 0; i < methodCount; ++i)
    {
        const int32_t classIndex = m_ClassMethodInfos[i].m_ClassIndex;
        if (!IsIndexIn(classIndex, m_ClassInfos.size()))
        {
            ErrorStringMsg("RuntimeInitializeOnLoadManager: method %d names class %d of %d; the initialize-on-load methods are not run.",
                int(i), int(classIndex), int(m_ClassInfos.size()));
            return false;
        }
    }
    for (size_t i = 0; i < m_ClassInfos.size(); ++i)
    {
        const ClassInfo& info = m_ClassInfos[i];
        if (!IsIndexIn(info.m_AssemblyNameIndex, m_AssemblyNames.size()) || !IsIndexIn(info.m_NamespaceIndex, m_NamespaceNames.size()))
        {
            ErrorStringMsg("RuntimeInitializeOnLoadManager: class %d names assembly %d of %d and namespace %d of %d; the initialize-on-load methods are not run.",
                int(i), int(info.m_AssemblyNameIndex), int(m_AssemblyNames.size()), int(info.m_NamespaceIndex), int(m_NamespaceNames.size()));
            return false;
        }
    }
    return true;
}

void RuntimeInitializeOnLoadManager::Clear()
{
    m_AssemblyNames.clear();
    m_NamespaceNames.clear();
    m_ClassInfos.clear();
    m_ClassMethodInfos.clear();
    m_BeforeKestuMethodExecutionOrders.clear();
    m_AfterKestuMethodExecutionOrders.clear();
    m_BeforeMethodExecutionOrders.clear();
    m_AfterMethodExecutionOrders.clear();
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int32_t phase)
{
    if (phase == kBeforeSceneLoadPhase)
    {
        RunCopyOf(m_BeforeKestuMethodExecutionOrders);
        RunCopyOf(m_BeforeMethodExecutionOrders);
    }
    else
    {
        RunCopyOf(m_AfterKestuMethodExecutionOrders);
        RunCopyOf(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::RunCopyOf(const OrderList& list)
{
    // A running method may change the manager; the list being run stays as it was.
    OrderList copy(MemLabelIdentifier::Manager);
    copy.assign(list.begin(), list.end());
    ExecuteMethods(copy);
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const OrderList& methodIndices)
{
    for (int32_t methodIndex : methodIndices)
    {
        // Tables read from data are checked at load; these checks guard tables filled in code
        // (and a method that changed the tables while the copy runs).
        if (!IsIndexIn(methodIndex, m_ClassMethodInfos.size()))
            continue;
        const ClassMethodInfo& methodInfo = m_ClassMethodInfos[methodIndex];
        if (!IsIndexIn(methodInfo.m_ClassIndex, m_ClassInfos.size()))
            continue;
        const ClassInfo& classInfo = m_ClassInfos[methodInfo.m_ClassIndex];
        if (!IsIndexIn(classInfo.m_AssemblyNameIndex, m_AssemblyNames.size()) || !IsIndexIn(classInfo.m_NamespaceIndex, m_NamespaceNames.size()))
            continue;

        ScriptingClassPtr klass = FindScriptingClass(m_AssemblyNames[classInfo.m_AssemblyNameIndex].c_str(),
            m_NamespaceNames[classInfo.m_NamespaceIndex].c_str(), classInfo.m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        ScriptingMethodPtr method = ScriptingClassGetMethod(klass, methodInfo.m_MethodName.c_str(), -1);
        if (method == nullptr)
            continue;
        // Called static, without target and without arguments: anything else would hand the
        // runtime arguments the method does not get.
        if (ScriptingMethodIsInstance(method) || ScriptingMethodGetArgumentCount(method) != 0)
            continue;
        // The invocation logs a managed exception itself; the next method still runs.
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager()
{
    return *static_cast<RuntimeInitializeOnLoadManager*>(GetManagerByIndex(kRuntimeInitializeOnLoadManager));
}

void ExecuteBeforeSceneLoadMethods(int32_t, void* loadedObjects, int32_t loadKind)
{
    if (loadKind != kInitializeOnLoadSceneLoadKindA && loadKind != kInitializeOnLoadSceneLoadKindB)
        return;
    RuntimeInitializeOnLoadManager* managerPtr = static_cast<RuntimeInitializeOnLoadManager*>(GetManagerPtrFromContext(kRuntimeInitializeOnLoadManager));
    if (managerPtr == nullptr)
        return;
    RuntimeInitializeOnLoadManager& manager = *managerPtr;
    // Game methods may query the loaded transforms; the engine's own methods do not.
    if (!manager.GetBeforeMethodExecutionOrders().empty() && loadedObjects != nullptr)
        BuildLoadedTransformHierarchies(*static_cast<const LoadedObjectList*>(loadedObjects));
    manager.ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
}
