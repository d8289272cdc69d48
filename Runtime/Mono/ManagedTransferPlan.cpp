#include "Runtime/Mono/ManagedTransferPlan.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/InitCleanup.h"

// A field considered for a plan; the parent is the field whose nested class is being walked.
struct ManagedFieldCandidate
{
    ScriptingFieldPtr field;
    ScriptingClassPtr valueClass;
    ScriptingTypePtr type;
    int32_t typeKind;
    uint32_t fieldFlags;
    const char* name;
    ManagedTransferKind key;
    int32_t depth;
    const ManagedFieldCandidate* parent;
};

namespace
{
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;
constexpr uint32_t kTypeSerializable = 0x2000;
constexpr uint32_t kTransferSkipSerializationCallbacks = 0x80;

dynamic_array<ManagedTransferHandlerTable*>* s_HandlerTables = nullptr;
dynamic_array<PlanCacheExtension>* s_PlanCacheExtensions = nullptr;

void RunSteps(ManagedTransferContext& context, const ManagedTransferStep* begin, const ManagedTransferStep* end)
{
    const ManagedTransferStep* at = begin;
    while (at < end)
    {
        context.cursor.current = at;
        context.cursor.next = at + 1;
        context.cursor.end = end;
        at->handler(*at, context);
        at = context.cursor.next;
    }
}
}

void RunManagedTransferSteps(ManagedTransferContext& context, uint32_t count, const ManagedTransferTarget& target)
{
    const ManagedTransferStep* begin = context.cursor.next;
    const ManagedTransferStep* end = begin + count;
    ManagedTransferContext nested = context;
    nested.target = target;
    nested.arraySlot = nullptr;
    RunSteps(nested, begin, end);
    context.cursor.next = end;
}

ScriptingArrayPtr NewManagedTransferArray(ScriptingClassPtr elementClass, int32_t length)
{
    const int32_t elementSize = ScriptingClassIsValueType(elementClass) ? int32_t(ScriptingClassValueSize(elementClass)) : int32_t(sizeof(void*));
    return ScriptingArrayNew(elementClass, elementSize, length);
}

ManagedTransferTarget GetOrCreateNestedObject(ScriptingFieldPtr field, const ManagedTransferTarget& target, bool store)
{
    if (target.data == nullptr)
        return ManagedTransferTarget{1, nullptr, nullptr, -1};
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(target.FieldAddress(ScriptingFieldGetOffset(field)));
    ScriptingClassPtr valueClass = ScriptingClassFromType(ScriptingFieldGetType(field));
    ScriptingObjectPtr object = *slot;
    if (object == nullptr)
    {
        object = ScriptingObjectNew(valueClass);
        ScriptingObjectInvokeDefaultConstructor(object);
        if (store)
            mono_gc_wbarrier_generic_store(slot, reinterpret_cast<MonoObject*>(object));
    }
    return ManagedTransferTarget{1, object, valueClass, -1};
}

ManagedTransferTarget GetNestedObjectTarget(const ManagedFieldDescriptor& descriptor, const ManagedTransferTarget& owner)
{
    const ManagedFieldDescriptor& d = descriptor;
    if (owner.data == nullptr)
        return ManagedTransferTarget{1, d.isValueType ? ScriptingObjectNew(d.valueClass) : nullptr, d.valueClass, -1};
    if (!d.isValueType)
        return GetOrCreateNestedObject(d.field, owner, true);
    const int32_t offset = owner.isObject ? d.offset : d.offset + owner.embeddingOffset - kScriptingObjectHeaderSize;
    return ManagedTransferTarget{0, owner.data, d.valueClass, offset};
}

void ManagedNestedObjectHandler(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    RunManagedTransferSteps(context, step.descriptor.subStepCount, GetNestedObjectTarget(step.descriptor, context.target));
}

NestedArrayCursor::NestedArrayCursor(const ManagedFieldDescriptor& descriptor, const ManagedArraySlot& arraySlot)
    : slot(arraySlot), elementClass(descriptor.elementClass), isValueType(ScriptingClassIsValueType(descriptor.elementClass)),
      stepCount(descriptor.subStepCount)
{
}

ManagedTransferTarget NestedArrayCursor::Position(int32_t elementIndex)
{
    index = elementIndex;
    if (isValueType)
    {
        if (elementSize == 0)
            elementSize = ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(slot.array)));
        return ManagedTransferTarget{0, slot.array, elementClass, kScriptingArrayDataOffset + index * elementSize};
    }
    ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(slot.array, index));
    if (*at == nullptr)
        ScriptingArraySetObject(slot.array, index, ScriptingObjectNewConstructed(elementClass));
    return ManagedTransferTarget{1, *at, elementClass, -1};
}

void RunManagedNestedArrayElements(const ManagedTransferStep& step, ManagedTransferContext& context, const ManagedArraySlot& slot)
{
    const ManagedTransferStep* begin = context.cursor.next;
    NestedArrayCursor cursor(step.descriptor, slot);
    for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
    {
        context.cursor.next = begin;
        RunManagedTransferSteps(context, cursor.stepCount, cursor.Position(i));
    }
    context.cursor.next = begin + cursor.stepCount;
}

