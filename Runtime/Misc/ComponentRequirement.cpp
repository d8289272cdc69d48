#include "Runtime/Misc/ComponentRequirement.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
// One set per type index (every registered class has its entry), plus the shared empty set
// answered for records without a type index.
struct ComponentRuleTables
{
    dynamic_array<ComponentTypeSet> required{MemLabelIdentifier::Resource};
    dynamic_array<ComponentTypeSet> conflicting{MemLabelIdentifier::Resource};
    ComponentTypeSet multipleInclusion{MemLabelIdentifier::Resource};
    ComponentTypeSet empty{MemLabelIdentifier::Resource};
    bool built = false;
    // What the tables were built from: a query after the registration step, a later module or a
    // new class (which numbers the types again) builds them anew.
    bool builtRegistered = false;
    size_t builtModuleCount = 0;
    uint32_t builtTypeCount = 0;
};

ComponentRuleTables* s_ComponentRuleTables = nullptr;

void InitializeComponentRuleTables(void*)
{
    s_ComponentRuleTables = KESTU_NEW(ComponentRuleTables, MemLabelIdentifier::Resource);
}

void CleanupComponentRuleTables(void*)
{
    KESTU_DELETE(s_ComponentRuleTables, MemLabelIdentifier::Resource);
    s_ComponentRuleTables = nullptr;
}

InitCleanupCallback s_ComponentRuleTablesNode(&InitializeComponentRuleTables, &CleanupComponentRuleTables, 0);

bool ComponentRuleLess(const TypeRecord* a, const TypeRecord* b)
{
    return a < b;
}

void InsertSorted(ComponentTypeSet& set, const TypeRecord* type)
{
    ComponentTypeSet::iterator position = std::lower_bound(set.begin(), set.end(), type, &ComponentRuleLess);
    if (position == set.end() || *position != type)
        set.insert(position, type);
}

// Adds `added` to the set of `type` and of every class derived from it, abstract ones included.
void AddToDerivedSets(dynamic_array<ComponentTypeSet>& table, const TypeRecord* type, const TypeRecord* added)
{
    if (!type->HasTypeIndex() || !added->HasTypeIndex())
        return;
    const uint32_t last = std::min<uint32_t>(type->typeIndex + type->descendantCount, static_cast<uint32_t>(table.size()));
    for (uint32_t index = type->typeIndex; index < last; ++index)
        InsertSorted(table[index], added);
}

ComponentRuleTables& BuiltTables()
{
    BuildComponentRuleTables();
    return *s_ComponentRuleTables;
}

const ComponentTypeSet& SetOf(const dynamic_array<ComponentTypeSet>& table, const TypeRecord* type)
{
    if (type == nullptr || !type->HasTypeIndex() || type->typeIndex >= table.size())
        return s_ComponentRuleTables->empty;
    return table[type->typeIndex];
}
}

void BuildComponentRuleTables()
{
    if (s_ComponentRuleTables == nullptr)
        InitializeComponentRuleTables(nullptr);
    ComponentRuleTables& tables = *s_ComponentRuleTables;
    ModuleRegistry& registry = GetModuleRegistry();
    const uint32_t typeCount = GetTypeRegistry().GetTypeCount();
    if (tables.built && tables.builtRegistered == registry.registered && tables.builtModuleCount == registry.modules.size() &&
        tables.builtTypeCount == typeCount)
        return;
    // Set first: nothing below queries the tables again.
    tables.built = true;
    tables.builtRegistered = registry.registered;
    tables.builtModuleCount = registry.modules.size();
    tables.builtTypeCount = typeCount;
    // Tables built before every module registered its list are incomplete until it has.
    AssertMsg(registry.registered, "Component rule tables queried before the modules registered");

    tables.required.clear();
    tables.conflicting.clear();
    tables.multipleInclusion.clear();
    tables.required.resize_initialized(typeCount, ComponentTypeSet(MemLabelIdentifier::Resource));
    tables.conflicting.resize_initialized(typeCount, ComponentTypeSet(MemLabelIdentifier::Resource));

    for (const ModuleDescriptor* module : registry.modules)
        for (size_t i = 0; module != nullptr && i < module->requirementCount; ++i)
        {
            const ModuleComponentRequirement& pair = module->requirements[i];
            if (pair.component != nullptr && pair.required != nullptr)
                AddToDerivedSets(tables.required, pair.component, pair.required);
        }

    // Conflicts and repeatable classes come from the module declarations; a class this build
    // does not register has no record and takes no part.
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
    {
        for (const DeclaredComponentPair& pair : declaration->conflictingComponents)
        {
            const TypeRecord* first = pair.component != nullptr ? FindTypeByName(pair.component) : nullptr;
            const TypeRecord* second = pair.other != nullptr ? FindTypeByName(pair.other) : nullptr;
            if (first == nullptr || second == nullptr)
                continue;
            AddToDerivedSets(tables.conflicting, first, second);
            AddToDerivedSets(tables.conflicting, second, first);
        }
        for (const char* name : declaration->multipleInclusion)
            if (const TypeRecord* type = FindTypeByName(name))
                InsertSorted(tables.multipleInclusion, type);
    }
}

bool ComponentTypeSetContains(const ComponentTypeSet& set, const TypeRecord* type)
{
    return std::binary_search(set.begin(), set.end(), type, &ComponentRuleLess);
}

const ComponentTypeSet& FindRequiredComponents(const TypeRecord* type)
{
    return SetOf(BuiltTables().required, type);
}

const ComponentTypeSet& FindConflictingComponents(const TypeRecord* type)
{
    return SetOf(BuiltTables().conflicting, type);
}

bool DoesComponentAllowMultipleInclusion(const TypeRecord* type)
{
    return ComponentTypeSetContains(BuiltTables().multipleInclusion, type);
}
