// The handler tables of the positional kinds, the type-tree builder, the tolerant type-tree reader
// and the reference visitor: how each built-in managed type is written to, read from and
// declared in the positional layout, read by stored type tree, and how references are visited. A value lies in
// managed memory as its native counterpart does, so one transfer of the native type serves a
// field, the elements of an array and a fixed buffer alike. Values of one or two bytes are
// followed by an alignment to 4, arrays by one after their last element (two for small
// elements: the second changes nothing in the bytes, it is kept for the type tree's flags).
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/ManagedTransferRows.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

// The field's address inside the target; null when the target has no data.
void* ManagedStepAddress(const ManagedTransferStep& step, const ManagedTransferContext& context)
{
    return context.target.data != nullptr ? context.target.FieldAddress(step.descriptor.offset) : nullptr;
}

void StoreManagedReference(void* at, ScriptingObjectPtr value)
{
    mono_gc_wbarrier_generic_store(at, reinterpret_cast<MonoObject*>(value));
}

// A field that held no array gets one even for length 0: a read never leaves it null.
ScriptingArrayPtr ResizeManagedArraySlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, int32_t length)
{
    if (slot.array == nullptr || slot.count != length)
    {
        slot.array = NewManagedTransferArray(elementClass, length);
        slot.count = length;
    }
    return slot.array;
}

ManagedArraySlot WrittenSlot(const ManagedTransferContext& context)
{
    const ManagedArraySlot slot = context.arraySlot != nullptr ? *context.arraySlot : ManagedArraySlot{nullptr, -1};
    return slot.array != nullptr && slot.count > 0 ? slot : ManagedArraySlot{slot.array, 0};
}

// The managed object of an engine object read by instance ID: from the loading thread only what
// the instance-ID map holds or the persistent manager reads; elsewhere through the reference.
ScriptingObjectPtr GetScriptingObjectForInstanceID(int32_t instanceID, uint32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    if ((flags & kTransferLoadingThread) == 0)
        return GetScriptingWrapperForInstanceID(instanceID);
    LockObjectCreation();
    Object* object = InstanceIDMapFind(instanceID);
    UnlockObjectCreation();
    if (object == nullptr)
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->LoadObjectThreaded(instanceID, kLockNone);
    }
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

void FillManagedKindTable(ManagedTransferHandlerTable& table, ManagedKindHandlers handlers, ManagedTransferHandler nestedArray,
    ManagedTransferHandler nestedObject, ManagedTransferHandler referenceValue, ManagedTransferHandler referenceArray)
{
    handlers.nestedArray = nestedArray;
    handlers.nestedObject = nestedObject;
    handlers.referenceValue = referenceValue;
    handlers.referenceArray = referenceArray;
    FillManagedTransferHandlerTable(table, handlers);
}

namespace
{
static_assert(sizeof(Vector3f) == 12 && sizeof(Vector2f) == 8 && sizeof(Vector4f) == 16 && sizeof(Quaternionf) == 16, "vectors as managed");
static_assert(sizeof(ColorRGBAf) == 16 && sizeof(ColorRGBA32) == 4 && sizeof(AABB) == 24 && sizeof(BoundsInt) == 24, "colours and bounds as managed");
static_assert(sizeof(Rectf) == 16 && sizeof(RectInt) == 16 && sizeof(Matrix4x4f) == 64 && sizeof(BitField) == 4 && sizeof(PropertyName) == 4,
    "rects, matrix, mask and property name as managed");
static_assert(sizeof(int2_storage) == 8 && sizeof(int3_storage) == 12, "integer vectors as managed");

// The fewest bytes one element of a nested array takes: a byte for every step that stores data,
// nothing for callbacks and nested-object heads, and inner arrays only their count.
uint64_t ManagedElementMinimumSize(const ManagedTransferStep* begin, uint32_t count)
{
    uint64_t size = 0;
    for (const ManagedTransferStep* at = begin; at < begin + count; ++at)
    {
        if (at->descriptor.field == nullptr || at->handler == &ManagedNestedObjectHandler)
            continue;
        size += at->descriptor.elementHandler != nullptr ? 4 : 1;
        if (at->descriptor.elementHandler != nullptr)
            at += at->descriptor.subStepCount;
    }
    return size;
}

// ---------------------------------------------------------------------------------------------
// Layout writer

struct LayoutWriterKind : ManagedKind<LayoutBinaryWriter>
{
    template<class T>
    static void Elements(LayoutBinaryWriter& writer, T* elements, int32_t count)
    {
        writer.GetCachedWriter().Write(count);
        if constexpr (SerializeIsPlain<T>::value)
        {
            if (count > 0)
                writer.GetCachedWriter().Write(elements, uint64_t(count) * sizeof(T));
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                writer.Transfer(elements[i], "data");
        }
        writer.Align();
        if constexpr (kManagedSmallValue<T>)
            writer.Align();
    }

