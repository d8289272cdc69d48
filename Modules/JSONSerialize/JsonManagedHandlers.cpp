// The handler tables of the JSON kinds: each step of a plan reads or writes one member of the
// current JSON object, named by the field. Reading goes through native temporaries and changes a
// field only when its member was found, so a text can be loaded over an object's defaults.
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include <algorithm>
#include <cstring>
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ManagedTransferRows.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

// The immediate-mode GUI module's interface: only whether it is loaded matters here.
class IIMGUIModule;

namespace
{
// Meta flags of the two members of a script-field reference; they do not change the text.
constexpr uint32_t kJsonReferenceMemberMetaFlags = 0x800001;

JsonTransferWriter& JsonWriterOf(ManagedTransferContext& context)
{
    return *static_cast<JsonTransferWriter*>(context.transfer);
}

JsonTransferReader& JsonReaderOf(ManagedTransferContext& context)
{
    return *static_cast<JsonTransferReader*>(context.transfer);
}

// A script-field reference: "m_FileID" holds the instance ID, "m_PathID" 0.
struct JsonScriptReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kJsonReferenceMemberMetaFlags);
        transfer.Transfer(m_PathID, "m_PathID", kJsonReferenceMemberMetaFlags);
    }
};

// Runs the taken sub-steps inside the JSON object of one nested value.
struct JsonNestedSteps
{
    ManagedTransferContext* context;
    uint32_t count;
    ManagedTransferTarget target;

    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        RunManagedTransferSubSteps(*context, count, target);
    }
};

template<class T>
void JsonWriteValue(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    T scratch{};
    const T* at = context.target.data != nullptr ? static_cast<const T*>(ManagedStepAddress(step, context)) : &scratch;
    JsonWriterOf(context).Transfer(*at, step.descriptor.name, step.descriptor.metaFlags);
}

template<class T>
void JsonReadValue(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    T scratch{};
    T* at = context.target.data != nullptr ? static_cast<T*>(ManagedStepAddress(step, context)) : &scratch;
    JsonReaderOf(context).Transfer(*at, step.descriptor.name, step.descriptor.metaFlags);
}

template<class T>
void JsonWriteElements(const ManagedTransferStep& step, ManagedTransferContext& context, T* elements, int32_t count)
{
    dynamic_array<T, 0> view(MemLabelIdentifier::TempAlloc);
    if (count > 0)
        view.assign_external(elements, elements + count);
    JsonWriterOf(context).Transfer(view, step.descriptor.name, step.descriptor.metaFlags);
}

// The elements are written from the managed array in place: nothing allocates a managed object
// meanwhile, and the slot keeps the array on this thread's stack.
template<class T>
void JsonWriteArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    T* elements = slot.count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T)))) : nullptr;
    JsonWriteElements(step, context, elements, slot.count);
}

template<class T>
int32_t JsonFixedBufferCapacity(const ManagedTransferStep& step)
{
    return int32_t(ScriptingClassValueSize(step.descriptor.valueClass) / sizeof(T));
}

template<class T>
void JsonWriteFixedBuffer(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const bool hasData = context.target.data != nullptr;
    JsonWriteElements(step, context, hasData ? static_cast<T*>(ManagedStepAddress(step, context)) : nullptr, hasData ? JsonFixedBufferCapacity<T>(step) : 0);
}

// The member into an empty temporary; false when it was absent.
template<class T>
bool JsonReadTemporary(const ManagedTransferStep& step, ManagedTransferContext& context, dynamic_array<T, 0>& values)
{
    JsonTransferReader& reader = JsonReaderOf(context);
    reader.Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
    return reader.DidReadLastProperty();
}

template<class T>
void JsonReadArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
    if (!JsonReadTemporary(step, context, values))
        return;
    const int32_t count = int32_t(values.size());
    ScriptingArrayPtr array = PrepareManagedReadArray(step, *context.arraySlot, count);
    if (count > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))), values.data(), size_t(count) * sizeof(T));
}

// Elements past the number read keep their values; values past the capacity are dropped.
template<class T>
void JsonReadFixedBuffer(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
    if (!JsonReadTemporary(step, context, values) || context.target.data == nullptr)
        return;
    const size_t kept = std::min(values.size(), size_t(JsonFixedBufferCapacity<T>(step)));
    if (kept > 0)
        std::memcpy(ManagedStepAddress(step, context), values.data(), kept * sizeof(T));
}

void JsonWriteString(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ScriptingStringPtr text = context.target.data != nullptr ? *static_cast<ScriptingStringPtr*>(ManagedStepAddress(step, context)) : nullptr;
    basic_string utf8 = ScriptingStringToUTF8(text);
    JsonWriterOf(context).Transfer(utf8, step.descriptor.name, step.descriptor.metaFlags);
}

