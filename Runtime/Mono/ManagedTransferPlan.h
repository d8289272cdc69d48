// Per-class plans that move the serialized fields of script objects through each transfer kind.
// Which fields are serialized is decided once per class and kind; a plan is a flat list of steps,
// each carrying the handler of its kind's table for one field, nested classes inline as runs of
// sub-steps. Transferring an object runs the steps in order.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct MonoScriptCache;
class LayoutBinaryReader;
class LayoutBinaryWriter;
class TypeTreeBinaryReader;
class TypeTreeBuilder;
class PPtrVisitTransfer;
struct ManagedTransferStep;
struct ManagedTransferContext;

// Kind numbers of the transfers.
enum ManagedTransferKindNumber : uint8_t
{
    kManagedTransferLayoutBinaryReader = 1,
    kManagedTransferLayoutBinaryWriter = 3,
    kManagedTransferTypeTreeBinaryReader = 5,
    kManagedTransferTypeTreeBuilder = 6,
    kManagedTransferPPtrVisit = 7,
    kManagedTransferJsonWriter = 8,
    kManagedTransferJsonReader = 9,
};

// Meta flags steps carry.
constexpr uint32_t kManagedMetaBoolean = 0x100;
constexpr uint32_t kManagedMetaCharacter = 0x2000000;
constexpr uint32_t kManagedMetaFixedBuffer = 0x8000000;
// Fields deeper than this are cut (classes, arrays and lists).
constexpr int32_t kManagedSerializationDepthLimit = 7;
constexpr int32_t kScriptTransferPlanSlots = 9;

// The kind number and the references-only byte, compared as a pair.
struct ManagedTransferKind
{
    uint8_t kind;
    uint8_t referencesOnly;

    bool operator==(const ManagedTransferKind& other) const { return kind == other.kind && referencesOnly == other.referencesOnly; }
};

typedef void (*ManagedTransferHandler)(const ManagedTransferStep& step, ManagedTransferContext& context);

// One row: the handlers of a built-in managed type for one kind.
struct ManagedTypeHandlers
{
    ScriptingClassPtr klass;
    ManagedTransferHandler valueHandler;
    ManagedTransferHandler arrayHandler;
    ManagedTransferHandler fixedBufferHandler;
    uint32_t metaFlags;
    uint8_t mayHoldObjectReferences;
};

struct ManagedTransferHandlerTable
{
    dynamic_array<ManagedTypeHandlers> rows;
    ManagedTransferHandler callbackStepHandler;
    ManagedTransferHandler arrayFieldHandler;
    // Value handler: nested object; array handler: elements of arrays or lists of such.
    ManagedTypeHandlers nestedObject;
    ManagedTypeHandlers objectReference;

    ManagedTransferHandlerTable();
};

struct ManagedFieldDescriptor
{
    ScriptingFieldPtr field;
    const char* name;
    const char* typeName;
    ScriptingClassPtr valueClass;
    int32_t typeKind;
    int32_t offset;
    uint32_t metaFlags;
    ScriptingClassPtr elementClass;
    int32_t elementTypeKind;
    const char* elementTypeName;
    ManagedTransferHandler elementHandler;
    uint32_t subStepCount;
    uint8_t isValueType;
};

struct ManagedTransferStep
{
    ManagedTransferHandler handler;
    ManagedFieldDescriptor descriptor;
    ScriptingMethodPtr method;
    uint8_t atStart;
    uint8_t atEnd;
};

struct ManagedTransferPlan
{
    dynamic_array<ManagedTransferStep> steps;
    uint8_t depthWarningLogged;

    ManagedTransferPlan();
};

// Where handlers read and write.
struct ManagedTransferTarget
{
    uint8_t isObject;
    void* data;
    ScriptingClassPtr klass;
    int32_t embeddingOffset;

    // The address of a field at offset (header included) in this target.
    uint8_t* FieldAddress(int32_t offset) const;
};

struct ManagedArraySlot
{
    ScriptingArrayPtr array;
    int32_t count; // -1: the field holds no array
};

