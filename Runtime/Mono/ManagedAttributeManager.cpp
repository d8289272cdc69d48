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

// The cached answer for the class, else the managed answer converted, cached and returned.
template<class Value, class Convert>
Value CachedAnswer(std::map<ScriptingClassPtr, Value>& cache, ScriptingClassPtr klass, ScriptingMethodPtr method, Convert convert)
{
    const auto cached = cache.find(klass);
    if (cached != cache.end())
        return cached->second;
    ScriptingExceptionPtr exception = nullptr;
    const Value value = convert(AskAttributeHelper(method, klass, &exception));
    cache.emplace(klass, value);
    return value;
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
    return CachedAnswer(Caches().disallowingBase, klass, GetCoreScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion,
        [](ScriptingObjectPtr type) { return ScriptingClassFromSystemType(type); });
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    return CachedAnswer(Caches().executionOrder, klass, GetCoreScriptingClasses().attributeHelperEngineGetDefaultExecutionOrderFor,
        [](ScriptingObjectPtr boxed) { return boxed != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) : 0; });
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
    CallbackArray<>& clearList = GlobalCallbacks::Get().scriptClassesChanged;
    clearList.RegisterOnce(&ManagedAttributeManager::ClearCaches);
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
