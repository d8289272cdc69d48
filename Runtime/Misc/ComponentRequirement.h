// Which native component classes need, exclude or may repeat one another on a game object. The
// three tables are filled on the first query: requirements from the descriptors of every
// module in the module registry (Runtime/Utilities/ModuleRegistry.h), so the first query must
// come after the modules registered; conflicts and repeatable classes from the module
// declarations (Runtime/Utilities/ModuleDeclaration.h). A query after the registry or the class
// list changed (the registration step ran, a module or a class was added) fills them anew.
// Main thread only.
#pragma once
#include "Runtime/Containers/DynamicArray.h"

struct TypeRecord;

// A set of classes, sorted by record address, without duplicates.
typedef dynamic_array<const TypeRecord*> ComponentTypeSet;

// The classes a component class requires (directly or through a base class); empty when none.
// The set stays valid until the registry or the class list changes.
const ComponentTypeSet& FindRequiredComponents(const TypeRecord* type);
// The classes a component class cannot share a game object with; empty when none.
const ComponentTypeSet& FindConflictingComponents(const TypeRecord* type);
// True when a game object may hold several components of exactly this class (a base class's
// entry does not cover its descendants).
bool DoesComponentAllowMultipleInclusion(const TypeRecord* type);

// Fills the tables unless they are filled already from the registry and classes as they are.
void BuildComponentRuleTables();
// Membership by binary search.
bool ComponentTypeSetContains(const ComponentTypeSet& set, const TypeRecord* type);
