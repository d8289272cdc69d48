// Making the GenericBinding of a clip curve from its stored texts, and the predicates on it.
// Custom bindings (types 20-39) and script enum fields are resolved by the binding registry; a
// binding made here stays generic for them.
#pragma once
#include <cstdint>
#include "Runtime/Animation/GenericPropertyBinding.h"

struct TypeRecord;

// Persistent class IDs the bindings test.
constexpr int32_t kTransformClassID = 4;
constexpr int32_t kAnimatorClassID = 95;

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
// index 0-199 as attribute and custom type 8.
void CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptInstanceID, const char* attribute, bool isPPtrCurve,
    GenericBinding& outBinding);
void MakeTransformBinding(const char* path, uint32_t attribute, GenericBinding& outBinding);
// 4 for rotations, 3 for positions, scales and Euler rotations, 1 otherwise.
int32_t GetTransformBindingValueCount(uint32_t attribute);
bool IsTransformBinding(const GenericBinding& binding);
bool IsHumanoidCurveBinding(const GenericBinding& binding);
