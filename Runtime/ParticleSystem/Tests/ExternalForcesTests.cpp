#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ForceFieldKernels : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        m_Field = ForceFieldParameters::Create(MemLabelIdentifier::Particles);
        m_Field->outerDistance = 2.0f;
    }
    void TearDown() override
    {
        m_Field->Release();
        ParticleUpdateTest::TearDown();
    }
    // One particle at the position with the velocity and seed; the system's storage.
    ParticleSystemParticles& One(const Vector3f& position, const Vector3f& velocity = Vector3f(0, 0, 0), uint32_t seed = 0)
    {
        ParticleSystem& system = MakeSystem();
        GiveParticles(system, 1, velocity);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (int axis = 0; axis < 3; ++axis)
            particles.position[axis][0] = position[axis];
        particles.randomSeed[0] = seed;
        return particles;
    }
    Vector3f Apply(int32_t shape, const Vector3f& position, const Vector3f& velocity = Vector3f(0, 0, 0), float dt = 0.5f, uint32_t seed = 0)
    {
        ParticleSystemParticles& particles = One(position, velocity, seed);
        ApplyForceField(shape, Matrix4x4f::identity, Matrix4x4f::identity, *m_Field, dt, 1.0f, particles, 0, 1);
        return Vector3f(particles.velocity[0][0], particles.velocity[1][0], particles.velocity[2][0]);
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(expected[axis], actual[axis], 1e-5f) << what << " axis " << axis;
    }

    ForceFieldParameters* m_Field = nullptr;
};

TEST_F(ForceFieldKernels, DirectionalForceActsInsideTheSphereOnly)
{
    m_Field->forceX.Initialize(kMinMaxCurveScalar, 3.0f);
    const struct
    {
        Vector3f position;
        float expectedX;
    } cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), 1.5f},  // inner distance 0: t = 0, inside
        {Vector3f(0.0f, 2.0f, 0.0f), 1.5f},  // exactly at the outer distance: inside
        {Vector3f(1.0f, 1.0f, 0.0f), 1.5f},
        {Vector3f(2.01f, 0.0f, 0.0f), 0.0f}, // beyond
        {Vector3f(NAN, 0.0f, 0.0f), 0.0f},   // a broken position is outside
    };
    for (const auto& c : cases)
        ExpectNear(Vector3f(c.expectedX, 0, 0), Apply(0, c.position), "force");
}

TEST_F(ForceFieldKernels, GravityPullsTowardsTheFocusShellWithoutTheStep)
{
    m_Field->gravity.Initialize(kMinMaxCurveScalar, 2.0f);
    m_Field->focus = 0.5f; // shell at 1
    m_Field->length = 2.0f;
    const struct
    {
        int32_t shape;
        Vector3f position;
        Vector3f expected;
        const char* what;
    } cases[] = {
        {0, Vector3f(1.5f, 0, 0), Vector3f(-2, 0, 0), "outside the shell: inwards"},
        {0, Vector3f(0.5f, 0, 0), Vector3f(2, 0, 0), "inside the shell: outwards"},
        {1, Vector3f(1.5f, 0, 0), Vector3f(-2, 0, 0), "hemisphere, y 0"},
        {1, Vector3f(0, -1.5f, 0), Vector3f(0, 0, 0), "hemisphere, below"},
        {2, Vector3f(0, 0.5f, 1.5f), Vector3f(0, 0, -2), "cylinder: no vertical part"},
        {2, Vector3f(1.5f, 1.0f, 0), Vector3f(0, 0, 0), "cylinder, at half its length"},
        {3, Vector3f(1.9f, 1.9f, 0), Vector3f(-2 * 0.70710678f, -2 * 0.70710678f, 0), "box corner"},
        {3, Vector3f(2.1f, 0, 0), Vector3f(0, 0, 0), "box, beyond the half-size"},
        {7, Vector3f(1.5f, 0, 0), Vector3f(0, 0, 0), "unknown shape"},
    };
    for (const auto& c : cases)
        ExpectNear(c.expected, Apply(c.shape, c.position, Vector3f(0, 0, 0), 0.25f), c.what);
    m_Field->focus = 0.0f;
    ExpectNear(Vector3f(-2, 0, 0), Apply(0, Vector3f(0.5f, 0, 0)), "focus 0 pulls every inside particle inwards");
}