namespace
{
// One array or list field: array mode reads the field itself, list mode the list's item array
// and its count field, both found by name.
struct ManagedArrayField
{
    ScriptingFieldPtr arrayField;
    ManagedTransferTarget target;
    ScriptingClassPtr elementClass;
    int32_t mode; // 0 array, 1 list
    ScriptingFieldPtr listField;
    ScriptingFieldPtr sizeField;
    ManagedTransferTarget ownerTarget;

    ManagedArrayField(const ManagedTransferTarget& owner, ScriptingFieldPtr field)
        : arrayField(field), target(owner), elementClass(nullptr), mode(0), listField(nullptr), sizeField(nullptr), ownerTarget(owner)
    {
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        ScriptingClassPtr valueClass = ScriptingClassFromType(type);
        if (ScriptingTypeGetKind(type) == kScriptingTypeSzArray)
        {
            elementClass = ScriptingTypeGetClassOrElementClass(type);
            return;
        }
        mode = 1;
        listField = field;
        arrayField = ScriptingListGetItemsField(valueClass);
        sizeField = ScriptingClassGetFieldFromName(valueClass, "_size");
        elementClass = arrayField != nullptr ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(arrayField)) : nullptr;
        target = GetOrCreateNestedObject(field, owner, false);
    }

    ManagedArraySlot Get() const
    {
        if (target.data == nullptr || arrayField == nullptr)
            return ManagedArraySlot{nullptr, -1};
        ScriptingArrayPtr array = *reinterpret_cast<ScriptingArrayPtr*>(target.FieldAddress(ScriptingFieldGetOffset(arrayField)));
        if (array == nullptr)
            return ManagedArraySlot{nullptr, -1};
        if (mode == 0)
            return ManagedArraySlot{array, int32_t(ScriptingArrayLength(array))};
        const int32_t count = sizeField != nullptr ? *reinterpret_cast<int32_t*>(target.FieldAddress(ScriptingFieldGetOffset(sizeField))) : 0;
        return ManagedArraySlot{array, std::min<int32_t>(count, int32_t(ScriptingArrayLength(array)))};
    }

    void Set(const ManagedArraySlot& slot) const
    {
        if (target.data == nullptr || arrayField == nullptr)
            return;
        mono_gc_wbarrier_generic_store(target.FieldAddress(ScriptingFieldGetOffset(arrayField)), reinterpret_cast<MonoObject*>(slot.array));
        if (mode == 0)
            return;
        if (sizeField != nullptr)
            *reinterpret_cast<int32_t*>(target.FieldAddress(ScriptingFieldGetOffset(sizeField))) = slot.count;
        mono_gc_wbarrier_generic_store(ownerTarget.FieldAddress(ScriptingFieldGetOffset(listField)), reinterpret_cast<MonoObject*>(target.data));
    }
};

bool IsReadingKind(uint8_t kind)
{
    return kind == kManagedTransferLayoutBinaryReader || kind == kManagedTransferTypeTreeBinaryReader || kind == kManagedTransferJsonReader;
}

// The reference visitor writes results back only when it remaps.
bool IsWritingBackVisit(const ManagedTransferContext& context)
{
    return context.kind == kManagedTransferPPtrVisit && context.transfer != nullptr && static_cast<PPtrVisitTransfer*>(context.transfer)->IsRemapPPtrTransfer();
}

// Readers store the slot back when it holds an array; the reference visitor gives a missing array
// a new empty one and stores only when it writes back; the writer hands a missing array on as a
// new empty one; the type-tree builder stores nothing.
void ArrayFieldHandler(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    ManagedArraySlot slot{nullptr, -1};
    ManagedTransferContext withSlot = context;
    withSlot.arraySlot = &slot;
    if (context.target.data == nullptr)
    {
        if (context.kind == kManagedTransferLayoutBinaryWriter || context.kind == kManagedTransferJsonWriter)
            slot = ManagedArraySlot{NewManagedTransferArray(step.descriptor.elementClass, 0), 0};
        step.descriptor.elementHandler(step, withSlot);
        context.cursor.next = withSlot.cursor.next;
        return;
    }
    const ManagedArrayField accessor(context.target, step.descriptor.field);
    slot = accessor.Get();
    if (slot.count == -1 && (context.kind == kManagedTransferLayoutBinaryWriter || context.kind == kManagedTransferJsonWriter ||
                                context.kind == kManagedTransferPPtrVisit))
        slot = ManagedArraySlot{NewManagedTransferArray(step.descriptor.elementClass, 0), 0};
    step.descriptor.elementHandler(step, withSlot);
    context.cursor.next = withSlot.cursor.next;
    if (slot.count != -1 && (IsReadingKind(context.kind) || IsWritingBackVisit(context)))
        accessor.Set(slot);
}

