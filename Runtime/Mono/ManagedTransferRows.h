// What the handler tables of every transfer kind share: the built-in rows in row order, built
// from the kind's handler templates, and the helpers handlers use to reach fields, arrays,
// wrappers and referenced objects. The JSON kinds build their tables from these too.
#pragma once
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The field's address inside the target; null when the target has no data.
void* ManagedStepAddress(const ManagedTransferStep& step, const ManagedTransferContext& context);
// Stores a managed reference into managed memory through the collector's write barrier.
void StoreManagedReference(void* at, ScriptingObjectPtr value);
// The slot keeps its array when its count equals the length; otherwise it gets a new array of the
// element class with that length (null elements, zeroed structs). Storing the slot back into the
// field is the array-field handler's work.
ScriptingArrayPtr ResizeManagedArraySlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, int32_t length);
// The slot of a writing step: count 0 for a missing or empty array.
ManagedArraySlot WrittenSlot(const ManagedTransferContext& context);
// The managed object of an engine object read by instance ID (null for 0 and for objects gone).
ScriptingObjectPtr GetScriptingObjectForInstanceID(int32_t instanceID, uint32_t flags);
void FillManagedKindTable(ManagedTransferHandlerTable& table, ManagedKindHandlers handlers, ManagedTransferHandler nestedArray,
    ManagedTransferHandler nestedObject, ManagedTransferHandler referenceValue, ManagedTransferHandler referenceArray);

// The managed reference (string, object, wrapper) the step's field holds; null when the target
// has no data.
template<class T>
T ManagedFieldReference(const ManagedTransferStep& step, const ManagedTransferContext& context)
{
    return context.target.data != nullptr ? *static_cast<T*>(ManagedStepAddress(step, context)) : nullptr;
}

// The native value behind a wrapper class (its first field after the header), or null.
template<class Native>
Native* ManagedWrapperNative(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<Native**>(reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize);
}

// The value read is copied behind the wrapper (nothing for a wrapper without its native record).
template<class Native>
void CopyIntoManagedWrapper(ScriptingObjectPtr wrapper, const Native& value)
{
    if (Native* native = ManagedWrapperNative<Native>(wrapper))
        *native = value;
}

// The value of a wrapper field to write: a null field is written as the value of a new wrapper of
// the class, which the field does not keep.
template<class Native>
Native ManagedWrapperValue(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
{
    if (wrapper == nullptr && klass != nullptr)
        wrapper = ScriptingObjectNewConstructed(klass);
    const Native* native = ManagedWrapperNative<Native>(wrapper);
    return native != nullptr ? *native : Native();
}

// The values behind the wrappers of a written slot; a null element gives the type's default.
template<class Native>
void GatherManagedWrapperValues(const ManagedArraySlot& slot, dynamic_array<Native, 0>& values)
{
    values.resize_initialized(size_t(slot.count), Native());
    for (int32_t i = 0; i < slot.count; ++i)
    {
        if (const Native* native = ManagedWrapperNative<Native>(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))))
            values[size_t(i)] = *native;
    }
}

// A value read into the step's wrapper field; a field holding null first gets a new wrapper.
template<class Native>
void StoreManagedWrapperValue(const ManagedTransferStep& step, const ManagedTransferContext& context, const Native& value)
{
    if (context.target.data == nullptr)
        return;
    ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context));
    if (*at == nullptr)
        StoreManagedReference(at, ScriptingObjectNewConstructed(step.descriptor.valueClass));
    CopyIntoManagedWrapper(*at, value);
}

// Values read into the reading slot's array, one wrapper each; null elements first get new ones.
template<class Native>
void StoreManagedWrapperValues(const ManagedTransferStep& step, ManagedTransferContext& context, const dynamic_array<Native, 0>& values)
{
    const int32_t count = int32_t(values.size());
    ScriptingArrayPtr array = ResizeManagedArraySlot(*context.arraySlot, step.descriptor.elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, i));
        if (*at == nullptr)
            ScriptingArraySetObject(array, i, ScriptingObjectNewConstructed(step.descriptor.elementClass));
        CopyIntoManagedWrapper(*at, values[size_t(i)]);
    }
}

// Values of one or two bytes: an alignment follows each of them and each array of them.
template<class T>
constexpr bool kManagedSmallValue = sizeof(T) <= 2;

// What the handlers of every transfer kind share: the kind's transfer, and the value handler.
// A kind derives from it and declares its other handlers as static members (see
// MakeManagedKindHandlers).
template<class TransferFunction>
struct ManagedKind
{
    static TransferFunction& Of(ManagedTransferContext& context) { return *static_cast<TransferFunction*>(context.transfer); }

