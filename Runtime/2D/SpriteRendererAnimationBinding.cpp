#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include <cstring>
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
SpriteRendererAnimationBinding* s_SpriteRendererBinding = nullptr;

SpriteRenderer* BoundRenderer(const CurveTarget& target)
{
    return target.targetObject != nullptr && target.targetObject->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(target.targetObject) : nullptr;
}
} // namespace

void SpriteRendererAnimationBinding::InitializeBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_SpriteRendererBinding != nullptr)
        return;
    s_SpriteRendererBinding = KESTU_NEW(SpriteRendererAnimationBinding, MemLabelIdentifier::Animation);
    animation->RegisterCustomBinding(TypeOf<SpriteRenderer>(), kBindingType, s_SpriteRendererBinding);
}

void SpriteRendererAnimationBinding::CleanupBinding()
{
    if (s_SpriteRendererBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(TypeOf<SpriteRenderer>(), kBindingType, nullptr);
    KESTU_DELETE(s_SpriteRendererBinding, MemLabelIdentifier::Animation);
    s_SpriteRendererBinding = nullptr;
}

SpriteRendererAnimationBinding* SpriteRendererAnimationBinding::Get()
{
    return s_SpriteRendererBinding;
}

void SpriteRendererAnimationBinding::WriteObjectReference(const CurveTarget& target, int32_t instanceID) const
{
    SpriteRenderer* renderer = BoundRenderer(target);
    if (renderer == nullptr)
        return;
    // The clip may name any object: only a sprite is stored.
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    renderer->SetSprite(object != nullptr && object->Is<Sprite>() ? instanceID : 0);
}

int32_t SpriteRendererAnimationBinding::ReadObjectReference(const CurveTarget& target) const
{
    const SpriteRenderer* renderer = BoundRenderer(target);
    return renderer != nullptr ? renderer->GetSpriteReference().GetInstanceID() : 0;
}

bool SpriteRendererAnimationBinding::MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (!isPPtrCurve || attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    binding.attribute = 0;
    return true;
}

const TypeRecord* SpriteRendererAnimationBinding::BindTarget(Object& targetObject, const GenericBinding&, CurveTarget&) const
{
    return targetObject.Is<SpriteRenderer>() ? TypeOf<Sprite>() : nullptr;
}