    // The elements are written from the managed array in place: nothing allocates meanwhile, and
    // the slot keeps the array on this thread's stack.
    template<class T>
    static void Array(const ManagedTransferStep&, ManagedTransferContext& context)
    {
        const ManagedArraySlot slot = WrittenSlot(context);
        T* elements = slot.count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T)))) : nullptr;
        Elements(Of(context), elements, slot.count);
    }

    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const int32_t count = int32_t(ScriptingClassValueSize(step.descriptor.valueClass) / sizeof(T));
        Elements(Of(context), static_cast<T*>(ManagedStepAddress(step, context)), context.target.data != nullptr ? count : 0);
    }

    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingStringPtr text = ManagedFieldReference<ScriptingStringPtr>(step, context);
        basic_string utf8 = ScriptingStringToUTF8(text);
        Of(context).TransferStringBody(utf8);
    }

    static void StringArray(const ManagedTransferStep&, ManagedTransferContext& context)
    {
        LayoutBinaryWriter& writer = Of(context);
        const ManagedArraySlot slot = WrittenSlot(context);
        writer.GetCachedWriter().Write(slot.count);
        for (int32_t i = 0; i < slot.count; ++i)
        {
            basic_string utf8 = ScriptingStringToUTF8(*static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(slot.array, i)));
            writer.TransferStringBody(utf8);
        }
        writer.Align();
    }

    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingObjectPtr object = ManagedFieldReference<ScriptingObjectPtr>(step, context);
        PPtr<Object> reference;
        reference.SetInstanceID(ScriptingObjectGetInstanceID(object));
        Of(context).Transfer(reference, step.descriptor.name);
    }

    static void ReferenceArray(const ManagedTransferStep&, ManagedTransferContext& context)
    {
        LayoutBinaryWriter& writer = Of(context);
        const ManagedArraySlot slot = WrittenSlot(context);
        dynamic_array<PPtr<Object>, 0> references(MemLabelIdentifier::TempAlloc);
        references.resize_initialized(size_t(slot.count), PPtr<Object>());
        for (int32_t i = 0; i < slot.count; ++i)
            references[size_t(i)].SetInstanceID(ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))));
        writer.GetCachedWriter().Write(slot.count);
        for (PPtr<Object>& reference : references)
            writer.Transfer(reference, "data");
        writer.Align();
    }

    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingObjectPtr wrapper = ManagedFieldReference<ScriptingObjectPtr>(step, context);
        Native value = ManagedWrapperValue<Native>(wrapper, step.descriptor.valueClass);
        Of(context).Transfer(value, step.descriptor.name);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep&, ManagedTransferContext& context)
    {
        LayoutBinaryWriter& writer = Of(context);
        const ManagedArraySlot slot = WrittenSlot(context);
        dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
        GatherManagedWrapperValues(slot, values);
        writer.GetCachedWriter().Write(slot.count);
        for (Native& value : values)
            writer.Transfer(value, "data");
        writer.Align();
    }

    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        const ManagedArraySlot slot = WrittenSlot(context);
        Of(context).GetCachedWriter().Write(slot.count);
        RunManagedNestedArrayElements(step, context, slot);
    }
};

