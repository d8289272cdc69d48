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
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Mono/ManagedTransferRows.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Meta flags of the two members of a script-field reference; they do not change the text.
constexpr uint32_t kJsonReferenceMemberMetaFlags = 0x800001;

template<class T>
int32_t JsonFixedBufferCapacity(const ManagedTransferStep& step)
{
    return int32_t(ScriptingClassValueSize(step.descriptor.valueClass) / sizeof(T));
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

// What the nested-object handler hands to the named transfer: the nested class's steps (the ones
// after the cursor) and the nested instance. Its body runs the steps inside the member's object.
struct ManagedNestedObject
{
    ManagedTransferContext* context;
    uint32_t stepCount;
    ManagedTransferTarget target;

    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        RunManagedTransferSteps(*context, stepCount, target);
    }
};

// What the nested-array handler hands over: the field's slot, the element class and the element
// steps. Each element is one JSON object of the member's array.
struct ManagedNestedObjectArray
{
    ManagedTransferContext* context;
    ManagedArraySlot* slot;
    NestedArrayCursor* cursor;
    const ManagedTransferStep* elementSteps;
    const char* elementTypeName;

    void RunElement(int32_t index) const
    {
        context->cursor.next = elementSteps;
        RunManagedTransferSteps(*context, cursor->stepCount, cursor->Position(index));
    }
};

} // namespace

// An array of nested instances: every element becomes a JSON object of the member's array. A
// null class element is first replaced, in the array itself, by a new default instance.
template<>
void JsonTransferWriter::Transfer<ManagedNestedObjectArray>(const ManagedNestedObjectArray& value, const char* name, uint32_t metaFlags)
{
    TransferElements(name, metaFlags, value.slot->count, [&](int32_t index) { value.RunElement(index); });
}

// A member holding null empties the array; an array of n elements gives the field n elements,
// read in place when the length is unchanged (members absent from an element's JSON keep that
// element's values). Another kind logs "Unexpected node type." and keeps the array.
template<>
void JsonTransferReader::Transfer<ManagedNestedObjectArray>(ManagedNestedObjectArray& value, const char* name, uint32_t metaFlags)
{
    TransferElements(name, metaFlags, value.elementTypeName,
        [&](int32_t count) { ResizeManagedArraySlot(*value.slot, value.cursor->elementClass, count); },
        [&](int32_t index) { value.RunElement(index); });
}

namespace
{
// A nested value is a JSON object of its own fields. A class-typed field holding null gets a new
// default instance first, in writing as in reading.
template<class TransferFunction>
void JsonNestedObject(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ManagedNestedObject nested{&context, step.descriptor.subStepCount, GetNestedObjectTarget(step.descriptor, context.target)};
    const ManagedTransferStep* after = context.cursor.next + step.descriptor.subStepCount;
    // The members' former names are registered under the nested class's own name.
    const char* typeName = step.descriptor.valueClass != nullptr ? step.descriptor.typeName : ManagedNestedObject::GetTypeString();
    ManagedKind<TransferFunction>::Of(context).TransferWithTypeString(nested, step.descriptor.name, typeName, step.descriptor.metaFlags);
    context.cursor.next = after;
}

// Runs the nested-array handler's transfer and moves the cursor past the element steps.
template<class TransferFunction, class Slot>
void JsonNestedArray(const ManagedTransferStep& step, ManagedTransferContext& context, Slot& slot)
{
    NestedArrayCursor cursor(step.descriptor, slot);
    const char* elementName = step.descriptor.elementTypeName != nullptr ? step.descriptor.elementTypeName : "Generic Mono";
    ManagedNestedObjectArray nested{&context, &slot, &cursor, context.cursor.next, elementName};
    ManagedKind<TransferFunction>::Of(context).Transfer(nested, step.descriptor.name, step.descriptor.metaFlags);
    context.cursor.next = nested.elementSteps + cursor.stepCount;
}

JsonScriptReference JsonReferenceOf(ScriptingObjectPtr object)
{
    JsonScriptReference reference;
    reference.m_FileID = ScriptingObjectGetInstanceID(object);
    return reference;
}

struct JsonWriterKind : ManagedKind<JsonTransferWriter>
{
    template<class T>
    static void Elements(const ManagedTransferStep& step, ManagedTransferContext& context, T* elements, int32_t count)
    {
        dynamic_array<T, 0> view(MemLabelIdentifier::TempAlloc);
        if (count > 0)
            view.assign_external(elements, elements + count);
        Of(context).Transfer(view, step.descriptor.name, step.descriptor.metaFlags);
    }

