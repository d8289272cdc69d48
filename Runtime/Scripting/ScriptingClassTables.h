// Managed classes and methods that native code needs are looked up by name once, when the
// scripting manager starts, and kept in tables: the common classes of the class library, the
// per-module class tables, and the class proxies. This header holds the lookups by name with
// their error messages, the common-classes record and the two registries through which the
// module tables and the class proxies are built and released together.
//
// Main thread; lookups also from threads inside a ScriptingThreadScope once the manager started.
#pragma once
#include <cstdint>
#include <cstddef>
#include "Runtime/Scripting/ScriptingTypes.h"

// A class path without "/" is FindScriptingClass; "Outer/Inner/..." finds the first name as a
// class, then at each step the first nested class of that name. Any miss gives null, silently.
ScriptingClassPtr FindScriptingClassWithNesting(const char* assemblyFileName, const char* nameSpace, const char* classPath);
// The same; a miss logs the error "Unable to find type [%s]%s.%s" (assembly, namespace, path).
ScriptingClassPtr RequireScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* classPath);
// The class as above, then its method of that name with any argument count.
ScriptingMethodPtr FindScriptingMethodWithNesting(const char* assemblyFileName, const char* nameSpace, const char* classPath, const char* methodName);
// The same; a miss logs "Unable to find method %s in [%s]%s.%s" (method, assembly, namespace, class).
ScriptingMethodPtr RequireScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* classPath, const char* methodName);
// In the core class library; a miss logs "Unable to find corlib type %s.%s".
ScriptingClassPtr RequireCorlibClass(const char* nameSpace, const char* className);
// In the core class library; a miss logs "Unable to find method %s in corlib %s.%s".
ScriptingMethodPtr RequireCorlibMethod(const char* nameSpace, const char* className, const char* methodName);

// The class-library classes and methods native code uses, plus the engine core module's image.
// Lives inside the scripting manager; every slot is null until the manager's start fills it.
struct CommonScriptingClasses
{
    ScriptingImagePtr image;
    ScriptingClassPtr systemEnum;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr charClass;
    ScriptingClassPtr string;
    ScriptingClassPtr single;
    ScriptingClassPtr singleArray;
    ScriptingClassPtr doubleClass;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorGetCurrent;
    ScriptingMethodPtr iDisposableDispose;
};

// The record inside the scripting manager (implemented with the manager, Runtime/Mono); all
// slots null while there is no manager.
const CommonScriptingClasses& GetCommonScriptingClasses();
// Runs every module table builder, takes the core module's image from the core table's
// KestuEngine.Object class, fills every slot (each miss logged) and looks up every class proxy.
void RebuildCommonScriptingClasses(CommonScriptingClasses& classes);
// Releases every class proxy, runs every module table clean-up, then zeroes the record.
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);

// Module class tables register their builder and clean-up once, on their first build; each
// function enters its list at most once. The lists hold at most 128 entries each.
typedef void (*ScriptingClassTableCallback)();
void RegisterScriptingClassTableCallbacks(ScriptingClassTableCallback builder, ScriptingClassTableCallback cleanup);

// Scripting-class tables: one record of pointer-sized slots per module assembly, each slot a
// class or method handle looked up by name (null when not found). A table is described by its
// slot definitions and reached through one global pointer, null while the table is not built.
// Each module keeps its tables' entry lists in its own folder (<Name>ScriptingClasses.h) and
// lists the tables in its declaration (ModuleDeclaration::scriptingClassTables): the table
// records, their builders and the build's stand-in module assemblies are all made from them.
//
// Entry lists: CLASS(field, Required|Optional, namespace, class) and
// METHOD(field, Required|Optional, namespace, class, method), in slot order. A nested class is
// written "Outer/Inner" with the namespace of the enclosing class; a generic class keeps its
// arity suffix ("ExposedReference`1"). Required entries that are missing are reported when the
// table is built; optional ones leave their slot null silently.
enum ScriptingClassLookupKind : int32_t
{
    kScriptingRequiredClass,
    kScriptingOptionalClass,
    kScriptingRequiredMethod,
    kScriptingOptionalMethod,
};

struct ScriptingClassSlotDefinition
{
    ScriptingClassLookupKind kind;
    const char* assemblyFileName;
    const char* nameSpace;
    const char* className;
    const char* methodName; // null for class slots
};

struct ScriptingClassTableDescription
{
    const char* name;
    const ScriptingClassSlotDefinition* slots;
    size_t slotCount;
    void** tablePointer; // the table's global pointer
    ScriptingClassTableCallback builder;
    ScriptingClassTableCallback releaser;
};

