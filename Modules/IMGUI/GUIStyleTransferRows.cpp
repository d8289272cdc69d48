// GUIStyle fields of scripts (a skin's styles) in serialized files: each transfer kind of the
// files gets a row for the managed style class that moves the style's native record with the
// record's own transfer, as the rectangle offsets are moved. A read replaces the record and lets
// the style drop what it derived from the old one. Arrays of styles are not in the files' rows.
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

// The style's texture and font references, visited (and remapped) in place.
void VisitStyle(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    if (GUIStyle* style = ManagedWrapperNative<GUIStyle>(ManagedFieldReference<ScriptingObjectPtr>(step, context)))
        ManagedKind<PPtrVisitTransfer>::Of(context).Transfer(*style, step.descriptor.name);
}

void AppendStyleRow(uint8_t kind, ManagedTransferHandler value)
{
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(ManagedTransferKind{kind, 0});
    ScriptingClassPtr klass = GetIMGUIScriptingClasses().guiStyle;
    ScriptingFieldPtr pointer = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Ptr") : nullptr;
    if (table == nullptr || pointer == nullptr || ScriptingFieldGetOffset(pointer) != kScriptingObjectHeaderSize)
        return;
    table->rows.push_back(ManagedTypeHandlers{klass, value, nullptr, nullptr, 0, 1});
}

// The scripting manager has just made the kinds' tables.
void AppendStyleRows()
{
    AppendStyleRow(kManagedTransferLayoutBinaryWriter, &WriteStyle<LayoutBinaryWriter>);
    AppendStyleRow(kManagedTransferTypeTreeBuilder, &WriteStyle<TypeTreeBuilder>);
    AppendStyleRow(kManagedTransferLayoutBinaryReader, &ReadStyle<LayoutBinaryReader>);
    AppendStyleRow(kManagedTransferTypeTreeBinaryReader, &ReadStyle<TypeTreeBinaryReader>);
    AppendStyleRow(kManagedTransferPPtrVisit, &VisitStyle);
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