    // The elements are written from the managed array in place: nothing allocates a managed
    // object meanwhile, and the slot keeps the array on this thread's stack.
    template<class T>
    static void Array(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const ManagedArraySlot slot = WrittenSlot(context);
        T* elements = slot.count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T)))) : nullptr;
        Elements(step, context, elements, slot.count);
    }

    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const bool hasData = context.target.data != nullptr;
        Elements(step, context, hasData ? static_cast<T*>(ManagedStepAddress(step, context)) : nullptr, hasData ? JsonFixedBufferCapacity<T>(step) : 0);
    }

    // Written from the managed string's characters: no string of its own on the heap.
    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingStringPtr text = ManagedFieldReference<ScriptingStringPtr>(step, context);
        const size_t length = text != nullptr ? size_t(ScriptingStringGetLength(text)) : 0;
        Of(context).TransferUTF16Text(length != 0 ? ScriptingStringGetChars(text) : nullptr, length, step.descriptor.name, step.descriptor.metaFlags);
    }

    static void StringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const ManagedArraySlot slot = WrittenSlot(context);
        dynamic_array<basic_string, 0> values(MemLabelIdentifier::TempAlloc);
        values.reserve(size_t(slot.count));
        for (int32_t i = 0; i < slot.count; ++i)
            values.push_back(ScriptingStringToUTF8(static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(slot.array, i))));
        Of(context).Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
    }

    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingObjectPtr wrapper = ManagedFieldReference<ScriptingObjectPtr>(step, context);
        Native value = ManagedWrapperValue<Native>(wrapper, step.descriptor.valueClass);
        Of(context).Transfer(value, step.descriptor.name, step.descriptor.metaFlags);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
        GatherManagedWrapperValues(WrittenSlot(context), values);
        Of(context).Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
    }

    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingObjectPtr object = ManagedFieldReference<ScriptingObjectPtr>(step, context);
        JsonScriptReference reference = JsonReferenceOf(object);
        Of(context).Transfer(reference, step.descriptor.name, step.descriptor.metaFlags);
    }

    static void ReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const ManagedArraySlot slot = WrittenSlot(context);
        dynamic_array<JsonScriptReference, 0> references(MemLabelIdentifier::TempAlloc);
        references.reserve(size_t(slot.count));
        for (int32_t i = 0; i < slot.count; ++i)
            references.push_back(JsonReferenceOf(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))));
        Of(context).Transfer(references, step.descriptor.name, step.descriptor.metaFlags);
    }

    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ManagedArraySlot slot = WrittenSlot(context);
        JsonNestedArray<JsonTransferWriter>(step, context, slot);
    }
};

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

struct JsonReaderKind : ManagedKind<JsonTransferReader>
{
    // The member into an empty temporary; false when it was absent.
    template<class T>
    static bool ReadTemporary(const ManagedTransferStep& step, ManagedTransferContext& context, dynamic_array<T, 0>& values)
    {
        JsonTransferReader& reader = Of(context);
        reader.Transfer(values, step.descriptor.name, step.descriptor.metaFlags);
        return reader.DidReadLastProperty();
    }

