// Lets animation clips drive a camera's "field of view" and "m_FocalLength" (binding type 37),
// through the camera's own setters. Exists from the camera class's initialisation to its
// clean-up, and only when the animation module is present.
#pragma once
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"

class CameraAnimationBinding : public GenericPropertyBinding<16>
{
public:
    static constexpr int32_t kBindingType = 37;
};

// Creates and registers the binding once; nothing without the animation module.
void CreateCameraAnimationBinding();
void DestroyCameraAnimationBinding();
// The live binding, or null.
CameraAnimationBinding* GetCameraAnimationBinding();