// A member holding null reads as an empty string, never null; an absent one leaves the field.
void JsonReadString(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonTransferReader& reader = JsonReaderOf(context);
    basic_string utf8(MemLabelIdentifier::TempAlloc);
    reader.Transfer(utf8, step.descriptor.name, step.descriptor.metaFlags);
    if (!reader.DidReadLastProperty() || context.target.data == nullptr)
        return;
    ScriptingStringPtr text = ScriptingStringNewLen(utf8.c_str(), utf8.size());
    StoreManagedReference(ManagedStepAddress(step, context), reinterpret_cast<ScriptingObjectPtr>(text));
}

void JsonWriteStringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    dynamic_array<basic_string, 0> values(MemLabelIdentifier::TempAlloc);
    values.reserve(size_t(slot.count));
    for (int32_t i = 0; i < slot.count; ++i)
        values.push_back(ScriptingStringToUTF8(static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(slot.array, i))));
    JsonWriterOf(context).Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
}

void JsonReadStringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    dynamic_array<basic_string, 0> values(MemLabelIdentifier::TempAlloc);
    if (!JsonReadTemporary(step, context, values))
        return;
    const int32_t count = int32_t(values.size());
    ScriptingArrayPtr array = PrepareManagedReadArray(step, *context.arraySlot, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const basic_string& text = values[size_t(i)];
        ScriptingArraySetObject(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(text.c_str(), text.size())));
    }
}

// A null wrapper field is written as the value of a new wrapper, which the field does not keep.
template<class Native>
void JsonWriteWrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ScriptingObjectPtr wrapper = context.target.data != nullptr ? *static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context)) : nullptr;
    if (wrapper == nullptr)
        wrapper = ScriptingObjectNewConstructed(step.descriptor.valueClass);
    const Native* native = ManagedWrapperNative<Native>(wrapper);
    Native value = native != nullptr ? *native : Native();
    JsonWriterOf(context).Transfer(value, step.descriptor.name, step.descriptor.metaFlags);
}

// The member is read over the type's default value, so parts the text lacks take the default.
template<class Native>
void JsonReadWrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonTransferReader& reader = JsonReaderOf(context);
    Native value{};
    reader.Transfer(value, step.descriptor.name, step.descriptor.metaFlags);
    if (!reader.DidReadLastProperty() || context.target.data == nullptr)
        return;
    ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context));
    if (*at == nullptr)
        StoreManagedReference(at, ScriptingObjectNewConstructed(step.descriptor.valueClass));
    CopyIntoManagedWrapper(*at, value);
}

template<class Native>
void JsonWriteWrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
    values.resize_initialized(size_t(slot.count), Native());
    for (int32_t i = 0; i < slot.count; ++i)
    {
        if (const Native* native = ManagedWrapperNative<Native>(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))))
            values[size_t(i)] = *native;
    }
    JsonWriterOf(context).Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
}

template<class Native>
void JsonReadWrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
    if (!JsonReadTemporary(step, context, values))
        return;
    const int32_t count = int32_t(values.size());
    ScriptingArrayPtr array = PrepareManagedReadArray(step, *context.arraySlot, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, i));
        if (*at == nullptr)
            ScriptingArraySetObject(array, i, ScriptingObjectNewConstructed(step.descriptor.elementClass));
        CopyIntoManagedWrapper(*at, values[size_t(i)]);
    }
}

// The managed object of a read instance ID, or null when it names none or an object the field's
// class cannot hold (an ID from another run's text may name anything).
ScriptingObjectPtr JsonReferencedObject(int32_t instanceID, uint32_t flags, ScriptingClassPtr fieldClass)
{
    ScriptingObjectPtr object = GetScriptingObjectForInstanceID(instanceID, flags);
    if (object == nullptr || fieldClass == nullptr)
        return object;
    ScriptingClassPtr objectClass = ScriptingObjectGetClass(object);
    return objectClass == fieldClass || ScriptingClassIsSubclassOf(objectClass, fieldClass) ? object : nullptr;
}

JsonScriptReference JsonReferenceOf(ScriptingObjectPtr object)
{
    JsonScriptReference reference;
    reference.m_FileID = ScriptingObjectGetInstanceID(object);
    return reference;
}

void JsonWriteReference(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ScriptingObjectPtr object = context.target.data != nullptr ? *static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context)) : nullptr;
    JsonScriptReference reference = JsonReferenceOf(object);
    JsonWriterOf(context).Transfer(reference, step.descriptor.name, step.descriptor.metaFlags);
}

