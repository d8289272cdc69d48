// The values that a set of clips animates, merged into one layout, with every clip's table of
// which curve drives which value. Controllers keep one for their clip list; animators build
// their own when they play clips from several sources. Never changed after creation: a new
// clip list gets a new set.
//
// Transform values that every clip holds at the same constant (within 1e-6) are set apart with
// their values, so the animator writes them once. A layout whose curve or value indices would
// not fit the 16-bit tables is refused with an error.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Containers/DynamicArray.h"

class AnimationClip;
namespace sorvel
{
struct MotionSetTable;
}

struct TransformBinding
{
    uint32_t path;
    uint32_t attribute;
};

// Every array comes from the creating allocator; empty ones are null.
struct AnimationSetBindings
{
    uint64_t floatBindingCount;
    GenericBinding* floatBindings;
    uint64_t intBindingCount;
    GenericBinding* intBindings;
    uint64_t objectReferenceBindingCount;
    GenericBinding* objectReferenceBindings;
    // The leading transform bindings that are animated; the rest hold constant values.
    uint32_t animatedTransformCount;
    uint64_t transformBindingCount;
    TransformBinding* transformBindings;
    // 4 floats per constant rotation, 3 per position or scale, 3 per Euler rotation (degrees in the
    // Z-X-Y order), in transform binding order.
    uint64_t constantValueCount;
    float* constantValues;
    // One entry per clip, in input order, with the value layout.
    sorvel::MotionSetTable* motionSet;
};

// The merge key: equal path, attribute (rotation 2 and Euler 4 count as one), class, custom type
// (not compared between rotations: Euler curves keep their order there), object-reference flag,
// and script (or two scripts of the same managed class). The hash is path ^ 0x20002 for
// rotations, else path ^ attribute * 65537.
bool GenericBindingEquals(const GenericBinding& a, const GenericBinding& b);
uint32_t HashGenericBinding(const GenericBinding& binding);

// A null clip is allowed: its entry stays empty. Null when the allocator runs out.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator);
// Each id resolved (loaded when needed); an id that names no clip counts as a null clip.
AnimationSetBindings* CreateAnimationSetBindingsFromIDs(const dynamic_array<int32_t>& clipIDs, RuntimeBaseAllocator& allocator);
// Accepts null.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);
