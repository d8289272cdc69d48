#include "Runtime/Utilities/ModuleDeclaration.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Declarations link in at static initialisation, before any allocator exists: fixed storage.
constexpr size_t kMaxModuleDeclarations = 128;

struct DeclarationTable
{
    const ModuleDeclaration* linked[kMaxModuleDeclarations];
    size_t linkedCount;
    bool overflowed;
    // Walk order of every linked declaration, and the selected ones in the same order.
    const ModuleDeclaration* ordered[kMaxModuleDeclarations];
    const ModuleDeclaration* selected[kMaxModuleDeclarations];
    bool isSelected[kMaxModuleDeclarations];
    size_t selectedCount;
    bool sorted;
    bool selectionActive;
};

// Zero-initialised before any constructor runs, so nodes may link in any order.
DeclarationTable s_Declarations;

size_t IndexOfOrdered(const ModuleDeclaration* declaration)
{
    for (size_t i = 0; i < s_Declarations.linkedCount; ++i)
        if (s_Declarations.ordered[i] == declaration)
            return i;
    return kMaxModuleDeclarations;
}

const ModuleDeclaration* FindLinked(const char* name)
{
    for (size_t i = 0; i < s_Declarations.linkedCount; ++i)
        if (std::strcmp(s_Declarations.linked[i]->name, name) == 0)
            return s_Declarations.linked[i];
    return nullptr;
}

// Depth first over the dependencies, the roots and each module's dependencies by name: the
// order does not depend on the order in which the linker ran the static constructors.
void Visit(const ModuleDeclaration* declaration, uint8_t* state, size_t& next)
{
    const size_t index = static_cast<size_t>(std::find(s_Declarations.linked, s_Declarations.linked + s_Declarations.linkedCount, declaration) - s_Declarations.linked);
    if (state[index] == 2)
        return;
    if (state[index] == 1)
    {
        ErrorStringMsg("Module '%s' depends on itself through its dependencies", declaration->name);
        return;
    }
    state[index] = 1;
    const char* names[kMaxModuleDeclarations];
    size_t count = 0;
    for (const char* dependency : declaration->dependsOn)
        if (count < kMaxModuleDeclarations)
            names[count++] = dependency;
    std::sort(names, names + count, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    for (size_t i = 0; i < count; ++i)
    {
        if (const ModuleDeclaration* dependency = FindLinked(names[i]))
            Visit(dependency, state, next);
        else
            ErrorStringMsg("Module '%s' depends on '%s', which this build does not declare", declaration->name, names[i]);
    }
    state[index] = 2;
    s_Declarations.ordered[next++] = declaration;
}

void SortDeclarations()
{
    if (s_Declarations.sorted)
        return;
    s_Declarations.sorted = true;
    if (s_Declarations.overflowed)
        ErrorStringMsg("More than %zu module declarations; the rest are left out", kMaxModuleDeclarations);
    const ModuleDeclaration* byName[kMaxModuleDeclarations];
    std::copy(s_Declarations.linked, s_Declarations.linked + s_Declarations.linkedCount, byName);
    std::sort(byName, byName + s_Declarations.linkedCount,
        [](const ModuleDeclaration* a, const ModuleDeclaration* b) { return std::strcmp(a->name, b->name) < 0; });
    for (size_t i = 1; i < s_Declarations.linkedCount; ++i)
        if (std::strcmp(byName[i - 1]->name, byName[i]->name) == 0)
            ErrorStringMsg("Two module declarations are named '%s'", byName[i]->name);
    uint8_t state[kMaxModuleDeclarations] = {};
    size_t next = 0;
    for (size_t i = 0; i < s_Declarations.linkedCount; ++i)
        Visit(byName[i], state, next);
}

void SelectAll()
{
    for (size_t i = 0; i < s_Declarations.linkedCount; ++i)
    {
        s_Declarations.selected[i] = s_Declarations.ordered[i];
        s_Declarations.isSelected[i] = true;
    }
    s_Declarations.selectedCount = s_Declarations.linkedCount;
    s_Declarations.selectionActive = false;
}

void MarkWithDependencies(const ModuleDeclaration* declaration)
{
    const size_t index = IndexOfOrdered(declaration);
    if (index >= kMaxModuleDeclarations || s_Declarations.isSelected[index])
        return;
    s_Declarations.isSelected[index] = true;
    for (const char* dependency : declaration->dependsOn)
        if (const ModuleDeclaration* found = FindLinked(dependency))
            MarkWithDependencies(found);
}
}

ModuleDeclarationNode::ModuleDeclarationNode(const ModuleDeclaration& declaration)
    : m_Declaration(&declaration)
{
    if (s_Declarations.linkedCount == kMaxModuleDeclarations)
    {
        s_Declarations.overflowed = true;
        m_Declaration = nullptr;
        return;
    }
    s_Declarations.linked[s_Declarations.linkedCount++] = &declaration;
    s_Declarations.sorted = false;
    s_Declarations.selectionActive = false;
}

ModuleDeclarationNode::~ModuleDeclarationNode()
{
    const ModuleDeclaration** end = s_Declarations.linked + s_Declarations.linkedCount;
    const ModuleDeclaration** found = std::find(s_Declarations.linked, end, m_Declaration);
    if (m_Declaration == nullptr || found == end)
        return;
    std::copy(found + 1, end, found);
    --s_Declarations.linkedCount;
    s_Declarations.sorted = false;
    s_Declarations.selectionActive = false;
}

ModuleDeclarationList GetAllModuleDeclarations()
{
    SortDeclarations();
    return ModuleDeclarationList{s_Declarations.ordered, s_Declarations.linkedCount};
}

ModuleDeclarationList GetModuleDeclarations()
{
    SortDeclarations();
    if (!s_Declarations.selectionActive)
        return GetAllModuleDeclarations();
    return ModuleDeclarationList{s_Declarations.selected, s_Declarations.selectedCount};
}

const ModuleDeclaration* FindModuleDeclaration(const char* name)
{
    return name != nullptr ? FindLinked(name) : nullptr;
}

bool SelectModuleDeclarations(std::initializer_list<const char*> names)
{
    SortDeclarations();
    if (names.size() == 0)
    {
        SelectAll();
        return true;
    }
    bool known = true;
    for (const char* name : names)
        if (FindLinked(name) == nullptr)
        {
            ErrorStringMsg("No module named '%s' to select", name);
            known = false;
        }
    if (!known)
        return false;
    std::fill(s_Declarations.isSelected, s_Declarations.isSelected + kMaxModuleDeclarations, false);
    for (const char* name : names)
        MarkWithDependencies(FindLinked(name));
    s_Declarations.selectedCount = 0;
    for (size_t i = 0; i < s_Declarations.linkedCount; ++i)
        if (s_Declarations.isSelected[i])
            s_Declarations.selected[s_Declarations.selectedCount++] = s_Declarations.ordered[i];
    s_Declarations.selectionActive = true;
    return true;
}

bool IsModuleDeclarationSelected(const ModuleDeclaration& declaration)
{
    SortDeclarations();
    if (!s_Declarations.selectionActive)
        return IndexOfOrdered(&declaration) < kMaxModuleDeclarations;
    const size_t index = IndexOfOrdered(&declaration);
    return index < kMaxModuleDeclarations && s_Declarations.isSelected[index];
}

const DeclaredClass* FindDeclaredClass(const char* name)
{
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
        for (const DeclaredClass& declared : declaration->classes)
            if (std::strcmp(declared.name, name) == 0)
                return &declared;
    return nullptr;
}