// Readers run the end step, writers the start step, both unless flag 0x80 is set; the reference
// visitor the start step unless 0x80 is set and the end step whenever it writes back; the
// type-tree builder neither.
void CallbackStepHandler(const ManagedTransferStep& step, ManagedTransferContext& context)
{
    if (context.target.data == nullptr)
        return;
    const bool skipped = (context.transferFlags & kTransferSkipSerializationCallbacks) != 0;
    const uint8_t kind = context.kind;
    bool run = false;
    if (IsReadingKind(kind))
        run = step.atEnd != 0 && !skipped;
    else if (kind == kManagedTransferLayoutBinaryWriter || kind == kManagedTransferJsonWriter)
        run = step.atStart != 0 && !skipped;
    else if (kind == kManagedTransferPPtrVisit)
        run = (step.atStart != 0 && !skipped) || (step.atEnd != 0 && IsWritingBackVisit(context));
    if (!run)
        return;
    ScriptingInvocation invocation(context.target.isObject ? static_cast<ScriptingObjectPtr>(context.target.data) : nullptr, step.method);
    if (!context.target.isObject)
        invocation.SetValueTarget(context.target.FieldAddress(kScriptingObjectHeaderSize));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

struct BuiltInRow
{
    const char* nameSpace; // null: the engine's core module
    const char* name;
    uint32_t metaFlags;
    bool fixedBuffer;
    // The managed struct's size, which is its native value's; 0 for the rows of reference types.
    int32_t valueSize;
};

const BuiltInRow kBuiltInRows[] = {
    {"System", "Int32", 0, true, 4}, {"System", "Boolean", kManagedMetaBoolean, true, 1}, {"System", "Single", 0, true, 4},
    {"System", "String", 0, false, 0}, {nullptr, "Vector3", 0, false, 12}, {nullptr, "Vector3Int", 0, false, 12}, {nullptr, "Vector2", 0, false, 8},
    {nullptr, "Vector2Int", 0, false, 8}, {nullptr, "Quaternion", 0, false, 16}, {nullptr, "Color", 0, false, 16}, {nullptr, "Bounds", 0, false, 24},
    {nullptr, "BoundsInt", 0, false, 24}, {"System", "Byte", 0, true, 1}, {"System", "Int16", 0, true, 2}, {"System", "Int64", 0, true, 8},
    {"System", "Char", kManagedMetaCharacter, true, 2}, {nullptr, "Vector4", 0, false, 16}, {nullptr, "Rect", 0, false, 16},
    {nullptr, "RectInt", 0, false, 16}, {nullptr, "Matrix4x4", 0, false, 64}, {nullptr, "Color32", 0, false, 4}, {nullptr, "LayerMask", 0, false, 4},
    {nullptr, "PropertyName", 0, false, 4}, {nullptr, "AnimationCurve", 0, false, 0}, {nullptr, "Gradient", 0, false, 0},
    {nullptr, "RectOffset", 0, false, 0}, {"System", "SByte", 0, true, 1}, {"System", "UInt16", 0, true, 2}, {"System", "UInt32", 0, true, 4},
    {"System", "UInt64", 0, true, 8}, {"System", "Double", 0, true, 8},
};

// AnimationCurve, Gradient and RectOffset: handlers reach their native value through the object's
// first field.
bool IsManagedWrapperRow(int32_t index)
{
    return index >= 23 && index <= 25;
}

// Handlers move a row's native value in place of the field (or through the wrapper's first
// field): a stand-in class of another shape would have them write past it.
bool ManagedRowClassFits(const BuiltInRow& row, int32_t index, ScriptingClassPtr klass)
{
    if (IsManagedWrapperRow(index))
    {
        ScriptingFieldPtr pointer = ScriptingClassGetFieldFromName(klass, "m_Ptr");
        return pointer != nullptr && ScriptingFieldGetOffset(pointer) == kScriptingObjectHeaderSize;
    }
    if (row.valueSize == 0)
        return true;
    return ScriptingClassIsValueType(klass) && int32_t(ScriptingClassValueSize(klass)) == row.valueSize;
}
}

// The rows in their fixed order (classes the build lacks are left out), then the fixed entries.
void FillManagedTransferHandlerTable(ManagedTransferHandlerTable& table, const ManagedKindHandlers& handlers)
{
    static_assert(sizeof(kBuiltInRows) / sizeof(kBuiltInRows[0]) == size_t(kManagedBuiltInRowCount), "one entry per built-in row");
    table.rows.clear();
    for (int32_t i = 0; i < kManagedBuiltInRowCount; ++i)
    {
        const BuiltInRow& row = kBuiltInRows[i];
        ScriptingClassPtr klass = row.nameSpace != nullptr ? ScriptingClassFromName(ScriptingGetCorlib(), row.nameSpace, row.name)
                                                           : FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", row.name);
        if (klass == nullptr || !ManagedRowClassFits(row, i, klass))
            continue;
        const ManagedKindHandlers::Row& h = handlers.rows[i];
        table.rows.push_back(ManagedTypeHandlers{klass, h.value, h.array, row.fixedBuffer ? h.fixedBuffer : nullptr, row.metaFlags, 0});
    }
    table.callbackStepHandler = &CallbackStepHandler;
    table.arrayFieldHandler = &ArrayFieldHandler;
    table.nestedObject = ManagedTypeHandlers{nullptr, handlers.nestedObject != nullptr ? handlers.nestedObject : &ManagedNestedObjectHandler,
        handlers.nestedArray, nullptr, 0, 0};
    table.objectReference = ManagedTypeHandlers{GetCoreScriptingClasses().kestuObject, handlers.referenceValue, handlers.referenceArray, nullptr, 0, 1};
}

