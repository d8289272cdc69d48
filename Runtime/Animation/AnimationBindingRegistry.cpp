#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
AnimationBindingRegistry* s_Registry = nullptr;
}

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return s_Registry;
}

void CreateAnimationBindingRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = KESTU_NEW(AnimationBindingRegistry, MemLabelIdentifier::Animation);
}

void DestroyAnimationBindingRegistry()
{
    KESTU_DELETE(s_Registry, MemLabelIdentifier::Animation);
    s_Registry = nullptr;
}

void RegisterCustomBinding(AnimationBindingRegistry& registry, const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding)
{
    if (bindingType < 0 || bindingType >= AnimationBindingRegistry::kCustomBindingTypeCount)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, "Custom animation binding type %d is out of range (0-%d)", bindingType,
            AnimationBindingRegistry::kCustomBindingTypeCount - 1);
        return;
    }
    registry.registrations.push_back(AnimationBindingRegistry::Registration{type, bindingType, binding});
    registry.customBindings[bindingType] = binding;
}
