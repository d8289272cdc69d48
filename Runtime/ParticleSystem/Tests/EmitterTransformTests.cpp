#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Utilities/Random.h"

namespace particletest
{
namespace
{
class EmitterTransform : public ParticleComponentTest
{
protected:
    static void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    }
    static Vector3f Column(const Matrix4x4f& m, int column) { return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column)); }
};

TEST_F(EmitterTransform, ScalingModesSendTheScaleToParticlesOrShapes)
{
    Transform& parent = MakeEmpty("Parent");
    parent.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    parent.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ParticleSystem& system = MakeSystem("Sparks", &parent);
    TransformOf(system).SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    struct Case
    {
        int32_t mode;
        float particleScale, shapeScale, matrixScale;
    };
    const Case cases[] = {
        {kScalingModeHierarchy, 6.0f, 1.0f, 6.0f},
        {kScalingModeLocal, 3.0f, 1.0f, 3.0f}, // the parent's scale left out of the matrix
        {kScalingModeShape, 1.0f, 6.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        system.GetReadOnlyState().scalingMode = c.mode;
        UpdateTransformState(system);
        const ParticleSystemState& state = system.GetState();
        ExpectVector(Vector3f(c.particleScale, c.particleScale, c.particleScale), state.particleScale, "particle scale");
        ExpectVector(Vector3f(c.shapeScale, c.shapeScale, c.shapeScale), state.shapeScale, "shape scale");
        EXPECT_NEAR(c.matrixScale, Magnitude(Column(state.localToWorld, 0)), 1e-5f) << c.mode;
        ExpectVector(Vector3f(1.0f, 2.0f, 3.0f), Column(state.localToWorld, 3), "position");
    }
}

TEST_F(EmitterTransform, CustomSpaceExpressesTheEmitterInTheCustomFrame)
{
    Transform& frame = MakeEmpty("Frame");
    frame.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    ParticleSystem& system = MakeSystem();
    TransformOf(system).SetPosition(Vector3f(12.0f, 1.0f, 0.0f));
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.moveWithTransform = kSimulationSpaceCustom;
    settings.moveWithCustomTransform = &frame;
    UpdateTransformState(system);
    ExpectVector(Vector3f(10.0f, 0.0f, 0.0f), Column(system.GetState().localToWorld, 3), "the frame");
    ExpectVector(Vector3f(2.0f, 1.0f, 0.0f), Column(system.GetState().emitterMatrix, 3), "the emitter in the frame");
    // A custom transform that does not resolve: the emitter's own takes its place.
    settings.moveWithCustomTransform = static_cast<const Transform*>(nullptr);
    UpdateTransformState(system);
    ExpectVector(Vector3f(12.0f, 1.0f, 0.0f), Column(system.GetState().localToWorld, 3), "own frame");
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, system.GetState().emitterMatrix, 1e-5f));
}

TEST_F(EmitterTransform, WorldToLocalUndoesLocalToWorld)
{
    Transform& parent = MakeEmpty("Parent");
    ParticleSystem& system = MakeSystem("Sparks", &parent);
    Rand random(20261231);
    auto uniform = [&random](float low, float high) { return low + (high - low) * random.GetFloat(); };
    for (int i = 0; i < 50; ++i)
    {
        const Vector3f euler(uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f));
        const Vector3f parentEuler(uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f));
        const Vector3f scale(uniform(0.3f, 3.0f), uniform(0.3f, 3.0f), uniform(0.3f, 3.0f));
        const Vector3f position(uniform(-50.0f, 50.0f), uniform(-50.0f, 50.0f), uniform(-50.0f, 50.0f));
        const float parentScale = uniform(0.5f, 2.0f);
        const Quaternionf rotation = EulerToQuaternion(euler, kOrderZXY);
        const Quaternionf parentRotation = EulerToQuaternion(parentEuler, kOrderZXY);
        parent.SetLocalRotation(parentRotation);
        parent.SetLocalScale(Vector3f(parentScale, parentScale, parentScale));
        Transform& own = TransformOf(system);
        own.SetLocalPosition(position);
        own.SetLocalRotation(rotation);
        own.SetLocalScale(scale);
        system.GetReadOnlyState().scalingMode = i % 3;
        UpdateTransformState(system);
        const ParticleSystemState& state = system.GetState();
        Matrix4x4f product;
        MultiplyMatrices4x4f(state.worldToLocal, state.localToWorld, product);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-5f)) << i;

        // Hierarchy mode against glm's own composition of the two levels.
        if (system.GetReadOnlyState().scalingMode != kScalingModeHierarchy)
            continue;
        const glm::quat glmParent(parentRotation.w, parentRotation.x, parentRotation.y, parentRotation.z);
        const glm::quat glmOwn(rotation.w, rotation.x, rotation.y, rotation.z);
        const glm::mat4 world = glm::mat4_cast(glmParent) * glm::scale(glm::mat4(1.0f), glm::vec3(parentScale)) *
            glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) * glm::mat4_cast(glmOwn) *
            glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, scale.z));
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(world[column][row], state.localToWorld.Get(row, column), 1e-3f * (column == 3 ? 50.0f : 1.0f)) << i;
    }
}

TEST_F(EmitterTransform, WorldBoundsFollowTheSimulationSpace)
{
    ParticleSystem& system = MakeSystem();
    TransformOf(system).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    UpdateTransformState(system);
    ParticleSystemState& state = system.GetState();
    state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    state.boundsMax = Vector3f(1.0f, 3.0f, 1.0f);
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.moveWithTransform = kSimulationSpaceLocal;
    AABB local = GetWorldBounds(settings, state);
    ExpectVector(Vector3f(5.0f, 1.0f, 0.0f), local.m_Center, "local centre");
    ExpectVector(Vector3f(1.0f, 2.0f, 1.0f), local.m_Extent, "local extent");
    settings.moveWithTransform = kSimulationSpaceWorld;
    AABB world = GetWorldBounds(settings, state);
    ExpectVector(Vector3f(0.0f, 1.0f, 0.0f), world.m_Center, "world centre");
}

TEST_F(EmitterTransform, PlayTakesTheTransformAndWatchesIt)
{
    ParticleSystem& system = MakeSystem();
    system.Stop(false);
    TransformOf(system).SetPosition(Vector3f(0.0f, 4.0f, 0.0f));
    system.Play(false);
    EXPECT_FLOAT_EQ(4.0f, system.GetState().emitterMatrix.Get(1, 3));
    EXPECT_NE(0u, GetTRSInterestMask());
}
} // namespace
} // namespace particletest