// ---------------------------------------------------------------------------------------------
// Layout reader. Counts are checked against the bytes left before anything is sized with them.

struct LayoutReaderKind : ManagedKind<LayoutBinaryReader>
{
    static int32_t ReadCount(LayoutBinaryReader& reader, uint64_t minimumElementSize)
    {
        int32_t count = 0;
        reader.GetCachedReader().Read(count);
        return reader.CheckCount(count, minimumElementSize) ? count : 0;
    }

    template<class T>
    static void Elements(LayoutBinaryReader& reader, T* elements, int32_t count)
    {
        if constexpr (SerializeIsPlain<T>::value)
        {
            if (count > 0)
                reader.GetCachedReader().Read(elements, uint64_t(count) * sizeof(T));
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                reader.Transfer(elements[i], "data");
        }
    }

    // An array of the same length is overwritten in place, so a re-read allocates nothing.
    template<class T>
    static void Array(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const int32_t count = ReadCount(reader, kSerializeMinStoredSize<T>);
        ManagedArraySlot& slot = *context.arraySlot;
        ScriptingArrayPtr array = ResizeManagedArraySlot(slot, step.descriptor.elementClass, count);
        if (count > 0)
            Elements(reader, static_cast<T*>(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T)))), count);
        reader.Align();
        if constexpr (kManagedSmallValue<T>)
            reader.Align();
    }

    // Elements past the buffer's capacity are read and dropped; those past the stored count keep
    // their values.
    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const int32_t count = ReadCount(reader, kSerializeMinStoredSize<T>);
        const int32_t capacity = int32_t(ScriptingClassValueSize(step.descriptor.valueClass) / sizeof(T));
        const int32_t kept = context.target.data != nullptr ? std::min(count, capacity) : 0;
        Elements(reader, static_cast<T*>(ManagedStepAddress(step, context)), kept);
        reader.GetCachedReader().Skip(uint64_t(count - kept) * sizeof(T));
        reader.Align();
        if constexpr (kManagedSmallValue<T>)
            reader.Align();
    }

    // The text ends at its first zero byte; the stream moves past the whole stored length.
    static ScriptingStringPtr ReadManagedString(LayoutBinaryReader& reader)
    {
        basic_string utf8(MemLabelIdentifier::TempAlloc);
        reader.TransferStringBody(utf8);
        return ScriptingStringNewLen(utf8.c_str(), std::strlen(utf8.c_str()));
    }

    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        ScriptingStringPtr text = ReadManagedString(Of(context));
        if (context.target.data != nullptr)
            StoreManagedReference(ManagedStepAddress(step, context), reinterpret_cast<ScriptingObjectPtr>(text));
    }

    static void StringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const int32_t count = ReadCount(reader, 4);
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetObject(array, i, reinterpret_cast<ScriptingObjectPtr>(ReadManagedString(reader)));
        reader.Align();
    }

    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        PPtr<Object> reference;
        reader.Transfer(reference, step.descriptor.name);
        ScriptingObjectPtr object = GetScriptingObjectForInstanceID(reference.GetInstanceID(), reader.GetFlags());
        if (context.target.data != nullptr)
            StoreManagedReference(ManagedStepAddress(step, context), object);
    }

    static void ReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const int32_t count = ReadCount(reader, kSerializeMinStoredSize<PPtr<Object>>);
        dynamic_array<PPtr<Object>, 0> references(MemLabelIdentifier::TempAlloc);
        references.resize_initialized(size_t(count), PPtr<Object>());
        for (PPtr<Object>& reference : references)
            reader.Transfer(reference, "data");
        reader.Align();
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetObject(array, i, GetScriptingObjectForInstanceID(references[size_t(i)].GetInstanceID(), reader.GetFlags()));
    }

    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Native value{};
        Of(context).Transfer(value, step.descriptor.name);
        StoreManagedWrapperValue(step, context, value);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const int32_t count = ReadCount(reader, kSerializeMinStoredSize<Native>);
        dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
        values.resize_initialized(size_t(count), Native());
        for (Native& value : values)
            reader.Transfer(value, "data");
        reader.Align();
        StoreManagedWrapperValues(step, context, values);
    }

    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        LayoutBinaryReader& reader = Of(context);
        const uint64_t minimum = ManagedElementMinimumSize(context.cursor.next, step.descriptor.subStepCount);
        // As for the framework's own arrays, every element counts at least one byte.
        const int32_t count = ReadCount(reader, std::max<uint64_t>(minimum, 1));
        ManagedArraySlot& slot = *context.arraySlot;
        ResizeManagedArraySlot(slot, step.descriptor.elementClass, count);
        RunManagedNestedArrayElements(step, context, slot);
    }
};