ManagedTransferHandlerTable::ManagedTransferHandlerTable()
    : rows(MemLabelIdentifier::Serialization)
    , callbackStepHandler(nullptr)
    , arrayFieldHandler(nullptr)
    , nestedObject{}
    , objectReference{}
{
}

ManagedTransferPlan::ManagedTransferPlan()
    : steps(MemLabelIdentifier::DynamicArray)
    , depthWarningLogged(0)
{
}

uint8_t* ManagedTransferTarget::FieldAddress(int32_t offset) const
{
    uint8_t* base = static_cast<uint8_t*>(data);
    return isObject ? base + offset : base + embeddingOffset + offset - kScriptingObjectHeaderSize;
}


void RegisterManagedTransferHandlerTable(uint8_t kind, ManagedTransferHandlerTable* table)
{
    if (s_HandlerTables == nullptr)
        s_HandlerTables = KESTU_NEW(dynamic_array<ManagedTransferHandlerTable*>, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    if (s_HandlerTables->size() < size_t(kind) + 1)
        s_HandlerTables->resize_initialized(size_t(kind) + 1, nullptr);
    if (ManagedTransferHandlerTable* old = (*s_HandlerTables)[kind])
        KESTU_DELETE(old, MemLabelIdentifier::Serialization);
    (*s_HandlerTables)[kind] = table;
}

ManagedTransferHandlerTable* GetManagedTransferHandlerTable(ManagedTransferKind key)
{
    if (s_HandlerTables == nullptr || key.kind >= s_HandlerTables->size())
        return nullptr;
    return (*s_HandlerTables)[key.kind];
}

void InitializeManagedTransferHandlerTables()
{
    typedef void (*Builder)(ManagedTransferHandlerTable&);
    const struct
    {
        uint8_t kind;
        Builder build;
    } kinds[] = {
        {kManagedTransferLayoutBinaryReader, &BuildLayoutBinaryReaderHandlerTable},
        {kManagedTransferLayoutBinaryWriter, &BuildLayoutBinaryWriterHandlerTable},
        {kManagedTransferTypeTreeBuilder, &BuildTypeTreeBuilderHandlerTable},
        {kManagedTransferPPtrVisit, &BuildPPtrVisitTransferHandlerTable},
        {kManagedTransferTypeTreeBinaryReader, &BuildTypeTreeBinaryReaderHandlerTable},
    };
    for (const auto& entry : kinds)
    {
        ManagedTransferHandlerTable* table = KESTU_NEW(ManagedTransferHandlerTable, MemLabelIdentifier::Serialization);
        entry.build(*table);
        RegisterManagedTransferHandlerTable(entry.kind, table);
    }
}

void CleanupManagedTransferHandlerTables()
{
    if (s_HandlerTables == nullptr)
        return;
    for (ManagedTransferHandlerTable* table : *s_HandlerTables)
    {
        if (table != nullptr)
            KESTU_DELETE(table, MemLabelIdentifier::Serialization);
    }
    KESTU_DELETE(s_HandlerTables, MemLabelIdentifier::Serialization);
    s_HandlerTables = nullptr;
}

namespace
{
void CleanupManagedTransferRegistries(void*)
{
    CleanupManagedTransferHandlerTables();
    KESTU_DELETE(s_PlanCacheExtensions, MemLabelIdentifier::Serialization);
    s_PlanCacheExtensions = nullptr;
}

InitCleanupCallback s_ManagedTransferRegistriesNode(nullptr, &CleanupManagedTransferRegistries, 0);
}

void RegisterPlanCacheExtension(PlanCacheExtension extension)
{
    if (s_PlanCacheExtensions == nullptr)
        s_PlanCacheExtensions = KESTU_NEW(dynamic_array<PlanCacheExtension>, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    if (std::find(s_PlanCacheExtensions->begin(), s_PlanCacheExtensions->end(), extension) == s_PlanCacheExtensions->end())
        s_PlanCacheExtensions->push_back(extension);
}

void UnregisterPlanCacheExtension(PlanCacheExtension extension)
{
    if (s_PlanCacheExtensions == nullptr)
        return;
    auto found = std::find(s_PlanCacheExtensions->begin(), s_PlanCacheExtensions->end(), extension);
    if (found != s_PlanCacheExtensions->end())
        s_PlanCacheExtensions->erase(found);
}

namespace
{
basic_string GetManagedFieldDisplayName(ScriptingFieldPtr field)
{
    ScriptingClassPtr declaring = ScriptingFieldGetParent(field);
    const char* nameSpace = ScriptingClassGetNamespace(declaring);
    if (nameSpace[0] != '\0')
        return FormatString("%s::%s.%s", nameSpace, ScriptingClassGetName(declaring), ScriptingFieldGetName(field));
    return FormatString("%s.%s", ScriptingClassGetName(declaring), ScriptingFieldGetName(field));
}

void LogDepthWarning(const ManagedFieldCandidate& candidate)
{
    basic_string hierarchy(MemLabelIdentifier::TempAlloc);
    int32_t number = kManagedSerializationDepthLimit + 1;
    for (const ManagedFieldCandidate* at = &candidate; at != nullptr; at = at->parent, --number)
        hierarchy += FormatString("%i: %s\n", number, GetManagedFieldDisplayName(at->field).c_str());
    int32_t instanceID = 0;
    if (Thread::CurrentThreadIsMainThread())
    {
        if (ScriptingManager* manager = GetScriptingManagerIfExists())
        {
            if (MonoScript* script = FindMonoScriptForClass(manager->GetScripts(), ScriptingFieldGetParent(candidate.field)))
                instanceID = script->GetInstanceID();
        }
    }
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, instanceID,
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized classes.\n\nSerialization "
        "hierarchy:\n%s",
        kManagedSerializationDepthLimit, GetManagedFieldDisplayName(candidate.field).c_str(), hierarchy.c_str());
}

bool PlanClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && ScriptingClassIsSubclassOf(klass, base);
}

bool IsManagedFieldSerialized(const ManagedFieldCandidate& candidate, uint8_t& depthWarningLogged)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if ((candidate.fieldFlags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (candidate.valueClass != nullptr && ScriptingClassIsCorlibDictionary(candidate.valueClass))
        return false;
    ScriptingClassPtr declaring = ScriptingFieldGetParent(candidate.field);
    if (candidate.typeKind == kScriptingTypeClass)
    {
        ScriptingClassPtr delegate = ScriptingClassFromName(ScriptingGetCorlib(), "System", "MulticastDelegate");
        if (PlanClassDerivesFrom(ScriptingTypeGetClassOrElementClass(candidate.type), delegate))
            return false;
        if (candidate.valueClass == declaring && !PlanClassDerivesFrom(declaring, core.kestuObject))
            return false;
    }
    if (candidate.depth >= kManagedSerializationDepthLimit + 1 &&
        (candidate.typeKind == kScriptingTypeClass || candidate.typeKind == kScriptingTypeSzArray ||
            (candidate.valueClass != nullptr && ScriptingClassIsCorlibList(candidate.valueClass))))
    {
        if (!depthWarningLogged)
        {
            LogDepthWarning(candidate);
            depthWarningLogged = 1;
        }
        return false;
    }
    if (std::strchr(candidate.name, '.') != nullptr)
        return false;
    if ((candidate.fieldFlags & 7) == 6)
        return true;
    if (core.serializePrivateVariables != nullptr && ScriptingClassHasAttribute(declaring, core.serializePrivateVariables))
        return true;
    return core.serializeField != nullptr && ScriptingFieldHasAttribute(declaring, candidate.field, core.serializeField);
}

bool IsSerializableUserClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kTypeSerializable) == 0 || ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    if (image == ScriptingGetCorlib())
        return false;
    ScriptingManager* manager = GetScriptingManagerIfExists();
    if (manager == nullptr)
        return false;
    for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        if (manager->GetAssemblyImage(i) == image)
            return true;
    }
    return false;
}