TEST_F(ForceFieldKernels, ForceScalarsAllZeroSwitchOffAndOneOnEvaluatesAll)
{
    m_Field->forceX.Initialize(kMinMaxCurveTwoScalars, 0.0f);
    m_Field->forceX.minScalar = 5.0f;
    ExpectNear(Vector3f(0, 0, 0), Apply(0, Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), 1.0f), "all scalars 0");
    m_Field->forceY.Initialize(kMinMaxCurveScalar, 1.0f);
    Rand generator(0u + kForceFieldForceStream);
    const float r = ParticleRandomFloat(generator.Get());
    EXPECT_NEAR(0.3612358868f, r, 1e-7f) << "the reference draw";
    ExpectNear(Vector3f(5.0f * (1.0f - 0.3612358868f), 1, 0), Apply(0, Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), 1.0f), "y on");
}

TEST_F(ForceFieldKernels, SpinDrawsVelocityTowardsTheTangent)
{
    m_Field->spinSpeed.Initialize(kMinMaxCurveScalar, 2.0f);
    m_Field->spinAttraction.Initialize(kMinMaxCurveScalar, 0.5f);
    // Tangent at (1, 0, 0) is (0, 0, -1): v + 0.5 (2 (0, 0, -1) - v).
    ExpectNear(Vector3f(1, 0, -1), Apply(0, Vector3f(1, 0, 0), Vector3f(2, 0, 0)), "spin");
    m_Field->spinAttraction.Initialize(kMinMaxCurveScalar, -0.5f);
    ExpectNear(Vector3f(3, 0, 1), Apply(0, Vector3f(1, 0, 0), Vector3f(2, 0, 0)), "negative attraction still acts");
}

TEST_F(ForceFieldKernels, VectorFieldReadsTheVoxelUnderTheParticle)
{
    m_Field->outerDistance = 1.0f;
    m_Field->voxelWidth = m_Field->voxelHeight = m_Field->voxelDepth = 2;
    for (int i = 0; i < 8; ++i)
        m_Field->voxels.push_back(Vector4f(float(i), 0, 0, 0));
    m_Field->flowSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
    m_Field->flowAttraction.Initialize(kMinMaxCurveScalar, 1.0f);
    ExpectNear(Vector3f(5, 0, 0), Apply(0, Vector3f(0.5f, -0.5f, 0.5f)), "voxel (1, 0, 1)");
    ExpectNear(Vector3f(0, 0, 0), Apply(3, Vector3f(-1.0f, -1.0f, -1.0f)), "corner clamps to voxel 0");
    m_Field->flowAttraction.Initialize(kMinMaxCurveScalar, -1.0f);
    m_Field->gravity.Initialize(kMinMaxCurveScalar, -1.0f);
    ExpectNear(Vector3f(0.57735f, -0.57735f, 0.57735f), Apply(0, Vector3f(0.5f, -0.5f, 0.5f)), "negative attraction: flow off, gravity on");
}

TEST_F(ForceFieldKernels, DragSlowsWithoutReversing)
{
    m_Field->drag.Initialize(kMinMaxCurveScalar, 1.0f);
    ExpectNear(Vector3f(3.5f, 0, 0), Apply(0, Vector3f(0.5f, 0, 0), Vector3f(4, 0, 0)), "plain drag");
    ExpectNear(Vector3f(0, 0, 0), Apply(0, Vector3f(0.5f, 0, 0), Vector3f(0.2f, 0, 0)), "stops at 0");
    const struct
    {
        bool bySize, bySpeed;
        float size;
        float expectedX;
    } cases[] = {
        {true, false, 2.0f, 4.0f - 0.5f * float(M_PI)},
        {false, true, 1.0f, 0.0f},         // 16 x 0.5 exceeds the speed
        {false, false, 1.0f, 3.5f},
    };
    for (const auto& c : cases)
    {
        m_Field->dragBySize = c.bySize;
        m_Field->dragBySpeed = c.bySpeed;
        ParticleSystemParticles& particles = One(Vector3f(0.5f, 0, 0), Vector3f(4, 0, 0));
        particles.size[0][0] = c.size;
        ApplyForceField(0, Matrix4x4f::identity, Matrix4x4f::identity, *m_Field, 0.5f, 1.0f, particles, 0, 1);
        EXPECT_NEAR(c.expectedX, particles.velocity[0][0], 1e-5f) << c.bySize << c.bySpeed;
    }
    m_Field->dragBySize = m_Field->dragBySpeed = false;
    ParticleSystemParticles& still = One(Vector3f(0.5f, 0, 0), Vector3f(-1, 0, 0));
    still.animatedVelocity[0][0] = 1.0f;
    ApplyForceField(0, Matrix4x4f::identity, Matrix4x4f::identity, *m_Field, 0.5f, 1.0f, still, 0, 1);
    EXPECT_EQ(-1.0f, still.velocity[0][0]) << "no total speed: velocity = -animated velocity";
}

