// GUIStyle fields of scripts (a skin's styles) in serialized files: each transfer kind of the
// files gets a row for the managed style class that moves the style's native record with the
// record's own transfer, as the rectangle offsets are moved; arrays of styles (a skin's custom
// styles) move each element's record the same way. A read replaces the record and lets the style
// drop what it derived from the old one.
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/ManagedTransferRows.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
template<class TransferFunction>
void WriteStyle(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    GUIStyle value = ManagedWrapperValue<GUIStyle>(ManagedFieldReference<ScriptingObjectPtr>(step, context), step.descriptor.valueClass);
    ManagedKind<TransferFunction>::Of(context).Transfer(value, step.descriptor.name);
}

void StyleAfterDeserialize(ScriptingObjectPtr style, ScriptingClassPtr styleClass)
{
    ScriptingMethodPtr method = style != nullptr && styleClass != nullptr
        ? ScriptingClassFindMethod(styleClass, "InternalOnAfterDeserialize", kScriptingMethodInstanceOnly)
        : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(style, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

template<class TransferFunction>
void ReadStyle(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    GUIStyle value;
    ManagedKind<TransferFunction>::Of(context).Transfer(value, step.descriptor.name);
    if (context.target.data == nullptr)
        return;
    StoreManagedWrapperValue(step, context, value);
    StyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ManagedStepAddress(step, context)), step.descriptor.valueClass);
}

void StylesAfterDeserialize(const ManagedArraySlot& slot, ScriptingClassPtr styleClass)
{
    for (int32_t i = 0; i < slot.count; ++i)
        StyleAfterDeserialize(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i)), styleClass);
}

// "vector" → "Array" → "data", aligned after the last element, as the offsets' arrays are.
void WriteStylesLayout(const ManagedTransferStep&, ManagedTransferContext& context)
{
    LayoutBinaryWriter& writer = ManagedKind<LayoutBinaryWriter>::Of(context);
    const ManagedArraySlot slot = WrittenSlot(context);
    dynamic_array<GUIStyle, 0> values(MemLabelIdentifier::TempAlloc);
    GatherManagedWrapperValues(slot, values);
    writer.GetCachedWriter().Write(slot.count);
    for (GUIStyle& value : values)
        writer.Transfer(value, "data");
    writer.Align();
}

void DeclareStyles(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    TypeTreeBuilder& builder = ManagedKind<TypeTreeBuilder>::Of(context);
    GUIStyle element;
    builder.BeginTransfer(step.descriptor.name, "vector", ManagedStepAddress(step, context), step.descriptor.metaFlags);
    builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
    builder.Transfer(element, "data");
    builder.EndArrayTransfer();
    builder.Align();
    builder.EndTransfer();
}

// The count is checked against the bytes left before any style is made for it.
void ReadStylesLayout(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    LayoutBinaryReader& reader = ManagedKind<LayoutBinaryReader>::Of(context);
    int32_t count = 0;
    reader.GetCachedReader().Read(count);
    if (!reader.CheckCount(count, kSerializeMinStoredSize<GUIStyle>))
        count = 0;
    dynamic_array<GUIStyle, 0> values(MemLabelIdentifier::TempAlloc);
    values.resize_initialized(size_t(count), GUIStyle());
    for (GUIStyle& value : values)
        reader.Transfer(value, "data");
    reader.Align();
    StoreManagedWrapperValues(step, context, values);
    StylesAfterDeserialize(*context.arraySlot, step.descriptor.elementClass);
}

// An array the data lacks leaves the field as it is.
void ReadStylesTypeTree(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    TypeTreeBinaryReader& reader = ManagedKind<TypeTreeBinaryReader>::Of(context);
    dynamic_array<GUIStyle, 0> values(MemLabelIdentifier::TempAlloc);
    reader.Transfer(values, step.descriptor.name);
    if (!reader.DidReadLastProperty())
        return;
    StoreManagedWrapperValues(step, context, values);
    StylesAfterDeserialize(*context.arraySlot, step.descriptor.elementClass);
}

// The style's texture and font references, visited (and remapped) in place.
void VisitStyle(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    if (GUIStyle* style = ManagedWrapperNative<GUIStyle>(ManagedFieldReference<ScriptingObjectPtr>(step, context)))
        ManagedKind<PPtrVisitTransfer>::Of(context).Transfer(*style, step.descriptor.name);
}

void VisitStyles(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    const ManagedArraySlot slot = WrittenSlot(context);
    for (int32_t i = 0; i < slot.count; ++i)
    {
        if (GUIStyle* style = ManagedWrapperNative<GUIStyle>(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, i))))
            ManagedKind<PPtrVisitTransfer>::Of(context).Transfer(*style, "data");
    }
}

void AppendStyleRow(uint8_t kind, ManagedTransferHandler value, ManagedTransferHandler array)
{
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(ManagedTransferKind{kind, 0});
    ScriptingClassPtr klass = GetIMGUIScriptingClasses().guiStyle;
    ScriptingFieldPtr pointer = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Ptr") : nullptr;
    if (table == nullptr || pointer == nullptr || ScriptingFieldGetOffset(pointer) != kScriptingObjectHeaderSize)
        return;
    table->rows.push_back(ManagedTypeHandlers{klass, value, array, nullptr, 0, 1});
}

// The scripting manager has just made the kinds' tables.
void AppendStyleRows()
{
    AppendStyleRow(kManagedTransferLayoutBinaryWriter, &WriteStyle<LayoutBinaryWriter>, &WriteStylesLayout);
    AppendStyleRow(kManagedTransferTypeTreeBuilder, &WriteStyle<TypeTreeBuilder>, &DeclareStyles);
    AppendStyleRow(kManagedTransferLayoutBinaryReader, &ReadStyle<LayoutBinaryReader>, &ReadStylesLayout);
    AppendStyleRow(kManagedTransferTypeTreeBinaryReader, &ReadStyle<TypeTreeBinaryReader>, &ReadStylesTypeTree);
    AppendStyleRow(kManagedTransferPPtrVisit, &VisitStyle, &VisitStyles);
}
}

void RegisterGUIStyleTransferRows()
{
    if (!GlobalCallbacks::Get().afterScriptingManagerLoaded.IsRegistered(&AppendStyleRows))
        GlobalCallbacks::Get().afterScriptingManagerLoaded.Register(&AppendStyleRows);
}

void UnregisterGUIStyleTransferRows()
{
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Unregister(&AppendStyleRows);
}
