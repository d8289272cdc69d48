#include "Runtime/Mono/MonoScriptCache.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    ScriptingClassPtr renderTexture = FindScriptingClass("KestuEngine.dll", "KestuEngine", "RenderTexture");
    return ValidateMethodParameters(method, klass, renderTexture, renderTexture, owner) ? method : nullptr;
}

ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    ScriptingClassPtr single = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single");
    ScriptingClassPtr int32 = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
    return ValidateMethodParameters(method, klass, ScriptingClassGetArrayClass(single, 1), int32, owner) ? method : nullptr;
}

const char* s_ScriptMethodSlotNames[kScriptMethodSlotCount] = {"Update", "LateUpdate", "FixedUpdate", "Awake", "__internalAwake", "Start", "Main",
    "OnRenderObject", "OnEnable", "OnEnableINTERNAL", "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI",
    "OnValidate", "OnDestroy", "OnAudioFilterRead", "OnDidApplyAnimationProperties", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

ScriptMethodValidator s_ScriptMethodValidators[kScriptMethodSlotCount] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ValidateOnRenderImage, nullptr, nullptr, nullptr, nullptr, &ValidateOnAudioFilterRead,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t OwnerInstanceID(Object* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// Script errors carry the scripting manager's instance ID as the entry's identifier.
void LogScriptError(const char* message, Object* owner)
{
    LogEntry entry;
    entry.message = message;
    entry.file = __FILE__;
    entry.line = __LINE__;
    entry.mode = kScriptErrorLogMode;
    entry.instanceID = OwnerInstanceID(owner);
    ScriptingManager* manager = GetScriptingManagerIfExists();
    entry.identifier = manager != nullptr ? manager->GetInstanceID() : 0;
    DispatchLogEntry(entry);
}

bool IsCorlibClassNamed(ScriptingClassPtr klass, const char* nameSpace, const char* name)
{
    return klass != nullptr && ScriptingClassGetImage(klass) == ScriptingGetCorlib() && std::strcmp(ScriptingClassGetName(klass), name) == 0 &&
           std::strcmp(ScriptingClassGetNamespace(klass), nameSpace) == 0;
}

bool IsDerivedFromClass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return base != nullptr && ScriptingClassIsSubclassOf(klass, base);
}

typedef HashMap<basic_string, ScriptingMethodPtr> MethodNameMap;

// Instance methods of the class and its bases up to KestuEngine.Object; the most derived wins.
void CollectScriptMethods(ScriptingClassPtr klass, MethodNameMap& byName)
{
    dynamic_array<ScriptingMethodPtr, 0> methods(MemLabelIdentifier::TempAlloc);
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().kestuObject;
    for (ScriptingClassPtr walk = klass; walk != nullptr; walk = ScriptingClassGetParent(walk))
    {
        ScriptingClassGetMethods(walk, methods);
        if (walk == engineObject)
            break;
    }
    for (size_t i = methods.size(); i-- > 0;)
    {
        if (!ScriptingMethodIsInstance(methods[i]))
            continue;
        byName[basic_string(ScriptingMethodGetName(methods[i]), MemLabelIdentifier::TempAlloc)] = methods[i];
    }
}

ScriptingMethodPtr FindCollected(const MethodNameMap& byName, const char* name)
{
    MethodNameMap::const_iterator found = byName.Find(basic_string(core::kBorrowText, name, MemLabelIdentifier::TempAlloc));
    return found != byName.end() ? found->value : nullptr;
}

ScriptingMethodPtr CheckFixedSlot(int32_t slot, ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const char* slotName = s_ScriptMethodSlotNames[slot];
    if (s_ScriptMethodValidators[slot] != nullptr)
        return s_ScriptMethodValidators[slot](method, klass, owner);
    const char* problem = nullptr;
    if (ScriptingMethodGetArgumentCount(method) != 0)
        problem = "() can not take parameters.";
    else if (IsCoroutineMethod(method))
    {
        if (slot == kSlotStart || slot == kSlotMain)
            return nullptr;
        if (slot == kSlotCoroutineStart || slot == kSlotCoroutineMain)
            return method;
        problem = "() can not be a coroutine.";
    }
    if (problem == nullptr)
        return method;
    basic_string text = basic_string("Script error (") + ScriptingClassGetName(klass) + "): " + slotName + problem;
    LogScriptError(text.c_str(), owner);
    return nullptr;
}

// Non-object message data and the managed classes that carry them.
bool NonObjectDataTypeMatches(const TypeRecord* dataType, ScriptingClassPtr parameterClass)
{
    const char* name = nullptr;
    if (dataType == &NonObjectTypes::Int)
        name = "Int32";
    else if (dataType == &NonObjectTypes::Bool)
        name = "Boolean";
    else if (dataType == &NonObjectTypes::Float)
        name = "Single";
    else
    {
        // Collision records: the managed class the scripting manager paired with the type.
        const ScriptingManager* manager = GetScriptingManagerIfExists();
        return dataType != &NonObjectTypes::MonoObject && manager != nullptr && manager->NativeTypeOfClass(parameterClass) == dataType;
    }
    return IsCorlibClassNamed(parameterClass, "System", name);
}

// Key of the call-by-name cache: 16 bytes, the last four zero.
struct ScriptMethodLookupKey
{
    ScriptingClassPtr klass;
    uint32_t nameHash;
    uint32_t zero;

    bool operator==(const ScriptMethodLookupKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};
static_assert(sizeof(ScriptMethodLookupKey) == 16, "the key is hashed as 16 bytes");

struct ScriptMethodLookupKeyHash
{
    uint32_t operator()(const ScriptMethodLookupKey& key) const { return HashMapStringHash(reinterpret_cast<const char*>(&key), sizeof(key)); }
};

typedef HashMap<ScriptMethodLookupKey, ScriptingMethodPtr, ScriptMethodLookupKeyHash> ScriptMethodLookupMap;
static_assert(sizeof(ScriptMethodLookupMap::Bucket) == 32, "32-byte buckets");
ScriptMethodLookupMap* s_ScriptMethodLookup = nullptr;

void InitializeScriptMethodLookupCache(void*)
{
    if (s_ScriptMethodLookup == nullptr)
        s_ScriptMethodLookup = KESTU_NEW(ScriptMethodLookupMap, MemLabelIdentifier::LazyScriptCache, MemLabelIdentifier::LazyScriptCache);
    GlobalCallbacks::Get().scriptClassesChanged.RegisterOnce(&ClearScriptMethodLookupCache);
}

void CleanupScriptMethodLookupCache(void*)
{
    GlobalCallbacks::Get().scriptClassesChanged.Unregister(&ClearScriptMethodLookupCache);
    KESTU_DELETE(s_ScriptMethodLookup, MemLabelIdentifier::LazyScriptCache);
    s_ScriptMethodLookup = nullptr;
}

InitCleanupCallback s_ScriptMethodLookupNode(&InitializeScriptMethodLookupCache, &CleanupScriptMethodLookupCache, 0);

ScriptingMethodPtr CheckMessageMethod(const MessageIdentifier& message, ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    if (std::strcmp(message.name, "OnLevelWasLoaded") == 0)
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, OwnerInstanceID(owner), "%s was found on %s\n%s", message.name,
            ScriptingClassGetName(klass),
            "This message has been deprecated and will be removed in a later version of Kestu.\nAdd a delegate to SceneManager.sceneLoaded instead to get "
            "notifications after scene loading has completed");
    const int32_t count = ScriptingMethodGetArgumentCount(method);
    if (count == 0)
        return method;
    const basic_string prefix = basic_string("Script error: ") + message.name + "\n";
    const char* suffix = "The message will be ignored.";
    if (count > 1)
    {
        LogScriptError((prefix + "The message must have 0 or 1 parameters.\n" + suffix).c_str(), owner);
        return nullptr;
    }
    const TypeRecord* dataType = message.parameterType;
    if (dataType == nullptr)
    {
        LogScriptError((prefix + "The message may not have any parameters.\n" + suffix).c_str(), owner);
        return nullptr;
    }
    ScriptingTypePtr parameterType = ScriptingMethodGetArgumentType(method, 0);
    ScriptingClassPtr parameterClass = ScriptingClassFromType(parameterType);
    if (message.scriptParameterTypeName != nullptr && FindScriptingClass("KestuEngine.dll", "KestuEngine", message.scriptParameterTypeName) == parameterClass)
        return method;
    if (IsCorlibClassNamed(parameterClass, "System", "Object"))
        return method;
    if (ScriptingTypeIsByRef(parameterType))
    {
        LogScriptError((prefix + (ScriptingTypeIsOutParameter(parameterType) ? "out" : "ref") + " keyword is not allowed in " + dataType->className +
                           " parameter.\n" + suffix)
                           .c_str(),
            owner);
        return nullptr;
    }
    if (dataType->size != 0)
    {
        const TypeRecord* native = FindNativeTypeForScriptingClass(parameterClass);
        if (native != nullptr && dataType->IsDerivedFrom(native))
            return method;
    }
    else if (NonObjectDataTypeMatches(dataType, parameterClass))
        return method;
    if (dataType != &NonObjectTypes::MonoObject)
        LogScriptError((prefix + "This message parameter has to be of type: " + dataType->className + "\n" + suffix).c_str(), owner);
    return nullptr;
}
}