// A member that is present but holds no usable reference clears the field.
void JsonReadReference(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonTransferReader& reader = JsonReaderOf(context);
    JsonScriptReference reference;
    reader.Transfer(reference, step.descriptor.name, step.descriptor.metaFlags);
    if (!reader.DidReadLastProperty() || context.target.data == nullptr)
        return;
    StoreManagedReference(ManagedStepAddress(step, context), JsonReferencedObject(reference.m_FileID, reader.GetFlags(), step.descriptor.valueClass));
}

void JsonWriteReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    dynamic_array<JsonScriptReference, 0> references(MemLabelIdentifier::TempAlloc);
    references.reserve(size_t(slot.count));
    for (int32_t i = 0; i < slot.count; ++i)
        references.push_back(JsonReferenceOf(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))));
    JsonWriterOf(context).Transfer(references, step.descriptor.name, step.descriptor.metaFlags);
}

void JsonReadReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    dynamic_array<JsonScriptReference, 0> references(MemLabelIdentifier::TempAlloc);
    if (!JsonReadTemporary(step, context, references))
        return;
    const uint32_t flags = JsonReaderOf(context).GetFlags();
    const int32_t count = int32_t(references.size());
    ScriptingArrayPtr array = PrepareManagedReadArray(step, *context.arraySlot, count);
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(array, i, JsonReferencedObject(references[size_t(i)].m_FileID, flags, step.descriptor.elementClass));
}

// A nested value is a JSON object of its own fields. A class-typed field holding null gets a new
// default instance first, in writing as in reading.
template<class TransferFunction>
void JsonNestedObject(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonNestedSteps nested{&context, step.descriptor.subStepCount, MakeManagedNestedTarget(step, context)};
    const ManagedTransferStep* after = context.cursor.next + step.descriptor.subStepCount;
    static_cast<TransferFunction*>(context.transfer)->Transfer(nested, step.descriptor.name, step.descriptor.metaFlags);
    context.cursor.next = after;
}

void JsonWriteNestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    const ManagedTransferStep* begin = context.cursor.next;
    const uint32_t subSteps = step.descriptor.subStepCount;
    JsonWriterOf(context).TransferElements(step.descriptor.name, step.descriptor.metaFlags, slot.count, [&](int32_t index) {
        context.cursor.next = begin;
        RunManagedTransferSubSteps(context, subSteps, ManagedNestedArrayElement(step, slot, index));
    });
    context.cursor.next = begin + subSteps;
}

// Every element of the text becomes an element of the array; a null class element is first
// replaced by a new default instance.
void JsonReadNestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedTransferStep* begin = context.cursor.next;
    const uint32_t subSteps = step.descriptor.subStepCount;
    ManagedArraySlot& slot = *context.arraySlot;
    const char* elementName = step.descriptor.elementTypeName != nullptr ? step.descriptor.elementTypeName : "Generic Mono";
    JsonReaderOf(context).TransferElements(
        step.descriptor.name, step.descriptor.metaFlags, elementName, [&](int32_t count) { PrepareManagedReadArray(step, slot, count); },
        [&](int32_t index) {
            context.cursor.next = begin;
            RunManagedTransferSubSteps(context, subSteps, ManagedNestedArrayElement(step, slot, index));
        });
    context.cursor.next = begin + subSteps;
}

// A style whose native record a read replaced lets go of what it derived from the old one.
void JsonStyleAfterDeserialize(ScriptingObjectPtr style, ScriptingClassPtr styleClass)
{
    if (style == nullptr || styleClass == nullptr)
        return;
    ScriptingMethodPtr method = ScriptingClassFindMethod(styleClass, "InternalOnAfterDeserialize", kScriptingMethodInstanceOnly);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(style, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Styles read over the default style, as the other wrappers are.
void JsonReadStyle(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonReadWrapper<GUIStyle>(step, context);
    if (!JsonReaderOf(context).DidReadLastProperty() || context.target.data == nullptr)
        return;
    JsonStyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context)), step.descriptor.valueClass);
}

void JsonReadStyleArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonReadWrapperArray<GUIStyle>(step, context);
    if (!JsonReaderOf(context).DidReadLastProperty() || context.arraySlot->array == nullptr)
        return;
    for (int32_t i = 0; i < context.arraySlot->count; ++i)
        JsonStyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(context.arraySlot->array, i)), step.descriptor.elementClass);
}

// The GUIStyle row, when the immediate-mode GUI is there and its style class keeps the native
// record's address where the wrapper handlers read it.
void JsonAppendStyleRow(ManagedTransferHandlerTable& table, ManagedTransferHandler value, ManagedTransferHandler array)
{
    if (GetModuleInterface<IIMGUIModule>() == nullptr)
        return;
    ScriptingClassPtr klass = GetIMGUIScriptingClasses().guiStyle;
    ScriptingFieldPtr pointer = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Ptr") : nullptr;
    if (pointer == nullptr || ScriptingFieldGetOffset(pointer) != kScriptingObjectHeaderSize)
        return;
    table.rows.push_back(ManagedTypeHandlers{klass, value, array, nullptr, 0, 1});
}