const ManagedTypeHandlers* FindManagedTypeHandlers(const ManagedTransferHandlerTable& table, ScriptingClassPtr klass, ScriptingFieldPtr field)
{
    if (klass == nullptr)
        return nullptr;
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingTypePtr base = ScriptingClassGetEnumBaseType(klass);
        const int32_t kind = ScriptingTypeGetKind(base);
        if (kind == kScriptingTypeI8 || kind == kScriptingTypeU8)
        {
            char* typeName = ScriptingTypeGetName(base);
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, "Unsupported enum type '%s' used for field '%s' in class '%s'", typeName,
                ScriptingFieldGetName(field), ScriptingClassGetName(ScriptingFieldGetParent(field)));
            ScriptingFree(typeName);
            return nullptr;
        }
        klass = ScriptingClassFromType(base);
    }
    for (const ManagedTypeHandlers& row : table.rows)
    {
        if (row.klass == klass)
            return &row;
    }
    if (ScriptingTypeGetKind(ScriptingClassGetType(klass)) == kScriptingTypeClass && PlanClassDerivesFrom(klass, GetCoreScriptingClasses().kestuObject))
        return &table.objectReference;
    return nullptr;
}

ManagedFieldDescriptor DescribeField(const ManagedFieldCandidate& candidate)
{
    ManagedFieldDescriptor d{};
    d.field = candidate.field;
    d.name = candidate.name;
    d.valueClass = candidate.valueClass;
    d.typeName = candidate.valueClass != nullptr ? ScriptingClassGetName(candidate.valueClass) : "";
    d.typeKind = candidate.typeKind;
    d.offset = ScriptingFieldGetOffset(candidate.field);
    d.elementClass = candidate.valueClass;
    d.isValueType = candidate.valueClass != nullptr && ScriptingClassIsValueType(candidate.valueClass);
    return d;
}

