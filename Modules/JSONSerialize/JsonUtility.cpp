#include "Modules/JSONSerialize/JsonUtility.h"
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// The JSON plans of each managed class, built on the class's first conversion. Plans hold the
// class's fields and methods, so they live only as long as the loaded classes do.
struct JsonClassPlanCache
{
    Mutex mutex;
    HashMap<ScriptingClassPtr, ManagedTransferPlan*> plans[2] = {HashMap<ScriptingClassPtr, ManagedTransferPlan*>(MemLabelIdentifier::Serialization),
        HashMap<ScriptingClassPtr, ManagedTransferPlan*>(MemLabelIdentifier::Serialization)};
};

JsonClassPlanCache* s_JsonClassPlans = nullptr;
Mutex s_JsonClassPlansCreation;

JsonClassPlanCache& JsonPlanCache()
{
    MutexLockScope lock(s_JsonClassPlansCreation);
    if (s_JsonClassPlans == nullptr)
        s_JsonClassPlans = KESTU_NEW(JsonClassPlanCache, MemLabelIdentifier::Serialization);
    return *s_JsonClassPlans;
}

// Built outside the lock (building may log, and a log callback may convert JSON itself); a plan
// another thread published first wins.
const ManagedTransferPlan* JsonClassPlan(ManagedTransferKind key, ScriptingClassPtr klass)
{
    JsonClassPlanCache& cache = JsonPlanCache();
    HashMap<ScriptingClassPtr, ManagedTransferPlan*>& plans = cache.plans[key.kind == kManagedTransferJsonReader ? 0 : 1];
    {
        MutexLockScope lock(cache.mutex);
        auto found = plans.Find(klass);
        if (found != plans.end())
            return found->value;
    }
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(key);
    if (table == nullptr)
        return nullptr;
    ManagedTransferPlan* built = KESTU_NEW(ManagedTransferPlan, MemLabelIdentifier::Serialization);
    BuildManagedTransferPlan(klass, 0, key, *table, *built, false, nullptr);
    MutexLockScope lock(cache.mutex);
    std::pair<HashMap<ScriptingClassPtr, ManagedTransferPlan*>::iterator, bool> inserted = plans.Insert(klass, built);
    if (!inserted.second)
        KESTU_DELETE(built, MemLabelIdentifier::Serialization);
    return inserted.first->value;
}

void JsonTransferObject(ManagedTransferKind key, void* transfer, uint32_t transferFlags, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return;
    if (const ManagedTransferPlan* plan = JsonClassPlan(key, klass))
        RunManagedTransferPlan(*plan, key.kind, transfer, transferFlags, ManagedTransferTarget{1, object, klass, -1});
}

void JsonFreeClassPlans(void*)
{
    ClearJsonClassTransferPlans();
    KESTU_DELETE(s_JsonClassPlans, MemLabelIdentifier::Serialization);
    s_JsonClassPlans = nullptr;
}

InitCleanupCallback s_JsonClassPlansNode(nullptr, &JsonFreeClassPlans, 0);
}

void ClearJsonClassTransferPlans()
{
    if (s_JsonClassPlans == nullptr)
        return;
    MutexLockScope lock(s_JsonClassPlans->mutex);
    for (HashMap<ScriptingClassPtr, ManagedTransferPlan*>& plans : s_JsonClassPlans->plans)
    {
        for (auto& entry : plans)
            KESTU_DELETE(entry.value, MemLabelIdentifier::Serialization);
        plans.Clear();
    }
}

namespace JsonUtility
{
void ToJson(ScriptingObjectPtr object, basic_string& out, bool prettyPrint, uint32_t transferFlags)
{
    if (object == nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    JsonTransferWriter writer(transferFlags | kJsonUtilityTransferFlag, prettyPrint ? kJsonOutputIndented : kJsonOutputCompact);
    JsonTransferObject(ManagedTransferKind{kManagedTransferJsonWriter, 0}, &writer, writer.GetFlags(), object, klass);
    writer.OutputToString(out);
}

basic_string ToJsonString(ScriptingObjectPtr object, bool prettyPrint)
{
    basic_string text(MemLabelIdentifier::TempAlloc);
    ToJson(object, text, prettyPrint, kNoTransferFlags);
    return text;
}

ScriptingObjectPtr FromJsonNewObject(char* text, ScriptingClassPtr klass, basic_string& error, uint32_t transferFlags, size_t length)
{
    JsonTransferReader* reader = CreateJsonTransferReader(text, error, transferFlags, length);
    if (reader == nullptr)
        return nullptr;
    ScriptingObjectPtr object = klass != nullptr ? ScriptingObjectNewConstructed(klass) : nullptr;
    if (object != nullptr)
    {
        reader->SetRootTypeName(ScriptingClassGetName(klass));
        JsonTransferObject(ManagedTransferKind{kManagedTransferJsonReader, 0}, reader, reader->GetFlags(), object, klass);
    }
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    return object;
}

bool FromJsonOverwrite(char* text, ScriptingObjectPtr object, basic_string& error, uint32_t transferFlags, size_t length)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    JsonTransferReader* reader = CreateJsonTransferReader(text, error, transferFlags, length);
    if (reader == nullptr)
        return false;
    reader->SetRootTypeName(ScriptingClassGetName(klass));
    JsonTransferObject(ManagedTransferKind{kManagedTransferJsonReader, 0}, reader, reader->GetFlags(), object, klass);
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    return true;
}

ScriptingObjectPtr FromJson(const basic_string& json, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
{
    // The parse works in place: the caller's text stays as it is.
    dynamic_array<char, 0> copy(MemLabelIdentifier::TempAlloc);
    copy.resize_uninitialized(json.size() + 1);
    std::memcpy(copy.data(), json.data(), json.size());
    copy[json.size()] = '\0';
    basic_string error(MemLabelIdentifier::TempAlloc);
    ScriptingObjectPtr result = nullptr;
    if (objectToOverwrite != nullptr)
        result = FromJsonOverwrite(copy.data(), objectToOverwrite, error, kNoTransferFlags, json.size()) ? objectToOverwrite : nullptr;
    else
        result = FromJsonNewObject(copy.data(), klass, error, kNoTransferFlags, json.size());
    if (error.empty())
        return result;
    *exception = CreateArgumentException("%s", error.c_str());
    return nullptr;
}
}

namespace
{
ScriptingStringPtr JsonUtilityBinding_ToJsonInternal(ScriptingObjectPtr object, bool prettyPrint)
{
    if (object == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("obj"));
    ScriptingStringPtr result;
    {
        const basic_string text = JsonUtility::ToJsonString(object, prettyPrint);
        result = ScriptingStringNewLen(text.data(), text.size());
    }
    return result;
}

ScriptingObjectPtr JsonUtilityBinding_FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result;
    {
        const basic_string text = ScriptingStringToUTF8(json);
        result = JsonUtility::FromJson(text, objectToOverwrite, ScriptingClassFromSystemType(type), &exception);
    }
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}
}

void RegisterJsonUtilityBindings()
{
    ScriptingAddInternalCall("KestuEngine.JsonUtility::ToJsonInternal", reinterpret_cast<const void*>(&JsonUtilityBinding_ToJsonInternal));
    ScriptingAddInternalCall("KestuEngine.JsonUtility::FromJsonInternal", reinterpret_cast<const void*>(&JsonUtilityBinding_FromJsonInternal));
}