KESTU_MANAGED_ROW_ADAPTER(JsonWriteValueRow, JsonWriteValue)
KESTU_MANAGED_ROW_ADAPTER(JsonWriteArrayRow, JsonWriteArray)
KESTU_MANAGED_ROW_ADAPTER(JsonWriteFixedRow, JsonWriteFixedBuffer)
KESTU_MANAGED_ROW_ADAPTER(JsonReadValueRow, JsonReadValue)
KESTU_MANAGED_ROW_ADAPTER(JsonReadArrayRow, JsonReadArray)
KESTU_MANAGED_ROW_ADAPTER(JsonReadFixedRow, JsonReadFixedBuffer)

struct JsonWriterHooks : PlainMemberHooks<ManagedRowSet<JsonWriteValueRow, JsonWriteArrayRow, JsonWriteFixedRow>>
{
    static ManagedKindHandlers::Row String() { return {&JsonWriteString, &JsonWriteStringArray, nullptr}; }
    template<class Native>
    static ManagedKindHandlers::Row Wrapper()
    {
        return {&JsonWriteWrapper<Native>, &JsonWriteWrapperArray<Native>, nullptr};
    }
};

struct JsonReaderHooks : PlainMemberHooks<ManagedRowSet<JsonReadValueRow, JsonReadArrayRow, JsonReadFixedRow>>
{
    static ManagedKindHandlers::Row String() { return {&JsonReadString, &JsonReadStringArray, nullptr}; }
    template<class Native>
    static ManagedKindHandlers::Row Wrapper()
    {
        return {&JsonReadWrapper<Native>, &JsonReadWrapperArray<Native>, nullptr};
    }
};

// Script classes get their JSON plans with the others when their plan record is made.
void JsonAddScriptPlans(ScriptingClassPtr klass, ScriptTransferPlans& plans, uint8_t& depthWarningLogged)
{
    AddScriptTransferPlan(klass, ManagedTransferKind{kManagedTransferJsonReader, 0}, plans, depthWarningLogged);
    AddScriptTransferPlan(klass, ManagedTransferKind{kManagedTransferJsonWriter, 0}, plans, depthWarningLogged);
}

bool s_JsonSerializeModuleLoaded = false;
}

void BuildJsonWriterHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<JsonWriteValueRow, JsonWriteArrayRow, JsonWriteFixedRow, JsonWriterHooks>(),
        &JsonWriteNestedArray, &JsonNestedObject<JsonTransferWriter>, &JsonWriteReference, &JsonWriteReferenceArray);
    JsonAppendStyleRow(table, &JsonWriteWrapper<GUIStyle>, &JsonWriteWrapperArray<GUIStyle>);
}

void BuildJsonReaderHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<JsonReadValueRow, JsonReadArrayRow, JsonReadFixedRow, JsonReaderHooks>(),
        &JsonReadNestedArray, &JsonNestedObject<JsonTransferReader>, &JsonReadReference, &JsonReadReferenceArray);
    JsonAppendStyleRow(table, &JsonReadStyle, &JsonReadStyleArray);
}

void CreateJsonHandlerTables()
{
    ClearJsonClassTransferPlans();
    ManagedTransferHandlerTable* reader = KESTU_NEW(ManagedTransferHandlerTable, MemLabelIdentifier::Serialization);
    BuildJsonReaderHandlerTable(*reader);
    RegisterManagedTransferHandlerTable(kManagedTransferJsonReader, reader);
    ManagedTransferHandlerTable* writer = KESTU_NEW(ManagedTransferHandlerTable, MemLabelIdentifier::Serialization);
    BuildJsonWriterHandlerTable(*writer);
    RegisterManagedTransferHandlerTable(kManagedTransferJsonWriter, writer);
}

void LoadJSONSerializeModule()
{
    if (s_JsonSerializeModuleLoaded)
        return;
    s_JsonSerializeModuleLoaded = true;
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Register(&CreateJsonHandlerTables);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&ClearJsonClassTransferPlans);
    RegisterPlanCacheExtension(&JsonAddScriptPlans);
}

void UnloadJSONSerializeModule()
{
    if (!s_JsonSerializeModuleLoaded)
        return;
    s_JsonSerializeModuleLoaded = false;
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Unregister(&CreateJsonHandlerTables);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ClearJsonClassTransferPlans);
    UnregisterPlanCacheExtension(&JsonAddScriptPlans);
    ClearJsonClassTransferPlans();
}