void AddSerializationCallbackStep(const char* methodName, ScriptingClassPtr klass, ManagedTransferPlan& plan, const ManagedTransferHandlerTable& table,
    uint8_t atStart, uint8_t atEnd)
{
    ScriptingClassPtr receiver = GetCoreScriptingClasses().iSerializationCallbackReceiver;
    if (receiver == nullptr || !ScriptingClassIsSubclassOf(klass, receiver))
        return;
    ScriptingObjectPtr throwaway = ScriptingObjectNew(klass);
    ScriptingMethodPtr method = throwaway != nullptr ? ScriptingObjectGetVirtualMethod(throwaway, ScriptingClassGetMethod(receiver, methodName, 0)) : nullptr;
    if (method == nullptr)
        return;
    ManagedTransferStep step{};
    step.handler = table.callbackStepHandler;
    step.method = method;
    step.atStart = atStart;
    step.atEnd = atEnd;
    plan.steps.push_back(step);
}

// Appends a sub-plan after its head step; references-only builds drop empty ones.
bool AppendWithSubPlan(ManagedTransferPlan& plan, ManagedTransferStep head, ManagedTransferPlan& sub, bool referencesOnly)
{
    plan.depthWarningLogged |= sub.depthWarningLogged;
    if (referencesOnly && sub.steps.empty())
        return false;
    head.descriptor.subStepCount = uint32_t(sub.steps.size());
    plan.steps.push_back(head);
    plan.steps.insert(plan.steps.end(), sub.steps.begin(), sub.steps.end());
    return true;
}

void AddManagedFieldSteps(const ManagedFieldCandidate& candidate, ManagedTransferHandlerTable& table, ManagedTransferPlan& plan)
{
    const bool referencesOnly = candidate.key.referencesOnly != 0;
    const bool isList = candidate.valueClass != nullptr && ScriptingClassIsCorlibList(candidate.valueClass);
    if (candidate.typeKind == kScriptingTypeSzArray || isList)
    {
        ScriptingClassPtr elementClass = nullptr;
        if (candidate.typeKind == kScriptingTypeSzArray)
            elementClass = ScriptingTypeGetClassOrElementClass(candidate.type);
        else if (ScriptingFieldPtr items = ScriptingListGetItemsField(candidate.valueClass))
            elementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items));
        if (elementClass == nullptr)
            return;
        ManagedFieldCandidate element = candidate;
        element.depth = candidate.depth + 1;
        ManagedTransferStep step{};
        step.handler = table.arrayFieldHandler;
        step.descriptor = DescribeField(candidate);
        step.descriptor.elementClass = elementClass;
        step.descriptor.elementTypeKind = ScriptingTypeGetKind(ScriptingClassGetType(elementClass));
        if (const ManagedTypeHandlers* row = FindManagedTypeHandlers(table, elementClass, candidate.field))
        {
            if (row->arrayHandler == nullptr || (referencesOnly && !row->mayHoldObjectReferences))
                return;
            step.descriptor.metaFlags |= row->metaFlags;
            step.descriptor.elementHandler = row->arrayHandler;
            plan.steps.push_back(step);
            return;
        }
        const int32_t elementKind = step.descriptor.elementTypeKind;
        if ((elementKind == kScriptingTypeValueType || elementKind == kScriptingTypeClass) && !ScriptingClassIsEnum(elementClass) &&
            IsSerializableUserClass(elementClass))
        {
            ManagedTransferPlan sub;
            sub.depthWarningLogged = plan.depthWarningLogged;
            BuildManagedTransferPlan(elementClass, candidate.depth + 1, candidate.key, table, sub, false, &element);
            step.descriptor.elementHandler = table.nestedObject.arrayHandler;
            step.descriptor.elementTypeName = ScriptingClassGetName(elementClass);
            AppendWithSubPlan(plan, step, sub, referencesOnly);
        }
        return;
    }
    ScriptingClassPtr fixedBuffer = FindScriptingClass("mscorlib.dll", "System.Runtime.CompilerServices", "FixedBufferAttribute");
    if (candidate.typeKind == kScriptingTypeValueType && candidate.parent != nullptr && fixedBuffer != nullptr &&
        ScriptingFieldHasAttribute(ScriptingFieldGetParent(candidate.field), candidate.field, fixedBuffer))
    {
        ScriptingFieldPtr elementField = ScriptingClassGetFieldFromName(candidate.valueClass, "FixedElementField");
        ScriptingClassPtr elementClass = elementField != nullptr ? ScriptingClassFromType(ScriptingFieldGetType(elementField)) : nullptr;
        for (const ManagedTypeHandlers& row : table.rows)
        {
            if (row.klass != elementClass || row.fixedBufferHandler == nullptr)
                continue;
            ManagedTransferStep step{};
            step.handler = row.fixedBufferHandler;
            step.descriptor = DescribeField(candidate);
            step.descriptor.metaFlags = row.metaFlags | kManagedMetaFixedBuffer;
            plan.steps.push_back(step);
            break;
        }
        return;
    }
    if (const ManagedTypeHandlers* row = FindManagedTypeHandlers(table, candidate.valueClass, candidate.field))
    {
        if (row->valueHandler == nullptr || (referencesOnly && !row->mayHoldObjectReferences))
            return;
        ManagedTransferStep step{};
        step.handler = row->valueHandler;
        step.descriptor = DescribeField(candidate);
        step.descriptor.metaFlags |= row->metaFlags;
        plan.steps.push_back(step);
        return;
    }
    if (candidate.valueClass != nullptr && ScriptingClassIsEnum(candidate.valueClass))
        return;
    const bool nestedKind = candidate.typeKind == kScriptingTypeValueType || candidate.typeKind == kScriptingTypeClass;
    if (nestedKind && IsSerializableUserClass(candidate.valueClass))
    {
        ManagedTransferPlan sub;
        sub.depthWarningLogged = plan.depthWarningLogged;
        BuildManagedTransferPlan(candidate.valueClass, candidate.depth + 1, candidate.key, table, sub, false, &candidate);
        ManagedTransferStep step{};
        step.handler = table.nestedObject.valueHandler;
        step.descriptor = DescribeField(candidate);
        AppendWithSubPlan(plan, step, sub, referencesOnly);
    }
}
}