    template<class T>
    static void Array(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(step, context, values))
            return;
        const int32_t count = int32_t(values.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        if (count > 0)
            std::memcpy(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))), values.data(), size_t(count) * sizeof(T));
    }

    // Elements past the number read keep their values; values past the capacity are dropped.
    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(step, context, values) || context.target.data == nullptr)
            return;
        const size_t kept = std::min(values.size(), size_t(JsonFixedBufferCapacity<T>(step)));
        if (kept > 0)
            std::memcpy(ManagedStepAddress(step, context), values.data(), kept * sizeof(T));
    }

    // A member holding null reads as an empty string, never null; an absent one leaves the field.
    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        JsonTransferReader& reader = Of(context);
        basic_string utf8(MemLabelIdentifier::TempAlloc);
        reader.Transfer(utf8, step.descriptor.name, step.descriptor.metaFlags);
        if (!reader.DidReadLastProperty() || context.target.data == nullptr)
            return;
        ScriptingStringPtr text = ScriptingStringNewLen(utf8.c_str(), utf8.size());
        StoreManagedReference(ManagedStepAddress(step, context), reinterpret_cast<ScriptingObjectPtr>(text));
    }

    static void StringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<basic_string, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(step, context, values))
            return;
        const int32_t count = int32_t(values.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
        {
            const basic_string& text = values[size_t(i)];
            ScriptingArraySetObject(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(text.c_str(), text.size())));
        }
    }

    // The member is read over the type's default value, so parts the text lacks take the default.
    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        JsonTransferReader& reader = Of(context);
        Native value{};
        reader.Transfer(value, step.descriptor.name, step.descriptor.metaFlags);
        if (reader.DidReadLastProperty())
            StoreManagedWrapperValue(step, context, value);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
        if (ReadTemporary(step, context, values))
            StoreManagedWrapperValues(step, context, values);
    }

    // A member that is present but holds no usable reference clears the field.
    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        JsonTransferReader& reader = Of(context);
        JsonScriptReference reference;
        reader.Transfer(reference, step.descriptor.name, step.descriptor.metaFlags);
        if (!reader.DidReadLastProperty() || context.target.data == nullptr)
            return;
        StoreManagedReference(ManagedStepAddress(step, context), JsonReferencedObject(reference.m_FileID, reader.GetFlags(), step.descriptor.valueClass));
    }

    static void ReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<JsonScriptReference, 0> references(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(step, context, references))
            return;
        const uint32_t flags = Of(context).GetFlags();
        const int32_t count = int32_t(references.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetObject(array, i, JsonReferencedObject(references[size_t(i)].m_FileID, flags, step.descriptor.elementClass));
    }

    // Every element of the text becomes an element of the array; a null class element is first
    // replaced by a new default instance.
    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        JsonNestedArray<JsonTransferReader>(step, context, *context.arraySlot);
    }
};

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
    JsonReaderKind::Wrapper<GUIStyle>(step, context);
    if (!JsonReaderKind::Of(context).DidReadLastProperty() || context.target.data == nullptr)
        return;
    JsonStyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context)), step.descriptor.valueClass);
}

void JsonReadStyleArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    JsonReaderKind::WrapperArray<GUIStyle>(step, context);
    if (!JsonReaderKind::Of(context).DidReadLastProperty() || context.arraySlot->array == nullptr)
        return;
    for (int32_t i = 0; i < context.arraySlot->count; ++i)
        JsonStyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(context.arraySlot->array, i)), step.descriptor.elementClass);
}

// The GUIStyle row, when the immediate-mode GUI is there and its style class keeps the native
// record's address where the wrapper handlers read it.
void JsonAppendStyleRow(ManagedTransferHandlerTable& table, ManagedTransferHandler value, ManagedTransferHandler array)
{
    if (GetIIMGUI() == nullptr)
        return;
    ScriptingClassPtr klass = GetIMGUIScriptingClasses().guiStyle;
    ScriptingFieldPtr pointer = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Ptr") : nullptr;
    if (pointer == nullptr || ScriptingFieldGetOffset(pointer) != kScriptingObjectHeaderSize)
        return;
    table.rows.push_back(ManagedTypeHandlers{klass, value, array, nullptr, 0, 1});
}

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
    FillManagedKindTable(table, MakeManagedKindHandlers<JsonWriterKind>(), &JsonWriterKind::NestedArray, &JsonNestedObject<JsonTransferWriter>,
        &JsonWriterKind::Reference, &JsonWriterKind::ReferenceArray);
    JsonAppendStyleRow(table, &JsonWriterKind::Wrapper<GUIStyle>, &JsonWriterKind::WrapperArray<GUIStyle>);
}

void BuildJsonReaderHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<JsonReaderKind>(), &JsonReaderKind::NestedArray, &JsonNestedObject<JsonTransferReader>,
        &JsonReaderKind::Reference, &JsonReaderKind::ReferenceArray);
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
