// Lets animation clips drive a rect transform's float fields by name: the local position's z
// and the x and y of the anchors, anchored position, size delta and pivot, all written through
// the rect transform's own setters (binding type 28). Exists from the rect transform's class
// initialisation to its clean-up, and only when the animation module is present.
#pragma once
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"

class RectTransformPropertyBinding : public GenericPropertyBinding<16>
{
public:
    static constexpr int32_t kBindingType = 28;

    static void InitializeBinding();
    static void CleanupBinding();
    // The live binding, or null.
    static RectTransformPropertyBinding* Get();
};
