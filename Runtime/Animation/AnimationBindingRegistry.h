// Where the modules of the bound classes register their custom bindings (types 20-39): the
// registrations in order, and the binding of each custom type number. Lives while the animation
// module is loaded. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class IAnimationBinding;
struct TypeRecord;

struct AnimationBindingRegistry
{
    static constexpr int32_t kCustomBindingTypeCount = 40;

    struct Registration
    {
        const TypeRecord* type;
        int32_t bindingType;
        IAnimationBinding* binding;
    };
    dynamic_array<Registration> registrations{MemLabelIdentifier::Animation};
    IAnimationBinding* customBindings[kCustomBindingTypeCount] = {};
};

// Null while the animation module is not loaded.
AnimationBindingRegistry* GetAnimationBindingRegistry();
void CreateAnimationBindingRegistry();
void DestroyAnimationBindingRegistry();

// Appends the registration and sets the binding of the type number (a later registration of the
// same number replaces it). A number outside 0-39 is logged and ignored.
void RegisterCustomBinding(AnimationBindingRegistry& registry, const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding);
