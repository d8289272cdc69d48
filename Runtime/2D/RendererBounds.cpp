#include "Runtime/2D/RendererBounds.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

bool GetRendererLocalBounds(Renderer* renderer, AABB& bounds)
{
    bounds = AABB(Vector3f::Zero, Vector3f::Zero);
    if (renderer == nullptr)
        return false;
    const BaseRendererData& info = renderer->GetTransformInfo();
    if (info.localAABB.m_Extent == Vector3f::Zero)
        return false;
    const Transform* renderTransform = renderer->GetRenderTransform();
    const Matrix4x4f worldToLocal = renderTransform != nullptr ? renderTransform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    Matrix4x4f m;
    MultiplyMatrices4x4f(worldToLocal, info.worldMatrix, m);
    TransformAABB(info.localAABB, m, bounds);
    return true;
}

bool GetGameObjectRendererLocalBounds(const GameObject& gameObject, AABB& bounds)
{
    return GetRendererLocalBounds(gameObject.QueryComponent<Renderer>(), bounds);
}

AABB GetRendererWorldBoundsOrEmpty(Renderer* renderer)
{
    return renderer != nullptr ? renderer->GetWorldAABB() : AABB(Vector3f::Zero, Vector3f::Zero);
}