TEST_F(ForceFieldKernels, EqualDistancesAndAZeroOuterDistanceAreSafe)
{
    m_Field->forceX.Initialize(kMinMaxCurveScalar, 2.0f);
    m_Field->innerDistance = m_Field->outerDistance = 1.0f;
    ExpectNear(Vector3f(1, 0, 0), Apply(0, Vector3f(1, 0, 0)), "inner = outer: t 0, acts on the shell");
    m_Field->innerDistance = m_Field->outerDistance = 0.0f;
    ExpectNear(Vector3f(0, 0, 0), Apply(0, Vector3f(0, 0, 0)), "outer 0: off");
}

TEST_F(ForceFieldKernels, AParticleGetsTheSamePushWhereverAChunkEnds)
{
    // Every contribution on, drawn per particle, with tilt: four at a time and the last one to
    // three must give each particle what it gets alone.
    m_Field->innerDistance = 0.25f;
    m_Field->focus = 0.5f;
    m_Field->randomTiltX = 0.1f;
    m_Field->randomTiltZ = 0.05f;
    m_Field->forceX.Initialize(kMinMaxCurveTwoScalars, 2.0f);
    m_Field->forceX.minScalar = -1.0f;
    m_Field->gravity.Initialize(kMinMaxCurveScalar, 0.5f);
    m_Field->spinSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
    m_Field->spinAttraction.Initialize(kMinMaxCurveTwoScalars, 0.2f);
    m_Field->drag.Initialize(kMinMaxCurveScalar, 0.3f);
    m_Field->flowSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
    m_Field->flowAttraction.Initialize(kMinMaxCurveScalar, 0.1f);
    m_Field->voxelWidth = m_Field->voxelHeight = m_Field->voxelDepth = 2;
    for (int i = 0; i < 8; ++i)
        m_Field->voxels.push_back(Vector4f(float(i & 1), float((i >> 1) & 1), float(i >> 2), 0.0f));
    std::vector<float> reference;
    const std::vector<size_t> cuts[] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 10}, {0, 5}, {0, 6}, {0, 7}, {0, 3, 5, 6, 10}};
    for (const std::vector<size_t>& chunks : cuts)
    {
        ParticleSystem& system = MakeSystem();
        GiveParticles(system, 10, Vector3f(0.5f, 0, 0));
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 10; ++i)
        {
            particles.position[0][i] = 0.3f * float(i) - 1.2f, particles.position[1][i] = 0.3f, particles.position[2][i] = 0.15f * float(i);
            particles.randomSeed[i] = uint32_t(i * 2654435761u);
        }
        particles.position[0][9] = 3.0f; // outside
        for (size_t k = 0; k + 1 < chunks.size(); ++k)
            ApplyForceField(0, Matrix4x4f::identity, Matrix4x4f::identity, *m_Field, 0.5f, 1.0f, particles, chunks[k], chunks[k + 1]);
        std::vector<float> pushed;
        for (size_t i = 0; i < chunks.back(); ++i)
            for (int axis = 0; axis < 3; ++axis)
                pushed.push_back(particles.velocity[axis][i]);
        if (reference.empty())
        {
            reference = pushed;
            EXPECT_NE(0.5f, reference[0]) << "an inside particle is pushed";
            EXPECT_EQ(0.5f, reference[27]) << "the outside one is not";
        }
        pushed.resize(std::min(pushed.size(), reference.size()));
        EXPECT_EQ(std::vector<float>(reference.begin(), reference.begin() + pushed.size()), pushed) << chunks.back() << " particles in "
                                                                                                  << chunks.size() - 1 << " chunks";
    }
}