namespace
{
struct FieldRenameVisit
{
    const char* typeName;
    const char* fieldName;
};

// The base chain alone, which the class's creation set: a subclass test would initialise every
// class of every assembly.
bool ParentChainHolds(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    for (ScriptingClassPtr at = klass; at != nullptr && base != nullptr; at = ScriptingClassGetParent(at))
    {
        if (at == base)
            return true;
    }
    return false;
}

void RegisterVisitedFieldRename(const char* text, size_t length, void* context)
{
    const FieldRenameVisit& visit = *static_cast<const FieldRenameVisit*>(context);
    const basic_string oldName(text, length, MemLabelIdentifier::TempAlloc);
    if (!oldName.empty())
        RegisterFieldRename(visit.typeName, oldName.c_str(), visit.fieldName);
}
}

void RegisterScriptFieldRenames()
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    ScriptingClassPtr attribute = GetCoreScriptingClasses().formerlySerializedAsAttribute;
    if (manager == nullptr || attribute == nullptr)
        return;
    // The classes whose own fields carry the attribute, from the metadata: only their fields are
    // read, the other classes' not. Kept as (image, definition token), sorted.
    struct RenamingClass
    {
        ScriptingImagePtr image;
        uint32_t token;
        bool operator<(const RenamingClass& other) const { return image != other.image ? image < other.image : token < other.token; }
    };
    dynamic_array<RenamingClass, 0> renaming(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint32_t, 0> tokens(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        tokens.clear();
        ScriptingImageGetClassesWithFieldAttribute(manager->GetAssemblyImage(i), ScriptingClassGetNamespace(attribute), ScriptingClassGetName(attribute), tokens);
        for (uint32_t token : tokens)
            renaming.push_back(RenamingClass{manager->GetAssemblyImage(i), token});
    }
    if (renaming.empty())
        return;
    std::sort(renaming.begin(), renaming.end());
    const auto declaresRenames = [&renaming](ScriptingClassPtr owner) {
        return std::binary_search(renaming.begin(), renaming.end(), RenamingClass{ScriptingClassGetImage(owner), ScriptingClassGetTypeToken(owner)});
    };
    dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
    dynamic_array<ScriptingFieldPtr, 0> fields(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        classes.clear();
        ScriptingImageGetClasses(manager->GetAssemblyImage(i), classes);
        for (ScriptingClassPtr klass : classes)
        {
            // Only classes that can be read as script fields or scripts carry stored names.
            if ((ScriptingClassGetFlags(klass) & kTypeSerializable) == 0 && !ParentChainHolds(klass, GetCoreScriptingClasses().kestuObject))
                continue;
            FieldRenameVisit visit{ScriptingClassGetName(klass), nullptr};
            for (ScriptingClassPtr owner = klass; owner != nullptr && ScriptingClassGetImage(owner) != ScriptingGetCorlib();
                 owner = ScriptingClassGetParent(owner))
            {
                if (!declaresRenames(owner))
                    continue;
                fields.clear();
                ScriptingClassGetFields(owner, fields);
                for (ScriptingFieldPtr field : fields)
                {
                    visit.fieldName = ScriptingFieldGetName(field);
                    ScriptingFieldVisitAttributeStrings(field, attribute, &RegisterVisitedFieldRename, &visit);
                }
            }
        }
    }
}