struct ManagedTransferCursor
{
    const ManagedTransferStep* current;
    const ManagedTransferStep* next;
    const ManagedTransferStep* end;
};

struct ManagedTransferContext
{
    ManagedTransferTarget target;
    ManagedTransferCursor cursor;
    void* transfer;
    uint8_t kind;
    uint32_t transferFlags;
    ManagedArraySlot* arraySlot;
};

// The plans of one script class: built whole on first use, then read-only.
struct ScriptTransferPlans
{
    struct Slot
    {
        ManagedTransferKind key;
        ManagedTransferPlan plan;
    };
    int32_t count;
    Slot slots[kScriptTransferPlanSlots];
};

// Adds plans of an extension's kinds to a record being created.
typedef void (*PlanCacheExtension)(ScriptingClassPtr klass, ScriptTransferPlans& plans, uint8_t& depthWarningLogged);

// Builds and registers the tables of kinds 1, 3, 6, 7, 5; the scripting manager's start calls it.
void InitializeManagedTransferHandlerTables();
// The former names that the FormerlySerializedAs attributes of the loaded assemblies' fields
// give, in the engine's rename registry: under the declaring class and under every class derived
// from it, since readers look members up under the name of the class they read. Start-up only,
// before any reader runs.
void RegisterScriptFieldRenames();
// Frees every registered table.
void CleanupManagedTransferHandlerTables();
// Takes ownership of the table; a table already at the kind is freed.
void RegisterManagedTransferHandlerTable(uint8_t kind, ManagedTransferHandlerTable* table);
// Null for kinds never registered.
ManagedTransferHandlerTable* GetManagedTransferHandlerTable(ManagedTransferKind key);

void BuildLayoutBinaryReaderHandlerTable(ManagedTransferHandlerTable& table);
void BuildLayoutBinaryWriterHandlerTable(ManagedTransferHandlerTable& table);
void BuildTypeTreeBuilderHandlerTable(ManagedTransferHandlerTable& table);
void BuildPPtrVisitTransferHandlerTable(ManagedTransferHandlerTable& table);
void BuildTypeTreeBinaryReaderHandlerTable(ManagedTransferHandlerTable& table);

void RegisterPlanCacheExtension(PlanCacheExtension extension);
void UnregisterPlanCacheExtension(PlanCacheExtension extension);
// Adds the plan of the key to the record; false, with an error, when the record is full.
bool AddScriptTransferPlan(ScriptingClassPtr klass, ManagedTransferKind key, ScriptTransferPlans& plans, uint8_t& depthWarningLogged);

// Appends the steps of the class (its base classes' fields first).
void BuildManagedTransferPlan(ScriptingClassPtr klass, int32_t depth, ManagedTransferKind key, ManagedTransferHandlerTable& table,
    ManagedTransferPlan& plan, bool baseClassPass, const struct ManagedFieldCandidate* parent);
// The cached plan of the key; builds the record on first use (any thread that may call into the
// runtime). Null without script cache or when the record lacks the key.
const ManagedTransferPlan* GetScriptTransferPlan(MonoScriptCache* cache, ManagedTransferKind key);
void RunManagedTransferPlan(const ManagedTransferPlan& plan, uint8_t kind, void* transfer, uint32_t transferFlags, const ManagedTransferTarget& target);
// Moves the managed object's fields with the plan of the kind (a temporary plan without cached one).
void TransferManagedObject(ManagedTransferKind key, void* transfer, uint32_t transferFlags, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);

// The key of a transfer object's kind; kind 0 for transfers that move no script fields.
template<class TransferFunction>
constexpr ManagedTransferKind ManagedTransferKindOf()
{
    if constexpr (std::is_same_v<TransferFunction, LayoutBinaryReader>)
        return ManagedTransferKind{kManagedTransferLayoutBinaryReader, 0};
    else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
        return ManagedTransferKind{kManagedTransferLayoutBinaryWriter, 0};
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
        return ManagedTransferKind{kManagedTransferTypeTreeBinaryReader, 0};
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        return ManagedTransferKind{kManagedTransferTypeTreeBuilder, 0};
    else if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
        return ManagedTransferKind{kManagedTransferPPtrVisit, 1};
    else
        return ManagedTransferKind{0, 0};
}