TEST_F(ForceFieldKernels, TiltRotatesAboutZThenX)
{
    m_Field->gravity.Initialize(kMinMaxCurveScalar, 1.0f);
    m_Field->randomTiltX = m_Field->randomTiltZ = 0.5f;
    m_Field->length = 100.0f;
    const float rx = ParticleRandom01(0, kForceFieldTiltXStream);
    const float rz = ParticleRandom01(0, kForceFieldTiltZStream);
    EXPECT_NEAR(0.5274963975f, rx, 1e-7f);
    EXPECT_NEAR(0.8758337498f, rz, 1e-7f);
    // Cylinder gravity at (1, 0, 0): the tilted p loses its y, then the tilt is undone.
    const float a = float(M_PI) * (rx - 0.5f), b = float(M_PI) * (rz - 0.5f);
    const Vector3f tilted(std::cos(b), std::cos(a) * std::sin(b), std::sin(a) * std::sin(b));
    const Vector3f flat(tilted.x, 0.0f, tilted.z);
    // R^T flat, R = Rx(a) Rz(b).
    const Vector3f afterX(flat.x, std::cos(a) * flat.y + std::sin(a) * flat.z, -std::sin(a) * flat.y + std::cos(a) * flat.z);
    Vector3f direction(std::cos(b) * afterX.x + std::sin(b) * afterX.y, -std::sin(b) * afterX.x + std::cos(b) * afterX.y, afterX.z);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    ExpectNear(Vector3f(-direction.x / length, -direction.y / length, -direction.z / length), Apply(2, Vector3f(1, 0, 0)), "tilted cylinder");
}

class ExternalForcesApply : public ParticleUpdateTest
{
protected:
    ParticleSystem& ForcedSystem(int32_t space = kSimulationSpaceWorld)
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.enabled = false;
        system.GetModules().externalForces.enabled = true;
        system.GetReadOnlyState().moveWithTransform = space;
        system.GetState().boundsMin = Vector3f(-10, -10, -10);
        system.GetState().boundsMax = Vector3f(10, 10, 10);
        return system;
    }
    static ExternalForceEntry Wind(uint16_t mode, const Matrix4x4f& matrix, float strength, float radius = 0.0f)
    {
        return ExternalForceEntry{matrix, kExternalForceWind, mode, strength, radius, nullptr};
    }
    // One step of the real update with the entries gathered first (before the module's own
    // gathering, which finds no wind manager here).
    static void Step(ParticleSystem& system, std::initializer_list<ExternalForceEntry> entries, float dt = 0.5f)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), dt);
        for (const ExternalForceEntry& entry : entries)
            data.forceFields.push_back(entry);
        UpdateSystem(data, 0, 0);
    }
    static Vector3f Velocity(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
};

TEST_F(ExternalForcesApply, DirectionalWindPushesAlongTheUnnormalisedForwardAxis)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    const struct
    {
        float multiplier, scale, expectedZ;
    } cases[] = {
        {1.0f, 1.0f, 1.5f}, // 0.5 x 3 x 1
        {1.0f, 2.0f, 3.0f},
        {2.0f, 1.0f, 3.0f},
        {0.0f, 1.0f, 0.0f},
        {-1.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        ParticleSystem& system = ForcedSystem();
        system.GetModules().externalForces.multiplier = c.multiplier;
        GiveParticles(system, 2, Vector3f(0, 0, 0));
        Matrix4x4f zone;
        zone.SetScale(Vector3f(c.scale, c.scale, c.scale));
        Step(system, {Wind(WindSource::kDirectional, zone, 3.0f)});
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(c.expectedZ, Velocity(system, i).z, 1e-5f) << c.multiplier << " " << c.scale;
            EXPECT_EQ(0.0f, Velocity(system, i).x);
        }
    }
}

