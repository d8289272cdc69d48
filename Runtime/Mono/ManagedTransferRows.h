// What the handler tables of every transfer kind share: the built-in rows in row order, built
// from per-kind row templates, and the helpers handlers use to reach fields, arrays, wrappers and
// referenced objects. The JSON kinds build their tables from these too.
#pragma once
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The field's address inside the target; null when the target has no data.
void* ManagedStepAddress(const ManagedTransferStep& step, const ManagedTransferContext& context);
// Stores a managed reference into managed memory through the collector's write barrier.
void StoreManagedReference(void* at, ScriptingObjectPtr value);
// The array of a reading slot, replaced by a new one of the element class when the count differs.
ScriptingArrayPtr PrepareManagedReadArray(const ManagedTransferStep& step, ManagedArraySlot& slot, int32_t count);
// The slot of a writing step: count 0 for a missing or empty array.
ManagedArraySlot WrittenSlot(const ManagedTransferContext& context);
// The managed object of an engine object read by instance ID (null for 0 and for objects gone).
ScriptingObjectPtr GetScriptingObjectForInstanceID(int32_t instanceID, uint32_t flags);
void FillManagedKindTable(ManagedTransferHandlerTable& table, ManagedKindHandlers handlers, ManagedTransferHandler nestedArray,
    ManagedTransferHandler nestedObject, ManagedTransferHandler referenceValue, ManagedTransferHandler referenceArray);

// The native value behind a wrapper class (its first field after the header), or null.
template<class Native>
Native* ManagedWrapperNative(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<Native**>(reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize);
}

// A null wrapper gets a new constructed one; the value read is copied behind it.
template<class Native>
void CopyIntoManagedWrapper(ScriptingObjectPtr wrapper, const Native& value)
{
    if (Native* native = ManagedWrapperNative<Native>(wrapper))
        *native = value;
}

// A row template of one handler function template: Name<T>::Run calls Function<T>.
#define KESTU_MANAGED_ROW_ADAPTER(Name, Function) \
    template<class T>                            \
    struct Name                                  \
    {                                            \
        static void Run(const ManagedTransferStep& step, ManagedTransferContext& context) { Function<T>(step, context); } \
    };
template<template<class> class Value, template<class> class Array, template<class> class Fixed>
struct ManagedRowSet
{
    template<class T>
    static constexpr ManagedKindHandlers::Row Plain()
    {
        return ManagedKindHandlers::Row{&Value<T>::Run, &Array<T>::Run, &Fixed<T>::Run};
    }
};

// The native type of every row, or a marker for the rows with handlers of their own.
struct ManagedStringRow;
template<class Native>
struct ManagedWrapperRow;
struct ManagedColor32Row;
struct ManagedLayerMaskRow;

template<template<class> class Value, template<class> class Array, template<class> class Fixed, class Hooks>
ManagedKindHandlers MakeManagedKindHandlers()
{
    typedef ManagedRowSet<Value, Array, Fixed> Rows;
    ManagedKindHandlers handlers{};
    const ManagedKindHandlers::Row rows[kManagedBuiltInRowCount] = {
        Rows::template Plain<int32_t>(),      // Int32
        Rows::template Plain<uint8_t>(),      // Boolean
        Rows::template Plain<float>(),        // Single
        Hooks::String(),                      // String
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
        Hooks::Color32(),                     // Color32
        Hooks::LayerMask(),                   // LayerMask
        Rows::template Plain<PropertyName>(), // PropertyName
        Hooks::template Wrapper<AnimationCurve>(),
        Hooks::template Wrapper<Gradient>(),
        Hooks::template Wrapper<RectOffset>(),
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

// Color32 and LayerMask as plain values of their native types.
template<class Rows>
struct PlainMemberHooks
{
    static ManagedKindHandlers::Row Color32() { return Rows::template Plain<ColorRGBA32>(); }
    static ManagedKindHandlers::Row LayerMask() { return Rows::template Plain<BitField>(); }
};

