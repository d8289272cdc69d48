#include "Modules/JSONSerialize/JsonUtility.h"
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace JsonUtility
{
void ToJson(ScriptingObjectPtr object, basic_string& out, bool prettyPrint, uint32_t transferFlags)
{
    if (object == nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    JsonTransferWriter writer(transferFlags | kJsonUtilityTransferFlag);
    TransferManagedObject(ManagedTransferKind{kManagedTransferJsonWriter, 0}, &writer, writer.GetFlags(), object, klass, nullptr);
    writer.OutputToString(out, prettyPrint ? kJsonOutputIndented : kJsonOutputCompact);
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
        TransferManagedObject(ManagedTransferKind{kManagedTransferJsonReader, 0}, reader, reader->GetFlags(), object, klass, nullptr);
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    return object;
}

bool FromJsonOverwrite(char* text, ScriptingObjectPtr object, basic_string& error, uint32_t transferFlags, size_t length)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    JsonTransferReader* reader = CreateJsonTransferReader(text, error, transferFlags, length);
    if (reader == nullptr)
        return false;
    TransferManagedObject(ManagedTransferKind{kManagedTransferJsonReader, 0}, reader, reader->GetFlags(), object, klass, nullptr);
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
