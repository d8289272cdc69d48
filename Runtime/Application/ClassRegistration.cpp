#include "Runtime/Application/ClassRegistration.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/KnownClasses.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
// Records of the known classes that no module declares; registered from the row alone,
// without a factory.
constexpr size_t kMaxKnownClasses = 256;
TypeRecord s_PendingRecords[kMaxKnownClasses];

size_t KnownIndex(const KnownClass& row)
{
    return static_cast<size_t>(&row - GetKnownClasses());
}

TypeRecord* RecordOf(const KnownClass& row)
{
    if (const DeclaredClass* declared = FindDeclaredClass(row.name))
        return declared->record;
    const size_t index = KnownIndex(row);
    return index < kMaxKnownClasses ? &s_PendingRecords[index] : nullptr;
}

TypeRecord* FindBuildClassByName(const char* name)
{
    if (std::strcmp(name, "Object") == 0)
        return &Object::s_TypeRecord;
    const KnownClass* row = FindKnownClass(name);
    return row != nullptr ? RecordOf(*row) : nullptr;
}

void RegisterPendingClass(const KnownClass& row)
{
    // A class that a module registered before another selection of modules keeps its record:
    // objects of it may exist, and the placeholder would only conflict with it.
    if (GetTypeRegistry().FindTypeByClassID(row.classID) != nullptr)
        return;
    TypeRegistrationDesc desc;
    desc.init.base = FindBuildClassByName(row.baseName);
    desc.init.className = row.name;
    desc.init.classNamespace = row.classNamespace;
    desc.init.module = row.module;
    desc.init.classID = row.classID;
    desc.init.size = 0;
    desc.init.isAbstract = row.isAbstract;
    desc.type = RecordOf(row);
    RegisterTypeInGlobalRegistry(desc);
}

// A declared class outside the known-class table has no ClassID that stored files could use.
void ReportUnknownDeclaredClasses()
{
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
        for (const DeclaredClass& declared : declaration->classes)
            if (FindKnownClass(declared.name) == nullptr)
                ErrorStringMsg("Module '%s' declares class '%s', which the known-class table does not name", declaration->name, declared.name);
}
}

void RegisterAllClasses()
{
    RegisterNonObjectTypes();
    ReportUnknownDeclaredClasses();
    const KnownClass* rows = GetKnownClasses();
    for (size_t i = 0; i < GetKnownClassCount() && i < kMaxKnownClasses; ++i)
    {
        if (const DeclaredClass* declared = FindDeclaredClass(rows[i].name))
            declared->registerClass(rows[i].module);
        else
            RegisterPendingClass(rows[i]);
    }
}

void RegisterDeclaredClasses()
{
    ReportUnknownDeclaredClasses();
    const KnownClass* rows = GetKnownClasses();
    for (size_t i = 0; i < GetKnownClassCount(); ++i)
        if (const DeclaredClass* declared = FindDeclaredClass(rows[i].name))
            declared->registerClass(rows[i].module);
}

TypeRecord* GetBuildClassRecord(int32_t classID)
{
    if (classID == 0)
        return &Object::s_TypeRecord;
    const KnownClass* rows = GetKnownClasses();
    for (size_t i = 0; i < GetKnownClassCount(); ++i)
        if (rows[i].classID == classID)
            return RecordOf(rows[i]);
    return nullptr;
}

TypeRecord* GetBuildClassRecord(const char* name)
{
    return FindBuildClassByName(name);
}