// ---------------------------------------------------------------------------------------------
// Type-tree builder: declares; reads no values (scratch values stand in where the target has none).

constexpr uint32_t kLayerMaskBitsMetaFlags = 0x400001;

struct TreeBuilderKind : ManagedKind<TypeTreeBuilder>
{
    // "vector" → "Array" → "data" of the element, aligned after the array node.
    template<class T>
    static void Array(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        T element{};
        builder.BeginTransfer(step.descriptor.name, "vector", ManagedStepAddress(step, context), step.descriptor.metaFlags);
        builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        builder.Transfer(element, "data");
        builder.EndArrayTransfer();
        builder.Align();
        builder.EndTransfer();
        if constexpr (kManagedSmallValue<T>)
            builder.Align();
    }

    // A fixed buffer is declared as an array of its element.
    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Array<T>(step, context);
    }

    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Native scratch{};
        Of(context).Transfer(scratch, step.descriptor.name, step.descriptor.metaFlags);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Array<Native>(step, context);
    }

    // A string field holds a managed string: the declaration uses a scratch native one.
    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        basic_string scratch(MemLabelIdentifier::TempAlloc);
        builder.BeginTransfer(step.descriptor.name, "string", ManagedStepAddress(step, context), step.descriptor.metaFlags);
        builder.TransferStringBody(scratch);
        builder.EndTransfer();
    }

    static void StringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Array<basic_string>(step, context);
    }

    // Colour32 and LayerMask carry flags on their single member that the shared native forms leave out.
    static void DeclareColor32(TypeTreeBuilder& builder, const char* name, void* address, uint32_t metaFlags)
    {
        builder.BeginTransfer(name, "ColorRGBA", address, metaFlags);
        builder.SetVersion(2);
        uint32_t rgba = 0;
        builder.Transfer(rgba, "rgba", MetaHiddenField);
        builder.EndTransfer();
    }

    static void DeclareLayerMask(TypeTreeBuilder& builder, const char* name, void* address, uint32_t metaFlags)
    {
        builder.BeginTransfer(name, "BitField", address, metaFlags);
        builder.SetVersion(2);
        uint32_t bits = 0;
        builder.Transfer(bits, "m_Bits", kLayerMaskBitsMetaFlags);
        builder.EndTransfer();
    }

    template<void (*Declare)(TypeTreeBuilder&, const char*, void*, uint32_t)>
    static void Member(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        Declare(Of(context), step.descriptor.name, ManagedStepAddress(step, context), step.descriptor.metaFlags);
    }

    template<void (*Declare)(TypeTreeBuilder&, const char*, void*, uint32_t)>
    static void MemberArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        builder.BeginTransfer(step.descriptor.name, "vector", ManagedStepAddress(step, context), step.descriptor.metaFlags);
        builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        Declare(builder, "data", nullptr, kNoTransferMetaFlags);
        builder.EndArrayTransfer();
        builder.Align();
        builder.EndTransfer();
    }

    static constexpr ManagedKindHandlers::Row Color32Row() { return {&Member<&DeclareColor32>, &MemberArray<&DeclareColor32>, nullptr}; }
    static constexpr ManagedKindHandlers::Row LayerMaskRow() { return {&Member<&DeclareLayerMask>, &MemberArray<&DeclareLayerMask>, nullptr}; }

    // "PPtr<$" + the class name of the field's declared type + ">".
    static basic_string ReferenceTypeName(ScriptingClassPtr klass)
    {
        basic_string name(MemLabelIdentifier::TempAlloc);
        name += "PPtr<$";
        name += klass != nullptr ? ScriptingClassGetName(klass) : "Object";
        name += ">";
        return name;
    }

    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        PPtr<Object> scratch;
        Of(context).TransferWithTypeString(scratch, step.descriptor.name, ReferenceTypeName(step.descriptor.valueClass).c_str(),
            step.descriptor.metaFlags);
    }

    static void ReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        builder.BeginTransfer(step.descriptor.name, "vector", ManagedStepAddress(step, context), step.descriptor.metaFlags);
        builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        PPtr<Object> scratch;
        builder.TransferWithTypeString(scratch, "data", ReferenceTypeName(step.descriptor.elementClass).c_str());
        builder.EndArrayTransfer();
        builder.EndTransfer();
    }

    static void NestedObject(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        builder.BeginTransfer(step.descriptor.name, step.descriptor.typeName, ManagedStepAddress(step, context), step.descriptor.metaFlags);
        ManagedNestedObjectHandler(step, context);
        builder.EndTransfer();
    }

    // The element class's members are declared once, for no particular element.
    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBuilder& builder = Of(context);
        const char* elementName = step.descriptor.elementTypeName != nullptr ? step.descriptor.elementTypeName : "Generic Mono";
        builder.BeginTransfer(step.descriptor.name, elementName, ManagedStepAddress(step, context), step.descriptor.metaFlags);
        builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        builder.BeginTransfer("data", elementName, nullptr, kNoTransferMetaFlags);
        RunManagedTransferSteps(context, step.descriptor.subStepCount, ManagedTransferTarget{1, nullptr, step.descriptor.elementClass, -1});
        builder.EndTransfer();
        builder.EndArrayTransfer();
        builder.EndTransfer();
    }
};

