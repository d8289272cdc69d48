#include "Runtime/Animation/AnimationBindingRegistry.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
AnimationBindingRegistry* s_Registry = nullptr;

constexpr uint32_t kUnknownOffset = 0xFFFFFFFFu;
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

void FreeTables(dynamic_array<ClassPropertyTable*>& tables)
{
    for (ClassPropertyTable* table : tables)
        DestroyClassPropertyTable(table);
    tables.clear();
}

int32_t GetAnimatableKind(const TypeTreeIterator& node)
{
    const uint32_t flags = node.GetNode().m_MetaFlag;
    if ((flags & MetaReferenceIdentifier) != 0)
        return kUnboundType;
    const char* type = node.Type();
    if (CommonStringEquals(type, "float"))
        return kBindFloat;
    if (CommonStringEquals(type, "bool"))
        return kBindBool;
    if (CommonStringEquals(type, "UInt8") && (flags & MetaBooleanByte) != 0)
        return kBindBool;
    if (CommonStringEquals(type, "int"))
        return kBindInt;
    return kUnboundType;
}

// The managed field a node stands for: top-level nodes by name in the instance's class, deeper
// ones by the chain of names from the root's child down, each in the previous field's class.
ScriptingFieldPtr FindManagedField(const TypeTreeIterator& node, ScriptingClassPtr klass)
{
    const char* names[TypeTree::kMaxNestedDepth];
    int32_t depth = 0;
    for (TypeTreeIterator at = node; !at.IsNull() && at.GetIndex() != 0; at = at.Father())
    {
        if (depth == TypeTree::kMaxNestedDepth)
            return nullptr;
        names[depth++] = at.Name();
    }
    ScriptingFieldPtr field = nullptr;
    for (int32_t i = depth - 1; i >= 0; --i)
    {
        if (klass == nullptr)
            return nullptr;
        field = ScriptingClassGetFieldFromName(klass, names[i]);
        if (field == nullptr)
            return nullptr;
        klass = i > 0 ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(field)) : nullptr;
    }
    return field;
}

bool IsEnumField(ScriptingFieldPtr field)
{
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    return ScriptingTypeGetKind(type) == kScriptingTypeValueType && ScriptingClassIsEnum(ScriptingTypeGetClassOrElementClass(type));
}

void BuildAnimatablePropertyBindings(const TypeTreeIterator& node, ScriptingObjectPtr instance, uint32_t parentState,
    dynamic_array<AnimatableProperty>& entries)
{
    uint32_t state = parentState;
    if (parentState != CRC32Begin())
        state = CRC32Update(state, ".", 1);
    const char* name = node.Name();
    state = CRC32Update(state, name, std::strlen(name));
    const uint32_t hash = CRC32End(state);

    const uint32_t offset = uint32_t(node.GetByteOffset());
    const bool known = offset != kUnknownOffset;
    const bool managed = known && (offset & kManagedOffsetBit) != 0;
    const uint32_t fieldOffset = offset & ~kManagedOffsetBit;
    const int32_t kind = GetAnimatableKind(node);
    const bool topLevel = node.Father().GetIndex() == 0;
    if (instance == nullptr)
    {
        if (known && !managed && kind != kUnboundType)
            entries.push_back(AnimatableProperty{hash, fieldOffset, kind, nullptr});
    }
    else if (known && managed && (kind == kBindFloat || kind == kBindBool || kind == kBindInt))
    {
        int32_t finalKind = kind;
        bool keep = true;
        if (kind == kBindInt)
        {
            ScriptingFieldPtr field = FindManagedField(node, ScriptingObjectGetClass(instance));
            keep = field != nullptr;
            if (keep && IsEnumField(field))
                finalKind = kBindEnum;
        }
        if (keep)
            entries.push_back(AnimatableProperty{hash, fieldOffset, finalKind, nullptr});
    }
    else if (topLevel)
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(instance), name);
        if (field != nullptr && ScriptingTypeGetKind(ScriptingFieldGetType(field)) == kScriptingTypeClass)
        {
            const TypeRecord* native = FindNativeTypeForScriptingClass(ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(field)));
            const int32_t managedOffset = ScriptingFieldGetOffset(field);
            if (native != nullptr && native->classID != kMonoBehaviourClassID && native->classID != kObjectClassID && managedOffset != -1)
                entries.push_back(AnimatableProperty{hash, uint32_t(managedOffset), kBindScriptObjectReference, native});
        }
    }

    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        BuildAnimatablePropertyBindings(child, instance, state, entries);
}
} // namespace

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return s_Registry;
}

void CreateAnimationBindingRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KESTU_NEW(AnimationBindingRegistry, MemLabelIdentifier::Animation);
    s_Registry->classTables.resize_initialized(GetTypeRegistry().GetTypeCount(), nullptr);
    s_Registry->isActiveHash = CRC32OfText("m_IsActive");
    GlobalCallbacks::Get().scriptClassesChanged.Register(&AnimationBindingRegistry::FlushScriptTables);
}

void DestroyAnimationBindingRegistry()
{
    if (s_Registry == nullptr)
        return;
    GlobalCallbacks::Get().scriptClassesChanged.Unregister(&AnimationBindingRegistry::FlushScriptTables);
    FreeTables(s_Registry->classTables);
    FreeTables(s_Registry->scriptTables);
    KESTU_DELETE(s_Registry, MemLabelIdentifier::Animation);
    s_Registry = nullptr;
}

void AnimationBindingRegistry::FlushScriptTables()
{
    if (s_Registry != nullptr)
        FreeTables(s_Registry->scriptTables);
}

void RegisterCustomBinding(AnimationBindingRegistry& registry, const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding)
{
    if (bindingType < 0 || bindingType >= AnimationBindingRegistry::kCustomBindingTypeCount)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, "Custom animation binding type %d is out of range (0-%d)", bindingType,
            AnimationBindingRegistry::kCustomBindingTypeCount - 1);
        return;
    }
    registry.registrations.push_back(AnimationBindingRegistry::Registration{type, bindingType});
    registry.customBindings[bindingType] = binding;
}

ClassPropertyTable* BuildClassPropertyTable(const TypeRecord* type, ScriptingObjectPtr managedInstance, ScriptingClassPtr scriptClass, Object& object)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    GenerateTypeTree(object, tree, kNoTransferFlags);
    return CreateClassPropertyTable(tree, type, managedInstance, scriptClass);
}

ClassPropertyTable* CreateClassPropertyTable(const TypeTree& tree, const TypeRecord* type, ScriptingObjectPtr managedInstance, ScriptingClassPtr scriptClass)
{
    dynamic_array<AnimatableProperty> entries(MemLabelIdentifier::TempAlloc);
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        BuildAnimatablePropertyBindings(child, managedInstance, CRC32Begin(), entries);
    std::sort(entries.begin(), entries.end(),
        [](const AnimatableProperty& a, const AnimatableProperty& b) { return a.attributeHash < b.attributeHash; });

    const size_t size = sizeof(ClassPropertyTable) + entries.size() * sizeof(AnimatableProperty);
    void* block = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Animation, size, 16);
    if (block == nullptr)
        return nullptr;
    ClassPropertyTable* table = static_cast<ClassPropertyTable*>(block);
    table->scriptClass = scriptClass;
    table->type = type;
    table->count = uint32_t(entries.size());
    table->entries = reinterpret_cast<AnimatableProperty*>(table + 1);
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(AnimatableProperty));
    return table;
}

void DestroyClassPropertyTable(ClassPropertyTable* table)
{
    if (table != nullptr)
        KESTU_FREE(MemLabelIdentifier::Animation, table);
}

const AnimatableProperty* FindAnimatableProperty(const ClassPropertyTable& table, uint32_t attributeHash)
{
    const AnimatableProperty* begin = table.entries;
    const AnimatableProperty* end = begin + table.count;
    const AnimatableProperty* found = std::lower_bound(begin, end, attributeHash,
        [](const AnimatableProperty& entry, uint32_t hash) { return entry.attributeHash < hash; });
    return found != end && found->attributeHash == attributeHash ? found : nullptr;
}

ClassPropertyTable* GetClassPropertyTable(AnimationBindingRegistry& registry, const TypeRecord* type, Object& object)
{
    const uint32_t typeCount = GetTypeRegistry().GetTypeCount();
    if (registry.classTables.size() < typeCount)
        registry.classTables.resize_initialized(typeCount, nullptr);
    if (!type->HasTypeIndex() || type->typeIndex >= registry.classTables.size())
        return nullptr;
    ClassPropertyTable*& table = registry.classTables[type->typeIndex];
    if (table == nullptr)
        table = BuildClassPropertyTable(type, nullptr, nullptr, object);
    return table;
}

ClassPropertyTable* GetScriptPropertyTable(AnimationBindingRegistry& registry, ScriptingClassPtr scriptClass, ScriptingObjectPtr instance, Object& component)
{
    for (ClassPropertyTable* table : registry.scriptTables)
        if (table->scriptClass == scriptClass)
            return table;
    ClassPropertyTable* table = BuildClassPropertyTable(component.GetType(), instance, scriptClass, component);
    if (table != nullptr)
        registry.scriptTables.push_back(table);
    return table;
}
