// The animation module's interface to the rest of the engine (GetModuleInterface<IAnimation>(),
// null when the module is absent): classes register the bindings through which clips drive their properties.
#pragma once
#include <cstdint>

class IAnimationBinding;
struct TypeRecord;

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Registers (or, with null, removes) the binding of a class for a binding type.
    virtual void RegisterAnimationBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding) = 0;
};
