#include "Runtime/Mono/ManagedAttributeManager.h"
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
struct AttributeCaches
{
    std::map<ScriptingClassPtr, dynamic_array<ScriptingClassPtr>> requiredComponents;
    std::map<ScriptingClassPtr, ScriptingClassPtr> disallowingBase;
    std::map<ScriptingClassPtr, int32_t> executionOrder;
};

LazyStaticObject s_Caches(MemLabelIdentifier::ScriptingNativeRuntime);
ManagedAttributeManager* s_Manager = nullptr;

AttributeCaches& Caches()
{
    if (AttributeCaches* caches = s_Caches.Get<AttributeCaches>())
        return *caches;
    return *s_Caches.Create<AttributeCaches>();
}

void DestroyCaches(void*)
{
    if (s_Caches.Get() != nullptr)
        s_Caches.Destroy<AttributeCaches>();
}

InitCleanupCallback s_CachesCallbacks(nullptr, &DestroyCaches);

// One static call of AttributeHelperEngine with the class's System.Type; exceptions are
// logged by the invocation and give null.
ScriptingObjectPtr AskAttributeHelper(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    if (method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(ScriptingClassGetSystemType(klass));
    return invocation.Invoke(exception);
}
}

void ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result)
{
    result.clear();
    AttributeCaches& caches = Caches();
    auto cached = caches.requiredComponents.find(klass);
    if (cached != caches.requiredComponents.end())
    {
        result.assign(cached->second.begin(), cached->second.end());
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr types = reinterpret_cast<ScriptingArrayPtr>(
        AskAttributeHelper(GetCoreScriptingClasses().attributeHelperEngineGetRequiredComponents, klass, &exception));
    if (types != nullptr)
    {
        const int64_t count = ScriptingArrayLength(types);
        result.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr type = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(types, int32_t(i)));
            if (type != nullptr)
                result.push_back(ScriptingClassFromSystemType(type));
        }
    }
    dynamic_array<ScriptingClassPtr> copy(MemLabelIdentifier::DynamicArray);
    copy.assign(result.begin(), result.end());
    caches.requiredComponents.emplace(klass, std::move(copy));
}

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    AttributeCaches& caches = Caches();
    auto cached = caches.disallowingBase.find(klass);
    if (cached != caches.disallowingBase.end())
        return cached->second;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr type = AskAttributeHelper(GetCoreScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion, klass, &exception);
    ScriptingClassPtr result = ScriptingClassFromSystemType(type);
    caches.disallowingBase.emplace(klass, result);
    return result;
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    AttributeCaches& caches = Caches();
    auto cached = caches.executionOrder.find(klass);
    if (cached != caches.executionOrder.end())
        return cached->second;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr boxed = AskAttributeHelper(GetCoreScriptingClasses().attributeHelperEngineGetDefaultExecutionOrderFor, klass, &exception);
    const int32_t order = boxed != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) : 0;
    caches.executionOrder.emplace(klass, order);
    return order;
}

void ManagedAttributeManager::ClearCaches()
{
    if (AttributeCaches* caches = s_Caches.Get<AttributeCaches>())
    {
        caches->requiredComponents.clear();
        caches->disallowingBase.clear();
        caches->executionOrder.clear();
    }
}

void InitializeManagedAttributeManager()
{
    if (s_Manager == nullptr)
        s_Manager = KESTU_NEW(ManagedAttributeManager, MemLabelIdentifier::ManagedAttributeManager);
    CallbackArray<>& clearList = GlobalCallbacks::Get().list2;
    if (!clearList.IsRegistered(&ManagedAttributeManager::ClearCaches))
        clearList.Register(&ManagedAttributeManager::ClearCaches);
}

void CleanupManagedAttributeManager()
{
    KESTU_DELETE(s_Manager, MemLabelIdentifier::ManagedAttributeManager);
    s_Manager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_Manager;
}