// ---------------------------------------------------------------------------------------------
// Tolerant type-tree reader: every field looked up by name; only a field the data holds changes
// its target. Scalars are matched strictly (a stored scalar of another type is converted when
// the reader has a converter), composites and arrays by name alone.

struct StoredReaderKind : ManagedKind<TypeTreeBinaryReader>
{
    // The stored array into a temporary; false when the data lacks it.
    template<class T>
    static bool ReadTemporary(TypeTreeBinaryReader& reader, const char* name, dynamic_array<T, 0>& values)
    {
        reader.Transfer(values, name);
        return reader.DidReadLastProperty();
    }

    template<class T>
    static void Array(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(Of(context), step.descriptor.name, values))
            return;
        const int32_t count = int32_t(values.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        T* elements = count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T)))) : nullptr;
        for (int32_t i = 0; i < count; ++i)
            elements[i] = values[size_t(i)];
    }

    template<class T>
    static void Fixed(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<T, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(Of(context), step.descriptor.name, values) || context.target.data == nullptr)
            return;
        const size_t capacity = ScriptingClassValueSize(step.descriptor.valueClass) / sizeof(T);
        T* buffer = static_cast<T*>(ManagedStepAddress(step, context));
        for (size_t i = 0; i < values.size() && i < capacity; ++i)
            buffer[i] = values[i];
    }

    static ScriptingStringPtr StringUpToZero(const basic_string& utf8)
    {
        return ScriptingStringNewLen(utf8.c_str(), std::strlen(utf8.c_str()));
    }

    // A string stored under another type without converter counts as found and reads as empty.
    static void String(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        basic_string utf8(MemLabelIdentifier::TempAlloc);
        reader.Transfer(utf8, step.descriptor.name);
        if (reader.DidReadLastProperty() && context.target.data != nullptr)
            StoreManagedReference(ManagedStepAddress(step, context), reinterpret_cast<ScriptingObjectPtr>(StringUpToZero(utf8)));
    }

    static void StringArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<basic_string, 0> values(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(Of(context), step.descriptor.name, values))
            return;
        const int32_t count = int32_t(values.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetObject(array, i, reinterpret_cast<ScriptingObjectPtr>(StringUpToZero(values[size_t(i)])));
    }

    static void Reference(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        PPtr<Object> reference;
        reader.Transfer(reference, step.descriptor.name);
        if (reader.DidReadLastProperty() && context.target.data != nullptr)
            StoreManagedReference(ManagedStepAddress(step, context), GetScriptingObjectForInstanceID(reference.GetInstanceID(), reader.GetFlags()));
    }

    static void ReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        dynamic_array<PPtr<Object>, 0> references(MemLabelIdentifier::TempAlloc);
        if (!ReadTemporary(reader, step.descriptor.name, references))
            return;
        const int32_t count = int32_t(references.size());
        ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetObject(array, i, GetScriptingObjectForInstanceID(references[size_t(i)].GetInstanceID(), reader.GetFlags()));
    }

    // The temporary starts as the type's default, so members the data lacks take the defaults.
    template<class Native>
    static void Wrapper(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        Native value{};
        reader.Transfer(value, step.descriptor.name);
        if (reader.DidReadLastProperty())
            StoreManagedWrapperValue(step, context, value);
    }

    template<class Native>
    static void WrapperArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        dynamic_array<Native, 0> values(MemLabelIdentifier::TempAlloc);
        if (ReadTemporary(Of(context), step.descriptor.name, values))
            StoreManagedWrapperValues(step, context, values);
    }

    // The nested object is made (and stored) first; its fields are read only when the data holds it.
    static void NestedObject(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        const ManagedTransferTarget nested = GetNestedObjectTarget(step.descriptor, context.target);
        if (reader.BeginTransfer(step.descriptor.name, step.descriptor.typeName, nullptr, true) == TypeTreeBinaryReader::kFieldNotStored)
        {
            context.cursor.next += step.descriptor.subStepCount;
            return;
        }
        RunManagedTransferSteps(context, step.descriptor.subStepCount, nested);
        reader.EndTransfer();
    }

    // Each stored "data" element is looked up in turn; an element the data lacks stays as it is.
    static void NestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TypeTreeBinaryReader& reader = Of(context);
        const ManagedTransferStep* begin = context.cursor.next;
        const uint32_t subSteps = step.descriptor.subStepCount;
        const char* elementName = step.descriptor.elementTypeName != nullptr ? step.descriptor.elementTypeName : "Generic Mono";
        context.cursor.next = begin + subSteps;
        if (reader.BeginTransfer(step.descriptor.name, elementName, nullptr, true) == TypeTreeBinaryReader::kFieldNotStored)
            return;
        ManagedArraySlot& slot = *context.arraySlot;
        int32_t count = slot.count > 0 ? slot.count : 0;
        if (reader.BeginArrayTransfer("Array", "Array", count) != TypeTreeBinaryReader::kFieldNotStored)
        {
            if (!reader.CheckArrayCount(count, false))
                count = 0;
            ResizeManagedArraySlot(slot, step.descriptor.elementClass, count);
            NestedArrayCursor cursor(step.descriptor, slot);
            for (int32_t i = 0; i < count; ++i)
            {
                const ManagedTransferTarget element = cursor.Position(i);
                if (reader.BeginTransfer("data", elementName, nullptr, true) == TypeTreeBinaryReader::kFieldNotStored)
                    continue;
                context.cursor.next = begin;
                RunManagedTransferSteps(context, subSteps, element);
                reader.EndTransfer();
            }
            context.cursor.next = begin + subSteps;
            reader.EndArrayTransfer();
        }
        reader.EndTransfer();
    }
};