void BuildManagedTransferPlan(ScriptingClassPtr klass, int32_t depth, ManagedTransferKind key, ManagedTransferHandlerTable& table, ManagedTransferPlan& plan,
    bool baseClassPass, const ManagedFieldCandidate* parent)
{
    if (!baseClassPass)
        AddSerializationCallbackStep("OnBeforeSerialize", klass, plan, table, 1, 0);
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingClassPtr base = ScriptingClassGetParent(klass);
    if (base != nullptr && base != core.monoBehaviour && base != core.scriptableObject && base != core.kestuObject && !ScriptingClassIsCorlibDictionary(base))
        BuildManagedTransferPlan(base, depth, key, table, plan, true, nullptr);
    dynamic_array<ScriptingFieldPtr, 0> fields(MemLabelIdentifier::TempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        const ManagedFieldCandidate candidate{field, ScriptingClassFromType(type), type, ScriptingTypeGetKind(type), ScriptingFieldGetFlags(field),
            ScriptingFieldGetName(field), key, depth, parent};
        if (IsManagedFieldSerialized(candidate, plan.depthWarningLogged))
            AddManagedFieldSteps(candidate, table, plan);
    }
    if (!baseClassPass)
        AddSerializationCallbackStep("OnAfterDeserialize", klass, plan, table, 0, 1);
}

bool AddScriptTransferPlan(ScriptingClassPtr klass, ManagedTransferKind key, ScriptTransferPlans& plans, uint8_t& depthWarningLogged)
{
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(key);
    if (table == nullptr)
        return false;
    if (plans.count >= kScriptTransferPlanSlots)
    {
        ErrorStringMsg("The serialization plans of class '%s' are full (%d kinds); the plan of kind %d is not cached.", ScriptingClassGetName(klass),
            kScriptTransferPlanSlots, int(key.kind));
        return false;
    }
    ScriptTransferPlans::Slot& slot = plans.slots[plans.count];
    slot.plan.depthWarningLogged = depthWarningLogged;
    BuildManagedTransferPlan(klass, 0, key, *table, slot.plan, false, nullptr);
    depthWarningLogged = slot.plan.depthWarningLogged;
    slot.key = key;
    ++plans.count;
    return true;
}

namespace
{
ScriptTransferPlans* CreateScriptTransferPlans(ScriptingClassPtr klass)
{
    ScriptTransferPlans* plans = KESTU_NEW(ScriptTransferPlans, MemLabelIdentifier::Mono);
    plans->count = 0;
    uint8_t depthWarning = 0;
    const ManagedTransferKind builtIn[] = {{kManagedTransferLayoutBinaryReader, 0}, {kManagedTransferLayoutBinaryWriter, 0},
        {kManagedTransferTypeTreeBuilder, 0}, {kManagedTransferPPtrVisit, 1}, {kManagedTransferTypeTreeBinaryReader, 0}};
    for (const ManagedTransferKind& key : builtIn)
        AddScriptTransferPlan(klass, key, *plans, depthWarning);
    if (s_PlanCacheExtensions != nullptr)
    {
        for (PlanCacheExtension extension : *s_PlanCacheExtensions)
            extension(klass, *plans, depthWarning);
    }
    return plans;
}
}

const ManagedTransferPlan* GetScriptTransferPlan(MonoScriptCache* cache, ManagedTransferKind key)
{
    if (cache == nullptr || cache->klass == nullptr)
        return nullptr;
    ScriptTransferPlans* plans = cache->transferPlans.load(std::memory_order_acquire);
    if (plans == nullptr)
    {
        ScriptTransferPlans* built = CreateScriptTransferPlans(cache->klass);
        ScriptTransferPlans* expected = nullptr;
        if (cache->transferPlans.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            plans = built;
        else
        {
            DestroyScriptTransferPlans(built);
            plans = expected;
        }
    }
    for (int32_t i = 0; i < plans->count; ++i)
    {
        if (plans->slots[i].key == key)
            return &plans->slots[i].plan;
    }
    return nullptr;
}

void RunManagedTransferPlan(const ManagedTransferPlan& plan, uint8_t kind, void* transfer, uint32_t transferFlags, const ManagedTransferTarget& target)
{
    ManagedTransferContext context{target, {nullptr, nullptr, nullptr}, transfer, kind, transferFlags, nullptr};
    RunSteps(context, plan.steps.begin(), plan.steps.end());
}

void TransferManagedObject(ManagedTransferKind key, void* transfer, uint32_t transferFlags, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    const ManagedTransferTarget target{1, object, klass, -1};
    if (const ManagedTransferPlan* plan = GetScriptTransferPlan(cache, key))
    {
        RunManagedTransferPlan(*plan, key.kind, transfer, transferFlags, target);
        return;
    }
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(key);
    if (table == nullptr || klass == nullptr)
        return;
    ManagedTransferPlan temporary;
    BuildManagedTransferPlan(klass, 0, key, *table, temporary, false, nullptr);
    RunManagedTransferPlan(temporary, key.kind, transfer, transferFlags, target);
}

void DestroyScriptTransferPlans(ScriptTransferPlans* plans)
{
    if (plans != nullptr)
        KESTU_DELETE(plans, MemLabelIdentifier::Mono);
}
