#include "Runtime/Camera/CameraAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
CameraAnimationBinding* s_CameraAnimationBinding = nullptr;

Camera* AnimatedCamera(Object& target)
{
    return target.Is<Camera>() ? static_cast<Camera*>(&target) : nullptr;
}

float GetAnimatedFieldOfView(Object& target, const CurveTarget&)
{
    const Camera* camera = AnimatedCamera(target);
    return camera != nullptr ? camera->GetFieldOfView() : 0.0f;
}

void SetAnimatedFieldOfView(Object& target, const CurveTarget&, float value)
{
    if (Camera* camera = AnimatedCamera(target))
        camera->SetFieldOfViewUnlessPhysical(value);
}

float GetAnimatedFocalLength(Object& target, const CurveTarget&)
{
    const Camera* camera = AnimatedCamera(target);
    return camera != nullptr ? camera->GetFocalLength() : 0.0f;
}

void SetAnimatedFocalLength(Object& target, const CurveTarget&, float value)
{
    if (Camera* camera = AnimatedCamera(target))
        camera->SetFocalLength(value);
}
} // namespace

void CreateCameraAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_CameraAnimationBinding != nullptr)
        return;
    s_CameraAnimationBinding = KESTU_NEW(CameraAnimationBinding, MemLabelIdentifier::Animation);
    GenericPropertyBindingT<16>& table = s_CameraAnimationBinding->GetProperties();
    table.AddProperty("field of view", &NonObjectTypes::Float, &GetAnimatedFieldOfView, &SetAnimatedFieldOfView);
    table.AddProperty("m_FocalLength", &NonObjectTypes::Float, &GetAnimatedFocalLength, &SetAnimatedFocalLength);
    animation->RegisterCustomBinding(TypeOf<Camera>(), CameraAnimationBinding::kBindingType, s_CameraAnimationBinding);
}

void DestroyCameraAnimationBinding()
{
    if (s_CameraAnimationBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(TypeOf<Camera>(), CameraAnimationBinding::kBindingType, nullptr);
    KESTU_DELETE(s_CameraAnimationBinding, MemLabelIdentifier::Animation);
    s_CameraAnimationBinding = nullptr;
}

CameraAnimationBinding* GetCameraAnimationBinding()
{
    return s_CameraAnimationBinding;
}