// ---------------------------------------------------------------------------------------------
// Reference visitor: hands every referenced instance ID to the visit's function with the meta
// flags of the field and of every enclosing field, and stores the (possibly remapped) object back.

typedef ManagedKind<PPtrVisitTransfer> ScriptVisitKind;

// Pushes the step's meta flags for its lifetime when they are not 0.
class ScriptVisitMetaFlags
{
public:
    ScriptVisitMetaFlags(PPtrVisitTransfer& visit, uint32_t flags) : m_Visit(visit), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Visit.PushMetaFlag(flags);
    }
    ~ScriptVisitMetaFlags()
    {
        if (m_Pushed)
            m_Visit.PopMetaFlag();
    }

private:
    PPtrVisitTransfer& m_Visit;
    bool m_Pushed;
};

void ScriptVisitNothing(const ManagedTransferStep&, ManagedTransferContext&)
{
}

// The field is written on every visit: a destroyed object's wrapper becomes null.
void ScriptVisitReference(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    if (context.target.data == nullptr)
        return;
    PPtrVisitTransfer& visit = ScriptVisitKind::Of(context);
    ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context));
    int32_t instanceID = ScriptingObjectGetInstanceID(*at);
    {
        ScriptVisitMetaFlags flags(visit, step.descriptor.metaFlags);
        visit.VisitReference(instanceID);
    }
    StoreManagedReference(at, GetScriptingObjectForInstanceID(instanceID, visit.GetFlags()));
}

void ScriptVisitReferenceArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    if (slot.count == 0)
        return;
    PPtrVisitTransfer& visit = ScriptVisitKind::Of(context);
    dynamic_array<int32_t, 0> instanceIDs(MemLabelIdentifier::TempAlloc);
    instanceIDs.resize_initialized(size_t(slot.count), 0);
    for (int32_t i = 0; i < slot.count; ++i)
        instanceIDs[size_t(i)] = ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i)));
    {
        ScriptVisitMetaFlags flags(visit, step.descriptor.metaFlags);
        for (int32_t& instanceID : instanceIDs)
            visit.VisitReference(instanceID);
    }
    for (int32_t i = 0; i < slot.count; ++i)
        ScriptingArraySetObject(slot.array, i, GetScriptingObjectForInstanceID(instanceIDs[size_t(i)], visit.GetFlags()));
}

void ScriptVisitNestedObject(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ScriptVisitMetaFlags flags(ScriptVisitKind::Of(context), step.descriptor.metaFlags);
    ManagedNestedObjectHandler(step, context);
}

void ScriptVisitNestedArray(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ScriptVisitMetaFlags flags(ScriptVisitKind::Of(context), step.descriptor.metaFlags);
    RunManagedNestedArrayElements(step, context, WrittenSlot(context));
}
}

void BuildLayoutBinaryWriterHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<LayoutWriterKind>(), &LayoutWriterKind::NestedArray, nullptr, &LayoutWriterKind::Reference,
        &LayoutWriterKind::ReferenceArray);
}

void BuildLayoutBinaryReaderHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<LayoutReaderKind>(), &LayoutReaderKind::NestedArray, nullptr, &LayoutReaderKind::Reference,
        &LayoutReaderKind::ReferenceArray);
}

void BuildTypeTreeBuilderHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<TreeBuilderKind>(), &TreeBuilderKind::NestedArray, &TreeBuilderKind::NestedObject,
        &TreeBuilderKind::Reference, &TreeBuilderKind::ReferenceArray);
}

void BuildTypeTreeBinaryReaderHandlerTable(ManagedTransferHandlerTable& table)
{
    FillManagedKindTable(table, MakeManagedKindHandlers<StoredReaderKind>(), &StoredReaderKind::NestedArray, &StoredReaderKind::NestedObject,
        &StoredReaderKind::Reference, &StoredReaderKind::ReferenceArray);
}

// Values of the built-in rows hold no references: their steps, where a plan has them (fixed
// buffers), do nothing.
void BuildPPtrVisitTransferHandlerTable(ManagedTransferHandlerTable& table)
{
    ManagedKindHandlers handlers{};
    for (ManagedKindHandlers::Row& row : handlers.rows)
        row = ManagedKindHandlers::Row{&ScriptVisitNothing, &ScriptVisitNothing, &ScriptVisitNothing};
    FillManagedKindTable(table, handlers, &ScriptVisitNestedArray, &ScriptVisitNestedObject, &ScriptVisitReference, &ScriptVisitReferenceArray);
}