    // One value in its field (a scratch value where the target has none): the kind's own transfer
    // of the native type, which declares the node with the step's flags in a type tree; small
    // values are followed by an alignment (nothing for the kinds whose positions are not a stream's).
    template<class T>
    static void Value(const ManagedTransferStep& step, ManagedTransferContext& context)
    {
        TransferFunction& transfer = Of(context);
        T scratch{};
        T* at = context.target.data != nullptr ? static_cast<T*>(ManagedStepAddress(step, context)) : &scratch;
        transfer.Transfer(*at, step.descriptor.name, step.descriptor.metaFlags);
        if constexpr (kManagedSmallValue<T>)
            transfer.Align();
    }
};

// The rows of a kind from its static member handlers: Value<T>, Array<T> and Fixed<T> for the
// rows of plain native types, String and StringArray, Wrapper<Native> and WrapperArray<Native>.
// Color32 and LayerMask are plain values of their native types unless the kind declares rows of
// its own (Color32Row(), LayerMaskRow()).
template<class Kind>
struct ManagedKindRows
{
    typedef ManagedKindHandlers::Row Row;
    template<class T>
    static constexpr Row Plain()
    {
        return Row{&Kind::template Value<T>, &Kind::template Array<T>, &Kind::template Fixed<T>};
    }
    static constexpr Row String() { return Row{&Kind::String, &Kind::StringArray, nullptr}; }
    template<class Native>
    static constexpr Row Wrapper()
    {
        return Row{&Kind::template Wrapper<Native>, &Kind::template WrapperArray<Native>, nullptr};
    }
    static constexpr Row Color32()
    {
        if constexpr (requires { Kind::Color32Row(); })
            return Kind::Color32Row();
        else
            return Plain<ColorRGBA32>();
    }
    static constexpr Row LayerMask()
    {
        if constexpr (requires { Kind::LayerMaskRow(); })
            return Kind::LayerMaskRow();
        else
            return Plain<BitField>();
    }
};

// The built-in rows of a kind, in row order.
template<class Kind>
ManagedKindHandlers MakeManagedKindHandlers()
{
    typedef ManagedKindRows<Kind> Rows;
    typedef ManagedKindHandlers::Row Row;
    ManagedKindHandlers handlers{};
    const Row rows[kManagedBuiltInRowCount] = {
        Rows::template Plain<int32_t>(),      // Int32
        Rows::template Plain<uint8_t>(),      // Boolean
        Rows::template Plain<float>(),        // Single
        Rows::String(),                       // String
        Rows::template Plain<Vector3f>(),     // Vector3
        Rows::template Plain<int3_storage>(), // Vector3Int
        Rows::template Plain<Vector2f>(),     // Vector2
        Rows::template Plain<int2_storage>(), // Vector2Int
        Rows::template Plain<Quaternionf>(),  // Quaternion
        Rows::template Plain<ColorRGBAf>(),   // Color
        Rows::template Plain<AABB>(),         // Bounds
        Rows::template Plain<BoundsInt>(),    // BoundsInt
        Rows::template Plain<uint8_t>(),      // Byte: the handlers of Boolean
        Rows::template Plain<int16_t>(),      // Int16
        Rows::template Plain<int64_t>(),      // Int64
        Rows::template Plain<uint16_t>(),     // Char
        Rows::template Plain<Vector4f>(),     // Vector4
        Rows::template Plain<Rectf>(),        // Rect
        Rows::template Plain<RectInt>(),      // RectInt
        Rows::template Plain<Matrix4x4f>(),   // Matrix4x4
        Rows::Color32(),                      // Color32
        Rows::LayerMask(),                    // LayerMask
        Rows::template Plain<PropertyName>(), // PropertyName
        Rows::template Wrapper<AnimationCurve>(),
        Rows::template Wrapper<Gradient>(),
        Rows::template Wrapper<RectOffset>(),
        Rows::template Plain<int8_t>(),   // SByte
        Rows::template Plain<uint16_t>(), // UInt16: the handlers of Char
        Rows::template Plain<uint32_t>(), // UInt32
        Rows::template Plain<uint64_t>(), // UInt64
        Rows::template Plain<double>(),   // Double
    };
    for (int32_t i = 0; i < kManagedBuiltInRowCount; ++i)
        handlers.rows[i] = rows[i];
    return handlers;
}
