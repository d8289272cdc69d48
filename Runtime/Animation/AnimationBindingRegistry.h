// Where curves find their properties: the custom bindings (types 20-39) the modules of the bound
// classes register, in order, with the binding of each custom type number; and the tables of
// animatable fields of native classes and script classes, built from their type trees on first
// use. Lives while the animation module is loaded. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class IAnimationBinding;
class Object;
class TypeTree;
struct TypeRecord;

// One animatable field: the CRC-32 of its dotted field path, its byte offset inside the native
// object (or the managed object for script fields), its BindType (5, 6, 9, 10 or 11) and, for
// object-reference fields, the referenced native class.
struct AnimatableProperty
{
    uint32_t attributeHash;
    uint32_t offset;
    int32_t bindType;
    const TypeRecord* referencedType;
};

// One allocation (label Animation, alignment 16): this header, then the entries sorted by hash
// as unsigned.
struct ClassPropertyTable
{
    ScriptingClassPtr scriptClass; // null for native classes
    const TypeRecord* type;
    uint32_t count;
    AnimatableProperty* entries;
};

struct AnimationBindingRegistry
{
    static constexpr int32_t kCustomBindingTypeCount = 40;

    struct Registration
    {
        const TypeRecord* type;
        int32_t bindingType;
    };
    dynamic_array<Registration> registrations{MemLabelIdentifier::Animation};
    IAnimationBinding* customBindings[kCustomBindingTypeCount] = {};
    // By runtime type index; grown with nulls to the type count when shorter.
    dynamic_array<ClassPropertyTable*> classTables{MemLabelIdentifier::Animation};
    // Searched by script class; emptied whenever script classes change.
    dynamic_array<ClassPropertyTable*> scriptTables{MemLabelIdentifier::Animation};
    uint32_t isActiveHash = 0;

    // Frees every script table: they hold offsets of classes that may have changed.
    static void FlushScriptTables();
};

// Null while the animation module is not loaded.
AnimationBindingRegistry* GetAnimationBindingRegistry();
void CreateAnimationBindingRegistry();
void DestroyAnimationBindingRegistry();

// Appends the registration and sets the binding of the type number (a later registration of the
// same number replaces it; null clears it before its owner frees it). A number outside 0-39 is
// logged and ignored.
void RegisterCustomBinding(AnimationBindingRegistry& registry, const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding);

// The animatable fields of the object's class (or script class when managedInstance is given),
// from the object's type tree; null when the allocation fails.
ClassPropertyTable* BuildClassPropertyTable(const TypeRecord* type, ScriptingObjectPtr managedInstance, ScriptingClassPtr scriptClass, Object& object);
// The same from a type tree: every animatable field below the root, by its dotted path's hash.
ClassPropertyTable* CreateClassPropertyTable(const TypeTree& tree, const TypeRecord* type, ScriptingObjectPtr managedInstance, ScriptingClassPtr scriptClass);
void DestroyClassPropertyTable(ClassPropertyTable* table);
// The entry of the hash, or null (binary search in unsigned order).
const AnimatableProperty* FindAnimatableProperty(const ClassPropertyTable& table, uint32_t attributeHash);
// The table of a native class, built on first use; null when the object has no type tree.
ClassPropertyTable* GetClassPropertyTable(AnimationBindingRegistry& registry, const TypeRecord* type, Object& object);
// The table of a script class, built on first use from the instance.
ClassPropertyTable* GetScriptPropertyTable(AnimationBindingRegistry& registry, ScriptingClassPtr scriptClass, ScriptingObjectPtr instance, Object& component);