TEST_F(ExternalForcesApply, SphericalWindFallsOffToTheRadius)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    for (const float radius : {4.0f, 0.0f})
    {
        ParticleSystem& system = ForcedSystem();
        // Particles at x = 0 .. 5 around a zone at the origin; k = 0.5 x 2.
        GiveParticles(system, 6, Vector3f(0, 0, 0));
        Matrix4x4f zone;
        zone.SetIdentity();
        Step(system, {Wind(WindSource::kSpherical, zone, 2.0f, radius), Wind(5, zone, 100.0f, radius)});
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 6; ++i)
        {
            const float f = std::min(float(i) / 4.0f, 1.0f);
            const float expected = radius > 0.0f && i > 0 ? 1.0f * (1.0f - f * f) : 0.0f;
            EXPECT_NEAR(expected, particles.velocity[0][i], 1e-5f) << "radius " << radius << " particle " << i;
        }
    }
}

TEST_F(ExternalForcesApply, SphericalWindGivesTheSamePushWhereverAChunkEnds)
{
    const float centre[3] = {0.25f, -0.5f, 0.125f};
    std::vector<float> reference;
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{0, 7}, std::vector<size_t>{0, 1, 7}, std::vector<size_t>{0, 3, 5, 6, 7}})
    {
        ParticleSystem& system = ForcedSystem();
        GiveParticles(system, 7, Vector3f(0, 0, 0));
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 7; ++i)
            particles.position[1][i] = 0.3f * float(i);
        particles.position[0][6] = centre[0], particles.position[1][6] = centre[1], particles.position[2][6] = centre[2];
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            ApplySphericalWind(particles, cuts[k], cuts[k + 1], centre, 4.0f, 0.5f);
        std::vector<float> pushed;
        for (size_t i = 0; i < 7; ++i)
            for (int axis = 0; axis < 3; ++axis)
                pushed.push_back(particles.velocity[axis][i]);
        if (reference.empty())
            reference = pushed;
        EXPECT_EQ(reference, pushed) << cuts.size() - 1 << " chunks";
        EXPECT_EQ(0.0f, pushed[18]) << "the centre gets nothing";
        // Particle 1 at (1, 0.3, 0): 0.5 (1 - f^2) along its unit offset.
        const float dx = 0.75f, dy = 0.8f, dz = -0.125f, d = std::sqrt(dx * dx + dy * dy + dz * dz), f = d / 4.0f;
        EXPECT_NEAR(0.5f * (1.0f - f * f) * dy / d, pushed[4], 1e-6f);
    }
}

TEST_F(ExternalForcesApply, ForceFieldsAreCulledByTheirSphereAndReleased)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    ForceFieldParameters* field = ForceFieldParameters::Create(MemLabelIdentifier::Particles);
    field->outerDistance = 1.0f;
    field->forceX.Initialize(kMinMaxCurveScalar, 2.0f);
    const struct
    {
        Vector3f position;
        float scale;
        uint16_t kind;
        float expectedX;
        const char* what;
    } cases[] = {
        {Vector3f(0, 0, 0), 1.0f, 0, 1.0f, "over the particle"},
        {Vector3f(12, 0, 0), 1.0f, 0, 0.0f, "misses the bounds"},
        {Vector3f(12, 0, 0), 3.0f, 0, 0.0f, "reaches the bounds, not the particle"},
        {Vector3f(0, 0, 0), 1.0f, 4, 0.0f, "unknown kind"},
    };
    for (const auto& c : cases)
    {
        ParticleSystem& system = ForcedSystem();
        GiveParticles(system, 1, Vector3f(0, 0, 0));
        Matrix4x4f matrix;
        matrix.SetScale(Vector3f(c.scale, c.scale, c.scale));
        matrix.Get(0, 3) = c.position.x;
        field->AddRef();
        Step(system, {ExternalForceEntry{matrix, c.kind, 0, 0.0f, 0.0f, field}});
        EXPECT_NEAR(c.expectedX, Velocity(system, 0).x, 1e-5f) << c.what;
        EXPECT_EQ(1, field->GetRefCount()) << "the context released its reference: " << c.what;
    }
    field->Release();
}