int32_t ClassifyScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptTypeNoClass;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return kScriptTypeAbstract;
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsGenericInstance(klass))
        return kScriptTypeGeneric;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (IsDerivedFromClass(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviour;
    if (IsDerivedFromClass(klass, core.scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeNotDerived;
}

MonoScriptCache::MonoScriptCache()
    : count(1)
    , methods(MemLabelIdentifier::ScriptManager)
    , scriptType(kScriptTypeNotInitialized)
    , mapKey(0)
    , executionOrder(0)
    , transferPlans(nullptr)
{
}

void MonoScriptCache::Retain()
{
    count.fetch_add(1, std::memory_order_relaxed);
    if (ScriptingManager* manager = GetScriptingManagerIfExists())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t left = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0)
    {
        if (ScriptingManager* manager = GetScriptingManagerIfExists())
            manager->ReleaseScriptCacheIfLast(this);
        return;
    }
    DestroyScriptTransferPlans(transferPlans.exchange(nullptr));
    KESTU_DELETE(this, MemLabelIdentifier::ScriptManager);
}

MonoScriptCache* BuildMonoScriptCache(ScriptingClassPtr klass, Object* owner, int32_t executionOrder)
{
    MonoScriptCache* cache = KESTU_NEW(MonoScriptCache, MemLabelIdentifier::ScriptManager);
    cache->klass = klass;
    cache->mapKey = ~reinterpret_cast<uintptr_t>(klass);
    cache->executionOrder = executionOrder;
    cache->scriptType = ClassifyScriptClass(klass);
    if (cache->scriptType < 0)
        return cache;

    MessageIdentifierList* messages = GetMessageIdentifierRegistry();
    const size_t messageCount = messages != nullptr ? messages->size() : 0;
    cache->methods.resize_initialized(kScriptMethodSlotCount + messageCount, nullptr);

    MethodNameMap byName(MemLabelIdentifier::TempAlloc);
    CollectScriptMethods(klass, byName);
    for (int32_t slot = 0; slot < kScriptMethodSlotCount; ++slot)
    {
        if (s_ScriptMethodSlotNames[slot] == nullptr)
            continue;
        if (ScriptingMethodPtr method = FindCollected(byName, s_ScriptMethodSlotNames[slot]))
            cache->methods[slot] = CheckFixedSlot(slot, method, klass, owner);
    }
    for (size_t i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier& message = *(*messages)[i];
        if ((message.options & kMessageSendToScripts) == 0)
            continue;
        if (ScriptingMethodPtr method = FindCollected(byName, message.name))
            cache->methods[kScriptMethodSlotCount + i] = CheckMessageMethod(message, method, klass, owner);
    }

    if (cache->executionOrder == 0)
    {
        if (ManagedAttributeManager* attributes = GetManagedAttributeManager())
            cache->executionOrder = attributes->GetDefaultExecutionOrderFor(klass);
    }
    GlobalCallbacks::Get().afterScriptClassCached.Invoke(static_cast<ScriptClassInfo*>(cache));
    return cache;
}

bool RegisterScriptMethodSlot(int32_t slot, ScriptMethodValidator validator, const char* name)
{
    if (slot < kFirstModuleScriptMethodSlot || slot >= kScriptMethodSlotCount)
        return false;
    s_ScriptMethodSlotNames[slot] = name;
    s_ScriptMethodValidators[slot] = validator;
    return true;
}

const char* GetScriptMethodSlotName(int32_t slot)
{
    return slot >= 0 && slot < kScriptMethodSlotCount ? s_ScriptMethodSlotNames[slot] : nullptr;
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count, Object* owner,
    ScriptingManager*)
{
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetArgumentCount(method) != count)
    {
        basic_string head = FormatString("Script error (%s): %s.\n", className, methodName);
        LogScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count, "The function will be ignored.").c_str(), owner);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr declared = ScriptingClassFromType(ScriptingMethodGetArgumentType(method, i));
        if (IsCorlibClassNamed(declared, "System", "Object") || (expected[i] != nullptr && declared != nullptr && ScriptingClassIsSubclassOf(expected[i], declared)))
            continue;
        basic_string list(MemLabelIdentifier::TempAlloc);
        for (int32_t k = 0; k < count; ++k)
        {
            list += expected[k] != nullptr ? ScriptingClassGetName(expected[k]) : "";
            list += k + 1 < count ? " and " : ".";
        }
        basic_string text = FormatString("Script error(%s): %s.\n", className, methodName) + "The function parameters have to be of type: " + list + "\n" +
                            "The function will be ignored.";
        LogScriptError(text.c_str(), owner);
        return false;
    }
    return true;
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count, Object* owner)
{
    return ValidateMethodParameters(method, klass, expected, count, owner, GetScriptingManagerIfExists());
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b};
    return ValidateMethodParameters(method, klass, expected, 2, owner, GetScriptingManagerIfExists());
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c, Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return ValidateMethodParameters(method, klass, expected, 3, owner, GetScriptingManagerIfExists());
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return ValidateMethodParameters(method, klass, expected, 4, owner, GetScriptingManagerIfExists());
}

bool IsCoroutineMethod(ScriptingMethodPtr method)
{
    return IsCorlibClassNamed(ScriptingClassFromType(ScriptingMethodGetReturnType(method)), "System.Collections", "IEnumerator");
}

ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name)
{
    if (s_ScriptMethodLookup == nullptr)
        InitializeScriptMethodLookupCache(nullptr);
    const ScriptMethodLookupKey key{klass, HashMapStringHash(name, std::strlen(name)), 0};
    ScriptMethodLookupMap::const_iterator found = s_ScriptMethodLookup->Find(key);
    if (found != s_ScriptMethodLookup->end())
        return found->value;
    ScriptingMethodPtr method = nullptr;
    for (ScriptingClassPtr walk = klass; walk != nullptr && method == nullptr; walk = ScriptingClassGetParent(walk))
        method = ScriptingClassFindMethod(walk, name, kScriptingMethodDeclaredOnly);
    s_ScriptMethodLookup->Insert(key, method);
    return method;
}

void ClearScriptMethodLookupCache()
{
    if (s_ScriptMethodLookup != nullptr)
        s_ScriptMethodLookup->Clear();
}
