#include "Runtime/2D/RendererBounds.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

bool GetRendererLocalBounds(const GameObject& gameObject, AABB& bounds)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    const Transform* transform = gameObject.QueryTransform();
    if (renderer == nullptr || transform == nullptr)
        return false;
    const AABB world = renderer->GetWorldAABB();
    if (world.m_Extent.x == 0.0f && world.m_Extent.y == 0.0f && world.m_Extent.z == 0.0f)
        return false;
    TransformAABB(world, transform->GetWorldToLocalMatrix(), bounds);
    return true;
}