TEST_F(ExternalForcesApply, LocalSimulationMapsThroughTheEmitter)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = ForcedSystem(kSimulationSpaceLocal);
    // An emitter moved to x = 5 and scaled 2: world-to-local halves a world vector.
    Transform& transform = *system.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(5, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    UpdateTransformState(system);
    system.GetState().boundsMin = Vector3f(-10, -10, -10);
    system.GetState().boundsMax = Vector3f(10, 10, 10);
    GiveParticles(system, 1, Vector3f(0, 0, 0));
    Matrix4x4f zone;
    zone.SetIdentity();
    Step(system, {Wind(WindSource::kDirectional, zone, 4.0f)});
    EXPECT_NEAR(1.0f, Velocity(system, 0).z, 1e-5f) << "0.5 x 4 x (0, 0, 0.5)";
}

class ExternalForcesGather : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        // The engine's manager when start-up made one, else one of the test's own.
        if (GetIWind() == nullptr)
            m_OwnWind = std::make_unique<WindManager>();
    }
    void TearDown() override
    {
        ParticleUpdateTest::TearDown();
        m_OwnWind.reset();
    }
    GameObject& Holder(uint32_t layer)
    {
        GameObject& gameObject = MakeEmpty("Influence").GetGameObject();
        gameObject.SetLayer(layer);
        return gameObject;
    }
    WindSource& Zone(uint32_t layer)
    {
        WindSource& source = *static_cast<WindSource*>(AddComponent(Holder(layer), TypeOf<WindSource>()));
        source.m_WindMain = 2.0f;
        GetIWind()->GetWindSources().PushBack(source.GetWindNode());
        return source;
    }
    ParticleSystemForceField& Field(uint32_t layer)
    {
        return *static_cast<ParticleSystemForceField*>(AddComponent(Holder(layer), TypeOf<ParticleSystemForceField>()));
    }

    std::unique_ptr<WindManager> m_OwnWind;
};

TEST_F(ExternalForcesGather, LayerAndListPassesTakeEachActiveFieldOnce)
{
    ParticleSystem& system = MakeSystem();
    WindSource& zone = Zone(3);
    Zone(4).GetGameObject().Deactivate(kNormalDeactivate);
    ParticleSystemForceField& onThree = Field(3);
    ParticleSystemForceField& onFive = Field(5);
    ParticleSystemForceField& disabled = Field(5);
    disabled.SetEnabled(false);
    ParticleSystemForceField& inactive = Field(5);
    inactive.GetGameObject().Deactivate(kNormalDeactivate);
    ASSERT_EQ(2u, GetForceFieldRegistry()->fields.size()) << "only enabled fields on active objects are registered";
    const ForceFieldParameters* three = onThree.GetParameters();
    const ForceFieldParameters* five = onFive.GetParameters();
    const PPtr<ParticleSystemForceField> none;
    PPtr<ParticleSystemForceField> notAField;
    notAField.SetInstanceID(zone.GetInstanceID());
    const struct
    {
        int32_t filter;
        uint32_t mask;
        std::vector<PPtr<ParticleSystemForceField>> list;
        int winds;
        std::vector<const ForceFieldParameters*> fields;
        const char* what;
    } cases[] = {
        {1, 0xFFFFFFFFu, {}, 0, {}, "list only and an empty list"},
        {0, 0xFFFFFFFFu, {&onFive}, 1, {three, five}, "every layer, in registry order; the list is not read"},
        {0, 1u << 3, {}, 1, {three}, "layer 3"},
        {2, 1u << 3, {&onThree, &onFive, &onFive, &disabled, &inactive, none, notAField}, 1, {three, five}, "both: each once"},
        {2, 0, {&onThree, &onFive}, 0, {three, five}, "mask 0 skips the layer pass"},
        {1, 0xFFFFFFFFu, {&onThree, &onThree}, 0, {three}, "named twice"},
    };
    for (const auto& c : cases)
    {
        ExternalForcesModule& module = system.GetModules().externalForces;
        module.influenceFilter = c.filter;
        module.influenceMask.m_Bits = c.mask;
        module.influenceList.assign(c.list.data(), c.list.data() + c.list.size());
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.1f);
        module.Gather(data);
        int winds = 0;
        std::vector<const ForceFieldParameters*> fields;
        for (const ExternalForceEntry& entry : data.forceFields)
        {
            if (entry.kind == kExternalForceWind)
            {
                ++winds;
                EXPECT_EQ(2.0f, entry.windStrength) << c.what;
            }
            else
                fields.push_back(entry.forceField);
        }
        EXPECT_EQ(c.winds, winds) << c.what;
        std::vector<const ForceFieldParameters*> expected = c.fields;
        if (c.filter == 0)
            EXPECT_EQ(expected, fields) << c.what << ": registry order";
        std::sort(fields.begin(), fields.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, fields) << c.what;
        for (const ForceFieldParameters* field : fields)
            EXPECT_EQ(1 + std::count(fields.begin(), fields.end(), field), field->GetRefCount()) << c.what;
    }
    EXPECT_EQ(1, three->GetRefCount()) << "released with the contexts";
    EXPECT_EQ(1, five->GetRefCount());
    disabled.SetEnabled(true);
    EXPECT_EQ(3u, GetForceFieldRegistry()->fields.size());
    DestroyObjectHighLevel(&disabled.GetGameObject());
    EXPECT_EQ(2u, GetForceFieldRegistry()->fields.size()) << "a destroyed field leaves the registry";
}

