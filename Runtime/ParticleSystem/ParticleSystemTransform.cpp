#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Transform* RendererTransform(const ShapeModule& shape)
{
    int32_t instanceID = 0;
    if (shape.type == ShapeType::MeshRenderer)
        instanceID = shape.m_MeshRenderer.GetInstanceID();
    else if (shape.type == ShapeType::SpriteRenderer)
        instanceID = shape.m_SpriteRenderer.GetInstanceID();
    else if (shape.type == ShapeType::SkinnedMeshRenderer)
        instanceID = shape.m_SkinnedMeshRenderer.GetInstanceID();
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    if (object == nullptr || !object->Is<Renderer>())
        return nullptr;
    if (object->Is<SkinnedMeshRenderer>())
        if (Transform* root = static_cast<SkinnedMeshRenderer*>(object)->GetRootBoneTransform())
            return root;
    return static_cast<Renderer*>(object)->GetRenderTransform();
}

bool FollowsRenderer(const ShapeModule& shape)
{
    return shape.enabled && (shape.type == ShapeType::MeshRenderer || shape.type == ShapeType::SkinnedMeshRenderer || shape.type == ShapeType::SpriteRenderer);
}

// The diagonal of (inverse world rotation x world rotation-and-scale): the lossy scale.
Vector3f LossyScale(const Matrix4x4f& world, const Quaternionf& worldRotation)
{
    Matrix4x4f inverseRotation;
    QuaternionToMatrix(Conjugate(worldRotation), inverseRotation);
    Matrix4x4f scaleOnly;
    MultiplyMatrices4x4f(inverseRotation, world, scaleOnly);
    return Vector3f(scaleOnly.Get(0, 0), scaleOnly.Get(1, 1), scaleOnly.Get(2, 2));
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length > 0.0f ? q * (1.0f / length) : q;
}

Transform* OwnTransform(const ParticleSystem& system)
{
    const GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}
}

ParticleTransformSource GetTransformSource(const ParticleSystem& system, Transform*& source)
{
    source = OwnTransform(system);
    const ShapeModule& shape = system.GetModules().shape;
    if (FollowsRenderer(shape))
    {
        if (Transform* rendererTransform = RendererTransform(shape))
            source = rendererTransform;
        return kParticleTransformRenderer;
    }
    if (system.GetReadOnlyState().moveWithTransform == kSimulationSpaceCustom)
        return kParticleTransformCustom;
    return kParticleTransformOwn;
}

void UpdateTransformState(ParticleSystem& system)
{
    Transform* transform = nullptr;
    const ParticleTransformSource kind = GetTransformSource(system, transform);
    if (transform == nullptr)
        return;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();
    const Quaternionf worldRotation = NormalizeSafe(transform->GetRotation());
    const Vector3f position(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
    if (kind == kParticleTransformRenderer || settings.scalingMode == kScalingModeHierarchy)
    {
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.localToWorld = world;
        state.particleScale = LossyScale(world, worldRotation);
    }
    else if (settings.scalingMode == kScalingModeLocal)
    {
        state.particleScale = transform->GetLocalScale();
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.localToWorld.SetTRS(position, worldRotation, state.particleScale);
    }
    else
    {
        state.particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.localToWorld.SetTR(position, worldRotation);
        state.shapeScale = LossyScale(world, worldRotation);
    }
    state.worldRotation = worldRotation;
    state.emitterMatrix = state.localToWorld;
    if (kind == kParticleTransformCustom)
    {
        // A custom transform that does not resolve leaves the emitter's own in its place.
        const Transform* custom = settings.moveWithCustomTransform;
        const Matrix4x4f customWorld = custom != nullptr ? custom->GetLocalToWorldMatrix() : world;
        Matrix4x4f inverse;
        InvertMatrix4x4Affine(customWorld, inverse);
        MultiplyMatrices4x4f(inverse, state.localToWorld, state.emitterMatrix);
        state.localToWorld = customWorld;
    }
    QuaternionToMatrix3x3(NormalizeSafe(transform->GetLocalRotation()), state.rotation);
    InvertMatrix4x4Affine(state.localToWorld, state.worldToLocal);
}

bool FollowsAnotherTransform(const ParticleSystem& system)
{
    const ShapeModule& shape = system.GetModules().shape;
    const bool followsRenderer =
        shape.enabled && (shape.type == ShapeType::MeshRenderer || shape.type == ShapeType::SkinnedMeshRenderer || shape.type == ShapeType::SpriteRenderer);
    return followsRenderer || system.GetReadOnlyState().moveWithTransform == kSimulationSpaceCustom;
}

uint64_t GetTRSInterestMask()
{
    const int32_t system = ParticleSystem::GetTransformInterestSystem();
    return system >= 0 ? uint64_t(1) << system : 0;
}

AABB GetWorldBounds(const ParticleSystemReadOnlyState& readOnlyState, const ParticleSystemState& state)
{
    const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    const AABB local(centre, state.boundsMax - centre);
    if (readOnlyState.moveWithTransform == kSimulationSpaceWorld)
        return local;
    AABB world;
    TransformAABB(local, state.localToWorld, world);
    return world;
}
