#include "Runtime/2D/RendererBounds.h"

bool GetRendererLocalBounds(const GameObject&, AABB&)
{
    return false;
}