TEST_F(ExternalForcesGather, AChangedTextureCopiesASharedRecordAndCachesItsVoxels)
{
    ParticleSystem& system = MakeSystem();
    Texture3D* texture = CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBAFloat, false));
    float* texels = reinterpret_cast<float*>(texture->GetImageData());
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c)
            texels[i * 4 + c] = float(i) + 0.25f * float(c);

    ForceFieldParameters* component = ForceFieldParameters::Create(MemLabelIdentifier::Particles);
    component->vectorTexture = texture;
    ForceFieldParameters* other = component;
    other->AddRef(); // a second holder of the record
    Matrix4x4f matrix;
    matrix.SetIdentity();
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.1f);
        AppendForceFieldEntry(data, component, matrix);
        ASSERT_NE(other, component) << "shared: copied first";
        EXPECT_TRUE(other->voxels.empty()) << "the other holder keeps the old record";
        ASSERT_EQ(1u, data.forceFields.size());
        EXPECT_EQ(component, data.forceFields[0].forceField);
        EXPECT_EQ(2, component->GetRefCount());
        EXPECT_EQ(1, other->GetRefCount());
        ASSERT_EQ(8u, component->voxels.size());
        EXPECT_EQ(2, component->voxelWidth);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Vector4f(float(i), float(i) + 0.25f, float(i) + 0.5f, float(i) + 0.75f), component->voxels[i]) << i;
        // Cached: the next gathering neither copies nor rebuilds.
        ForceFieldParameters* before = component;
        AppendForceFieldEntry(data, component, matrix);
        EXPECT_EQ(before, component);
        EXPECT_EQ(3, component->GetRefCount());
    }
    EXPECT_EQ(1, component->GetRefCount()) << "the context released both references";
    DestroySingleObject(texture);
    component->vectorTexture = PPtr<Texture3D>();
    component->cachedTextureID = 77; // differs: rebuilt from a texture that is gone
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.1f);
        AppendForceFieldEntry(data, component, matrix);
        EXPECT_TRUE(component->voxels.empty());
        EXPECT_EQ(0, component->voxelWidth);
        component->shape = 0xFFFF;
        AppendForceFieldEntry(data, component, matrix);
        EXPECT_EQ(4, data.forceFields[1].kind) << "never read as a wind zone";
    }
    component->Release();
    other->Release();
}

TEST_F(ExternalForcesGather, WindStrengthPulsesWithTheThirdFactor)
{
    const struct
    {
        float main, magnitude, frequency, time, expected;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 0.0f, 1.999f},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.1233338f},
        {2.0f, 0.0f, 1.0f, 3.0f, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, ComputeWindStrength(c.main, c.magnitude, c.frequency, c.time), 1e-6f) << c.time;
}
} // namespace
} // namespace particletest