// The script fields of a managed object through the transfer object's kind (a script host's
// fields part); nothing for a null object or a kind without script fields.
template<class TransferFunction>
void TransferManagedObjectFields(TransferFunction& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    constexpr ManagedTransferKind key = ManagedTransferKindOf<TransferFunction>();
    if constexpr (key.kind != 0)
    {
        if (object != nullptr)
            TransferManagedObject(key, &transfer, transfer.GetFlags(), object, klass, cache);
    }
}

// Frees every plan of the record, then the record; nothing for null.
void DestroyScriptTransferPlans(ScriptTransferPlans* plans);

// ---------------------------------------------------------------------------------------------
// Shared by the handlers of the kinds.

// Number of built-in rows (row 1 Int32 ... row 31 Double).
constexpr int32_t kManagedBuiltInRowCount = 31;

// The handlers a kind installs: per built-in row (in row order) and for the fixed entries. A
// fixed-buffer handler is only installed for the rows whose type can be a buffer element.
struct ManagedKindHandlers
{
    struct Row
    {
        ManagedTransferHandler value;
        ManagedTransferHandler array;
        ManagedTransferHandler fixedBuffer;
    };
    Row rows[kManagedBuiltInRowCount];
    ManagedTransferHandler nestedArray;
    ManagedTransferHandler nestedObject; // null: the shared nested-object handler
    ManagedTransferHandler referenceValue;
    ManagedTransferHandler referenceArray;
};

// Empties the table, then installs the rows whose classes this build has and the fixed entries.
void FillManagedTransferHandlerTable(ManagedTransferHandlerTable& table, const ManagedKindHandlers& handlers);

// {1, object, class, -1}: the object held in the field, a new constructed one when it holds null
// (stored into the field with store); {1, null, null, -1} when the target has no data.
ManagedTransferTarget GetOrCreateNestedObject(ScriptingFieldPtr field, const ManagedTransferTarget& target, bool store);
// Runs the count steps after the cursor on another target, with the context's transfer; the
// cursor then continues past them.
void RunManagedTransferSteps(ManagedTransferContext& context, uint32_t count, const ManagedTransferTarget& target);
// Runs the nested-array step's sub-steps once per element of the slot (a null class element is
// first replaced by a new constructed one); the cursor then continues past them.
void RunManagedNestedArrayElements(const ManagedTransferStep& step, ManagedTransferContext& context, const ManagedArraySlot& slot);
// The target of a nested-object field of the owner: the object the field holds (created and
// stored when it holds null), or the struct embedded in the owner.
ManagedTransferTarget GetNestedObjectTarget(const ManagedFieldDescriptor& descriptor, const ManagedTransferTarget& owner);

// Walks the elements of a nested-array field's slot. The slot is read at each Position, so it
// may be resized between positions.
struct NestedArrayCursor
{
    NestedArrayCursor(const ManagedFieldDescriptor& descriptor, const ManagedArraySlot& slot);
    // Element index becomes the target: a struct element is the value embedded in the array; a
    // null class element is first replaced, in the array, by a new constructed instance.
    ManagedTransferTarget Position(int32_t elementIndex);

    const ManagedArraySlot& slot;
    ScriptingClassPtr elementClass;
    bool isValueType;
    int32_t elementSize = 0; // bytes per element in the array, known once an element is positioned
    int32_t index = -1;
    uint32_t stepCount; // the element steps after the nested-array step
};
// The nested-object handler every kind shares (the type-tree builder wraps it in a node).
void ManagedNestedObjectHandler(const ManagedTransferStep& step, ManagedTransferContext& context);
// A new managed array of the element class.
ScriptingArrayPtr NewManagedTransferArray(ScriptingClassPtr elementClass, int32_t length);
