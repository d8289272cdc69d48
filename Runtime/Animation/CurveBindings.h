// Making the GenericBinding of a clip curve from its stored texts, the predicates on it, and
// resolving a binding against a live hierarchy into the CurveTarget that receives its values:
// component fields and script fields through the registry's property tables, a game object's
// active state, and custom bindings. Path hashes are the CRC-32 of the "/"-joined names below
// the animated root (0 for the root itself).
#pragma once
#include <cstdint>
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct AnimationBindingRegistry;
struct TypeRecord;
class Transform;
namespace sorvel
{
struct Skeleton;
}

// Persistent class IDs the bindings test.
constexpr int32_t kTransformClassID = 4;
constexpr int32_t kAnimatorClassID = 95;
constexpr int32_t kObjectClassID = 0;
constexpr int32_t kGameObjectClassID = 1;
constexpr int32_t kMonoBehaviourClassID = 114;
constexpr int32_t kMonoScriptClassID = 115;

// Transform curve attributes.
enum TransformBindingAttribute : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
};

constexpr uint8_t kHumanoidCustomType = 8;

// path and attribute as CRC-32 of their texts, the class's ID (0 without a class), the script;
// a value curve on exactly the Animator class whose attribute is a humanoid curve name gets its
// index 0-199 as attribute and custom type 8; a value curve naming a script's enum field is an
// int curve; otherwise the first registration (in order) whose class is the binding's class or
// a base of it and whose binding matches the attribute gives the custom type. Never fails.
void CreateGenericBinding(const AnimationBindingRegistry* registry, const char* path, const TypeRecord* type, int32_t scriptInstanceID, const char* attribute, bool isPPtrCurve,
    GenericBinding& outBinding);
void MakeTransformBinding(const char* path, uint32_t attribute, GenericBinding& outBinding);
// 4 for rotations, 3 for positions, scales and Euler rotations, 1 otherwise.
int32_t GetTransformBindingValueCount(uint32_t attribute);
bool IsTransformBinding(const GenericBinding& binding);
// The curves a binding covers: its transform value count for Transform bindings, else 1.
int32_t GetBindingValueCount(const GenericBinding& binding);
bool IsHumanoidCurveBinding(const GenericBinding& binding);

// The managed class of the MonoScript the ID names, or null.
ScriptingClassPtr GetScriptClassOfScriptID(int32_t scriptInstanceID);
// The script ID names a loaded MonoScript of a script-component class whose class has a field
// named exactly attribute whose type is an enum.
bool IsEnumScriptField(int32_t scriptInstanceID, const char* attribute, const TypeRecord* type);

// Resolve a float, int or bool curve (BindValueCurve) or an object-reference curve
// (BindObjectReferenceCurve) on the game object of the transform found for the binding's path.
// The value's type record ("float", "bool", "int", the referenced class, or what a custom
// binding answers), or null when the curve stays unbound (target then left unbound).
const TypeRecord* BindValueCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& boundTransform, CurveTarget& target);
const TypeRecord* BindObjectReferenceCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& boundTransform, CurveTarget& target);

// The running CRC state of a path after one more name ("/" before it unless the state is the
// initial 0xFFFFFFFF); the path hash is the complement of the final state.
uint32_t AppendPathHash(uint32_t state, const char* name);
// The transform under root (root included) that best matches the skeleton's root: mode 1 by
// matching skeleton node path hashes, mode 0 by counting children whose name hash is among ids.
// The first candidate in pre-order wins among equal scores; null when none scores.
Transform* FindSkeletonRootTransform(const sorvel::Skeleton& skeleton, const uint32_t* ids, Transform& root, int32_t mode);
