// The values that a set of clips animates, merged into one layout, with every clip's table of
// which curve drives which value. Controllers keep one for their clip list; animators build
// their own when they play clips from several sources. Never changed after creation: a new
// clip list gets a new set.
//
// This first version makes the motion set table (one entry per clip, with its object-reference
// table and root-motion flag), the value layout and the record. Merging the clips' curve
// bindings into values comes with the curve binding runtime; until then every set lays out no
// values, which is what clips without a run-time form contribute anyway.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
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
    // 4 floats per constant rotation, 3 per position or scale, in transform binding order.
    uint64_t constantValueCount;
    float* constantValues;
    // One entry per clip, in input order, with the value layout.
    sorvel::MotionSetTable* motionSet;
};

// A null clip is allowed: its entry stays empty. Null when the allocator runs out.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator);
// Each id resolved (loaded when needed); an id that names no clip counts as a null clip.
AnimationSetBindings* CreateAnimationSetBindingsFromIDs(const dynamic_array<int32_t>& clipIDs, RuntimeBaseAllocator& allocator);
// Accepts null.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);
