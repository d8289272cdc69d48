// What an engine module brings, written as data in one registration file of the module's own
// folder ("<Name>Registration.cpp"):
//
//     const ModuleDeclaration kTransformModule = {
//         .name = "Transform",
//         .engineModule = "Core",
//         .dependsOn = {"BaseClasses"},
//         .classes = {DeclareClass<Transform>("Transform")},
//         .internalCalls = {&RegisterTransformBindings},
//         .playerLoop = {{"PostLateUpdate/UpdateRectTransform", &UpdateRect}},
//     };
//     KESTU_REGISTER_MODULE_DECLARATION(kTransformModule);
//
// Start-up does not call modules one by one: class registration, module registration,
// internal-call registration, the scripting-class tables and the player loop each walk the
// declarations in dependency order. Classes and component rules name classes by name; the
// known-class table (Runtime/BaseClasses/KnownClasses.h) gives each name its ClassID.
#pragma once
#include <cstddef>
#include <initializer_list>

struct TypeRecord;
struct ScriptingClassTableDescription;

// A class the module builds: its registration function and static record.
struct DeclaredClass
{
    const char* name;
    void (*registerClass)(const char* module);
    TypeRecord* record;
};

template<class T>
constexpr DeclaredClass DeclareClass(const char* name)
{
    return DeclaredClass{name, &T::RegisterClass, &T::s_TypeRecord};
}

// Two component classes by name: the first needs (or cannot share a game object with) the
// second. A null first name stands for a component class this build does not have; the rule
// keeps a placeholder record of its own.
struct DeclaredComponentPair
{
    const char* component;
    const char* other;
};

// A player-loop system the module fills: "Phase/System", as the managed loop names it.
struct DeclaredLoopCallback
{
    const char* system;
    void (*callback)();
};

// An interface the module publishes while it is loaded (ModuleInterface<T>).
struct DeclaredInterface
{
    const char* name;
    const void* (*get)();
};

struct ModuleDeclaration
{
    // The module's name; the walks and the test helper find it by this name.
    const char* name;
    // The engine module of the module registry that the module joins (its classes register with
    // this module name, its rules go into its descriptor and its load and unload run with it).
    const char* engineModule;
    // Modules walked before this one.
    std::initializer_list<const char*> dependsOn;
    std::initializer_list<DeclaredClass> classes;
    std::initializer_list<DeclaredComponentPair> requiredComponents;
    std::initializer_list<DeclaredComponentPair> conflictingComponents;
    // Component classes a game object may hold several of.
    std::initializer_list<const char*> multipleInclusion;
    // Internal-call registration functions.
    std::initializer_list<void (*)()> internalCalls;
    // The module assembly's scripting-class tables. Each builds on first use; the build's
    // stand-in assemblies are written from the tables of every declaration.
    std::initializer_list<const ScriptingClassTableDescription& (*)()> scriptingClassTables;
    // Installed when the engine module loads, cleared when it unloads.
    std::initializer_list<DeclaredLoopCallback> playerLoop;
    std::initializer_list<DeclaredInterface> interfaces;
    // What the module does itself when its engine module loads and unloads; null for nothing.
    void (*load)();
    void (*unload)();
};

// Links a declaration into the process's list at static initialisation; nothing else runs
// that early, so the node only remembers the declaration. A node of a test links for its own
// lifetime.
class ModuleDeclarationNode
{
public:
    explicit ModuleDeclarationNode(const ModuleDeclaration& declaration);
    ~ModuleDeclarationNode();
    ModuleDeclarationNode(const ModuleDeclarationNode&) = delete;
    ModuleDeclarationNode& operator=(const ModuleDeclarationNode&) = delete;

private:
    const ModuleDeclaration* m_Declaration;
};

#define KESTU_REGISTER_MODULE_DECLARATION(declaration) \
    static ModuleDeclarationNode s_##declaration##Node(declaration)

// The declarations in walk order: every module after the modules it depends on, modules with no
// order between them by name. Sorted on first use; an unknown dependency or a dependency cycle
// is logged once and the module keeps its place by name.
struct ModuleDeclarationList
{
    const ModuleDeclaration* const* items;
    size_t count;

    const ModuleDeclaration* const* begin() const { return items; }
    const ModuleDeclaration* const* end() const { return items + count; }
};

// The declarations the walks see: all of them, unless a test selected some.
ModuleDeclarationList GetModuleDeclarations();
// Every declaration linked into the process, in walk order.
ModuleDeclarationList GetAllModuleDeclarations();
// By name among all declarations, or null.
const ModuleDeclaration* FindModuleDeclaration(const char* name);
// Tests: the walks see only the named modules and those they depend on; false (with a logged
// error) when a name is unknown. An empty list selects every declaration again, and so does a
// declaration linking or unlinking.
bool SelectModuleDeclarations(std::initializer_list<const char*> names);
bool IsModuleDeclarationSelected(const ModuleDeclaration& declaration);

// The registration function of a declared class of the selected modules, or null.
const DeclaredClass* FindDeclaredClass(const char* name);