// Looks every slot up in order; a required miss logs its error, nothing stops the fill.
void FillScriptingClassSlots(const ScriptingClassSlotDefinition* definitions, size_t count, void** slots);
// The getter: the built table, else (when the scripting manager exists) builds it and registers
// the builder and releaser with the class-table callback lists. Null without a scripting manager.
void* GetScriptingClassTable(const ScriptingClassTableDescription& table);
// The builder. The table's memory (label ScriptManager) is allocated on the first build and
// refilled in place by every later one, so a table pointer stays valid until the release; the
// pointer is set before the lookups, so a getter called meanwhile sees the partial table.
void FillScriptingClassTable(const ScriptingClassTableDescription& table);
// The releaser: frees the table and clears its pointer.
void ReleaseScriptingClassTable(const ScriptingClassTableDescription& table);

// Declares the fields of a table record from its definition list.
#define KESTU_SCRIPTING_TABLE_CLASS_FIELD(field, kind, nameSpace, className) ScriptingClassPtr field;
#define KESTU_SCRIPTING_TABLE_METHOD_FIELD(field, kind, nameSpace, className, methodName) ScriptingMethodPtr field;
#define KESTU_SCRIPTING_TABLE_FIELDS(LIST) LIST(KESTU_SCRIPTING_TABLE_CLASS_FIELD, KESTU_SCRIPTING_TABLE_METHOD_FIELD)

// Class proxies: managed classes looked up with the scripting manager's start and released with
// it. Each entry is named "::Scripting::<namespace parts joined by ::>::<class>Proxy".
typedef void (*ScriptingClassProxyFunction)();
struct ScriptingClassProxyEntry
{
    const char* name;
    ScriptingClassProxyFunction lookup;
    ScriptingClassProxyFunction release;
};
class ScriptingClassProxyRegistry;
// The process-wide registry (entries live from engine start to engine cleanup).
ScriptingClassProxyRegistry* GetScriptingClassProxyRegistry();
void RegisterScriptingClassProxy(ScriptingClassProxyRegistry* registry, const char* name, ScriptingClassProxyFunction lookup,
    ScriptingClassProxyFunction release);
size_t GetScriptingClassProxyCount(const ScriptingClassProxyRegistry* registry);
const ScriptingClassProxyEntry& GetScriptingClassProxy(const ScriptingClassProxyRegistry* registry, size_t index);
// Every entry's lookup (or release) in registration order, skipping null functions; entries
// registered meanwhile are reached too.
void LookupAllScriptingClassProxies(ScriptingClassProxyRegistry* registry);
void ReleaseAllScriptingClassProxies(ScriptingClassProxyRegistry* registry);

// Declares a table record with its getter Get<Name>, builder Fill<Name>, releaser
// Release<Name>, its global pointer Get<Name>Pointer (null while not built) and its description.
// The getter answers an all-null record while there is no scripting manager.
#define KESTU_DECLARE_SCRIPTING_CLASS_TABLE(Name, LIST) \
    struct Name \
    { \
        KESTU_SCRIPTING_TABLE_FIELDS(LIST) \
    }; \
    const Name& Get##Name(); \
    void Fill##Name(); \
    void Release##Name(); \
    Name* Get##Name##Pointer(); \
    const ScriptingClassTableDescription& Get##Name##Description();

#define KESTU_SCRIPTING_TABLE_CLASS_SLOT(field, kind, nameSpace, className) \
    {kScripting##kind##Class, kSlotAssembly, nameSpace, className, nullptr},
#define KESTU_SCRIPTING_TABLE_METHOD_SLOT(field, kind, nameSpace, className, methodName) \
    {kScripting##kind##Method, kSlotAssembly, nameSpace, className, methodName},

// Defines what KESTU_DECLARE_SCRIPTING_CLASS_TABLE declared; every slot names the assembly.
#define KESTU_DEFINE_SCRIPTING_CLASS_TABLE(Name, LIST, assembly) \
    namespace Name##Storage \
    { \
    constexpr const char* kSlotAssembly = assembly; \
    const ScriptingClassSlotDefinition kSlots[] = {LIST(KESTU_SCRIPTING_TABLE_CLASS_SLOT, KESTU_SCRIPTING_TABLE_METHOD_SLOT)}; \
    static_assert(sizeof(Name) == sizeof(kSlots) / sizeof(kSlots[0]) * sizeof(void*), "one pointer per slot"); \
    void* s_Table = nullptr; \
    const ScriptingClassTableDescription kDescription = { \
        #Name, kSlots, sizeof(kSlots) / sizeof(kSlots[0]), &s_Table, &Fill##Name, &Release##Name}; \
    } \
    const Name& Get##Name() \
    { \
        static const Name kEmpty = {}; \
        void* table = GetScriptingClassTable(Name##Storage::kDescription); \
        return table != nullptr ? *static_cast<const Name*>(table) : kEmpty; \
    } \
    void Fill##Name() { FillScriptingClassTable(Name##Storage::kDescription); } \
    void Release##Name() { ReleaseScriptingClassTable(Name##Storage::kDescription); } \
    Name* Get##Name##Pointer() { return static_cast<Name*>(Name##Storage::s_Table); } \
    const ScriptingClassTableDescription& Get##Name##Description() { return Name##Storage::kDescription; }
