#include <gtest/gtest.h>
#include <glm/gtx/euler_angles.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/ContentBuild/ParticleSystemStoredForms.h"

using namespace shapemath;

namespace shapetest
{
using curvetest::PutConstant;
using transfertest::ByteLayout;
using transfertest::Bytes;

namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;
const float kPi = 3.14159265f;

// An older stored form: the fields up to the shape kind, then the named floats and flags, and
// the radius and arc as controls from version 4 on.
struct StoredShape
{
    int version = 5;
    int32_t type = 0;
    std::vector<std::pair<const char*, float>> floats;
    std::vector<std::pair<const char*, bool>> flags;
    MultiModeParameter radius{kLabel, true};
    MultiModeParameter arc{kLabel, true};
    MultiModeParameter meshSpawn{kLabel, true}; // stored with a value it must not have
    StoredShape()
    {
        radius.Reset(1.0f);
        arc.Reset(360.0f);
        meshSpawn.Reset(7.0f);
        meshSpawn.mode = 2;
    }
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(meshSpawn, "m_MeshSpawn");
        for (auto& f : floats)
            transfer.Transfer(f.second, f.first);
        for (auto& f : flags)
            transfer.Transfer(f.second, f.first);
        transfer.Align();
        if (version >= 4)
        {
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
    }
};

void ReadStored(StoredShape& stored, ShapeModule& module)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    transfertest::ReadTolerant(tree, bytes, module);
}

// The current layout with the given values for the clamped fields.
struct ShapeBytes
{
    int32_t type = 4;
    float angle = 25.0f;
    float radius = 1.0f;
    float arc = 360.0f;
    int32_t placementMode = 0;
    int32_t uvChannel = 0;
    Bytes Lay() const
    {
        ByteLayout b;
        b.Put<uint8_t>(1).Pad(3);
        b.Put(type).Put(angle).Put(5.0f);
        b.Put(0.5f).Put(2.0f).Put(-1.0f); // box thickness, the last two clamped
        b.Put(1.0f).Put(0.2f);
        b.Put(1.0f).Put(2.0f).Put(3.0f); // position
        b.Put(0.0f).Put(90.0f).Put(0.0f);
        b.Put(1.0f).Put(1.0f).Put(1.0f);
        b.Put(placementMode).Put<int32_t>(0).Put(0.0f);
        b.Put<int32_t>(1).Put(0.0f);
        PutConstant(b, 1.0f);
        for (int32_t id = 11; id <= 15; ++id)
            b.Reference(id);
        b.Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(0).Pad(1);
        b.Reference(16);
        b.Put<int32_t>(3).Put(0.0f).Put(uvChannel);
        b.Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(0).Pad(1);
        b.Put(0.0f).Put(0.0f).Put(0.0f);
        b.Put(radius).Put<int32_t>(0).Put(0.0f);
        PutConstant(b, 1.0f);
        b.Put(arc).Put<int32_t>(3).Put(0.0f);
        PutConstant(b, 1.0f);
        return b.Bytes();
    }
};
}

// The stored forms name the referenced classes, so their modules are registered.
// No module of the player declares the skinned renderer: the tests register it.
const TestModules kShapeModules = {.modules = {"ParticleSystem", "Transform", "Graphics", "Misc", "Mesh", "Shaders", "Camera", "2D"},
    .classes = {DeclareClass<SkinnedMeshRenderer>("SkinnedMeshRenderer")},
    .gameObjects = true,
    .messageHandlers = &particletest::InitializeParticleClasses,
    .activeScene = true,
    .registerModules = true};

class ShapeModuleData : public particletest::ParticleComponentTest
{
protected:
    void SetUp() override { SetUpTestModules(kShapeModules); }
};

TEST_F(ShapeModuleData, ResetGivesTheDefaultsAndKeepsReferences)
{
    ShapeModule module(kLabel);
    module.m_Mesh = PPtr<Mesh>(42);
    module.angle = 3.0f;
    module.arc.speed.Initialize(kMinMaxCurveTwoScalars, 4.0f);
    module.Reset();
    EXPECT_EQ(42, module.m_Mesh.GetInstanceID());
    EXPECT_EQ(ShapeType::Cone, module.type);
    EXPECT_EQ(25.0f, module.angle);
    EXPECT_EQ(5.0f, module.length);
    EXPECT_EQ(1.0f, module.radiusThickness);
    EXPECT_EQ(0.2f, module.donutRadius);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), module.m_Scale);
    EXPECT_TRUE(module.m_UseMeshColors);
    EXPECT_EQ(3, module.m_TextureClipChannel);
    EXPECT_EQ(1.0f, module.radius.value);
    EXPECT_EQ(360.0f, module.arc.value);
    for (const MultiModeParameter* p : {&module.radius, &module.arc, &module.m_MeshSpawn})
    {
        EXPECT_EQ(kMinMaxCurveScalar, p->speed.minMaxState);
        EXPECT_EQ(1.0f, p->speed.scalar);
    }
}

TEST_F(ShapeModuleData, TheLayoutReadsBytesLaidOutByHandAndClampsThem)
{
    const struct
    {
        const char* what;
        ShapeBytes bytes;
        int32_t type;
        float angle, radius, arc;
        int32_t placementMode, uvChannel;
    } cases[] = {
        {"in range", {}, 4, 25.0f, 1.0f, 360.0f, 0, 0},
        {"kind above", {25}, 20, 25.0f, 1.0f, 360.0f, 0, 0},
        {"kind below", {-3}, 0, 25.0f, 1.0f, 360.0f, 0, 0},
        {"wide angle, zero radius, long arc", {4, 120.0f, 0.0f, 400.0f}, 4, 90.0f, 0.0001f, 360.0f, 0, 0},
        {"placement and channel", {4, 25.0f, 1.0f, 360.0f, 5, 9}, 4, 25.0f, 1.0f, 360.0f, 2, 7},
    };
    for (const auto& c : cases)
    {
        const Bytes bytes = c.bytes.Lay();
        ShapeModule module(kLabel);
        EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, module)) << c.what;
        EXPECT_EQ(c.type, module.type) << c.what;
        EXPECT_EQ(c.angle, module.angle) << c.what;
        EXPECT_EQ(c.radius, module.radius.value) << c.what;
        EXPECT_EQ(c.arc, module.arc.value) << c.what;
        EXPECT_EQ(3, module.arc.mode) << c.what;
        EXPECT_EQ(c.placementMode, module.placementMode) << c.what;
        EXPECT_EQ(c.uvChannel, module.m_TextureUVChannel) << c.what;
        EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.0f), module.boxThickness) << c.what;
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), module.m_Position) << c.what;
        EXPECT_EQ(1, module.m_MeshSpawn.mode) << c.what;
        EXPECT_EQ(11, module.m_Mesh.GetInstanceID()) << c.what;
        EXPECT_EQ(15, module.m_SpriteRenderer.GetInstanceID()) << c.what;
        EXPECT_EQ(16, module.m_Texture.GetInstanceID()) << c.what;
        EXPECT_FALSE(module.m_UseMeshMaterialIndex) << c.what;
        EXPECT_TRUE(module.m_UseMeshColors) << c.what;
    }
}

TEST_F(ShapeModuleData, TheWriterWritesTheValueThenClampsIt)
{
    ShapeModule module(kLabel);
    module.angle = -5.0f;
    const Bytes bytes = transfertest::Write(module);
    EXPECT_EQ(-5.0f, transfertest::Load<float>(bytes, 8));
    EXPECT_EQ(0.0f, module.angle);
}

TEST_F(ShapeModuleData, OlderFormsAreUpgraded)
{
    {
        StoredShape v3;
        v3.version = 3;
        v3.type = 1;
        v3.floats = {{"radius", 2.0f}};
        ShapeModule module(kLabel);
        module.arc.value = 10.0f;
        module.radius.mode = 2;
        ReadStored(v3, module);
        EXPECT_EQ(ShapeType::Sphere, module.type);
        EXPECT_EQ(0.0f, module.radiusThickness);
        EXPECT_EQ(2.0f, module.radius.value);
        EXPECT_EQ(0, module.radius.mode);
        EXPECT_EQ(360.0f, module.arc.value);
    }
    {
        StoredShape box;
        box.version = 4;
        box.type = ShapeType::Box;
        box.floats = {{"boxX", 2.0f}, {"boxY", 3.0f}};
        ShapeModule module(kLabel);
        ReadStored(box, module);
        EXPECT_EQ(Vector3f(2.0f, 3.0f, 1.0f), module.m_Scale);
        StoredShape mesh;
        mesh.version = 4;
        mesh.type = ShapeType::Mesh;
        mesh.floats = {{"m_MeshScale", 1.5f}};
        ReadStored(mesh, module);
        EXPECT_EQ(Vector3f(1.5f, 1.5f, 1.5f), module.m_Scale);
    }
    for (const auto& [type, arc] : {std::pair{ShapeType::Hemisphere, 360.0f}, std::pair{ShapeType::Cone, 90.0f}})
    {
        StoredShape v5;
        v5.type = type;
        v5.arc.value = 90.0f;
        ShapeModule module(kLabel);
        ReadStored(v5, module);
        EXPECT_EQ(arc, module.arc.value) << type;
    }
    for (const auto& [version, stored, amount] : {std::tuple{2, true, 1.0f}, std::tuple{2, false, 0.0f}, std::tuple{3, true, 0.5f}})
    {
        StoredShape old;
        old.version = version;
        old.flags = {{"randomDirection", stored}};
        ShapeModule module(kLabel);
        module.randomDirectionAmount = 0.5f;
        ReadStored(old, module);
        EXPECT_EQ(amount, module.randomDirectionAmount) << version << stored;
    }
    {
        // The mesh-spawn control has no value: a stored one is skipped.
        StoredShape current;
        current.version = 6;
        ShapeModule module(kLabel);
        ReadStored(current, module);
        EXPECT_EQ(0.0f, module.m_MeshSpawn.value);
        EXPECT_EQ(2, module.m_MeshSpawn.mode);
    }
}

TEST_F(ShapeModuleData, TheTypeTreeNamesEveryField)
{
    ShapeModule module(kLabel);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    transfertest::BuildTree(module, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("ShapeModule", root.Type());
    EXPECT_EQ(6, root.GetNode().m_Version);
    EXPECT_EQ("enabled type angle length boxThickness radiusThickness donutRadius m_Position m_Rotation m_Scale placementMode "
              "m_MeshMaterialIndex m_MeshNormalOffset m_MeshSpawn m_Mesh m_MeshRenderer m_SkinnedMeshRenderer m_Sprite m_SpriteRenderer "
              "m_UseMeshMaterialIndex m_UseMeshColors alignToDirection m_Texture m_TextureClipChannel m_TextureClipThreshold "
              "m_TextureUVChannel m_TextureColorAffectsParticles m_TextureAlphaAffectsParticles m_TextureBilinearFiltering "
              "randomDirectionAmount sphericalDirectionAmount randomPositionAmount radius arc",
        transfertest::ChildNames(root));
    const std::pair<const char*, const char*> types[] = {{"type", "int"}, {"angle", "float"}, {"boxThickness", "Vector3f"},
        {"alignToDirection", "bool"}, {"m_MeshSpawn", "MultiModeParameter"}, {"m_Mesh", "PPtr<Mesh>"},
        {"m_MeshRenderer", "PPtr<MeshRenderer>"}, {"m_SkinnedMeshRenderer", "PPtr<SkinnedMeshRenderer>"}, {"m_Sprite", "PPtr<Sprite>"},
        {"m_SpriteRenderer", "PPtr<SpriteRenderer>"}, {"m_Texture", "PPtr<Texture2D>"}, {"arc", "MultiModeParameter"}};
    for (const auto& [name, type] : types)
        EXPECT_STREQ(type, transfertest::FindChild(root, name).Type()) << name;
    EXPECT_EQ("mode spread speed", transfertest::ChildNames(transfertest::FindChild(root, "m_MeshSpawn")));
    EXPECT_EQ("value mode spread speed", transfertest::ChildNames(transfertest::FindChild(root, "radius")));
    EXPECT_STREQ("MinMaxCurve", transfertest::FindChild(transfertest::FindChild(root, "arc"), "speed").Type());

    module.m_Mesh = PPtr<Mesh>(1);
    module.m_MeshRenderer = PPtr<MeshRenderer>(2);
    module.m_SkinnedMeshRenderer = PPtr<Kestu::Component>(3);
    module.m_Sprite = PPtr<Sprite>(4);
    module.m_SpriteRenderer = PPtr<SpriteRenderer>(5);
    module.m_Texture = PPtr<Texture2D>(6);
    std::vector<int32_t> order;
    PPtrVisitTransfer visit([](void* user, int32_t id, uint32_t) {
        static_cast<std::vector<int32_t>*>(user)->push_back(id);
        return id;
    }, &order, false);
    visit.Transfer(module, "Base");
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), order);
}

TEST_F(ShapeModuleData, SpeedProgressTakesTheUpperBound)
{
    ShapeModule module(kLabel);
    module.radius.speed.Initialize(kMinMaxCurveScalar, 2.0f);
    module.arc.speed.Initialize(kMinMaxCurveTwoScalars, 1.0f);
    module.arc.speed.scalar = 3.0f;
    module.UpdateSpeedProgress(0.25f, 0.5f);
    EXPECT_EQ(1.0f, module.m_RadiusProgress);
    EXPECT_EQ(0.0f, module.m_PrevRadiusProgress);
    EXPECT_EQ(1.5f, module.m_ArcProgress);
    module.UpdateSpeedProgress(0.25f, 0.5f);
    EXPECT_EQ(2.0f, module.m_RadiusProgress);
    EXPECT_EQ(1.0f, module.m_PrevRadiusProgress);
    EXPECT_EQ(1.0f, module.m_MeshSpawnProgress);
    module.ResetSeed(3);
    EXPECT_EQ(0.0f, module.m_RadiusProgress);
    EXPECT_EQ(0.0f, module.m_PrevArcProgress);
}

TEST(ShapeRandom, LanesStartAtSeedZeroAndReseedPerLane)
{
    ShapeModule module(kLabel);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(0u, module.m_Random.words[RandomLanes::kX + lane]);
        EXPECT_EQ(1u, module.m_Random.words[RandomLanes::kY + lane]);
        EXPECT_EQ(0x6C078966u, module.m_Random.words[RandomLanes::kZ + lane]);
        EXPECT_EQ(0x714ACB3Fu, module.m_Random.words[RandomLanes::kW + lane]);
    }
    alignas(16) float first[4];
    _mm_store_ps(first, module.m_Random.NextFloat4());
    for (float v : first)
        EXPECT_NEAR(0.5841397f, v, 1e-7f);
    module.ResetSeed(100);
    for (int lane = 0; lane < 4; ++lane)
    {
        const Rand expected(100 + 367 * lane);
        EXPECT_EQ(expected.x, module.m_Random.words[RandomLanes::kX + lane]);
        EXPECT_EQ(expected.w, module.m_Random.words[RandomLanes::kW + lane]);
    }
}

TEST(ShapeFastMath, ApproximationsStayCloseToTheLibrary)
{
    float worstSin = 0.0f, worstCos = 0.0f;
    for (int i = 0; i <= 20000; ++i)
    {
        const float angle = -4.0f * kPi + 8.0f * kPi * float(i) / 20000.0f;
        math::float4 c;
        const math::float4 s = FastSinCos(math::Splat(angle * 0.15915494f), c);
        worstSin = std::max(worstSin, std::fabs(math::Lane<0>(s) - std::sin(angle)));
        worstCos = std::max(worstCos, std::fabs(math::Lane<0>(c) - std::cos(angle)));
    }
    EXPECT_LT(worstSin, 2e-6f);
    EXPECT_LT(worstCos, 2e-6f);

    float worstAtan = 0.0f;
    for (int i = 0; i < 360; ++i)
    {
        const float a = float(i) * kPi / 180.0f;
        for (float r : {0.01f, 1.0f, 50.0f})
        {
            const float n = r * std::sin(a), d = r * std::cos(a);
            worstAtan = std::max(worstAtan, std::fabs(math::Lane<0>(FastAtan2(math::Splat(n), math::Splat(d))) - std::atan2(n, d)));
        }
    }
    EXPECT_LT(worstAtan, 2e-6f);
    // A denominator of -0 counts as negative.
    EXPECT_NEAR(kPi / 2.0f, math::Lane<0>(FastAtan2(math::Splat(1.0f), math::Splat(-0.0f))), 2e-6f);
    EXPECT_NEAR(-kPi / 2.0f, math::Lane<0>(FastAtan2(math::Splat(-1.0f), math::Splat(0.0f))), 2e-6f);
    EXPECT_NEAR(kPi, math::Lane<0>(FastAtan2(math::Splat(0.0f), math::Splat(-0.0f))), 2e-6f);
    EXPECT_NEAR(kPi - 0.5f, math::Lane<0>(FastAtan2(math::Splat(std::sin(0.5f)), math::Splat(-std::cos(0.5f)))), 2e-6f);

    float worstCube = 0.0f;
    for (float x = 1e-6f; x <= 1.0f; x *= 1.01f)
        worstCube = std::max(worstCube, std::fabs(math::Lane<0>(FastCubeRoot(math::Splat(x))) - std::cbrt(x)) / std::cbrt(x));
    // A quadratic for the power of two: within 0.6 %.
    EXPECT_LT(worstCube, 6e-3f);

    const ShapeVector4 zero = SafeNormalize(ShapeVector4{math::Zero(), math::Zero(), math::Zero()});
    EXPECT_EQ(0.0f, math::Lane<0>(zero.x));
    EXPECT_EQ(1.0f, math::Lane<0>(zero.z));
    EXPECT_EQ(0.0f, math::Lane<0>(FastSqrt(math::Zero())));
    for (float x : {1e-20f, 0.3f, 2.0f, 12345.0f})
    {
        const float r = math::Lane<0>(math::Rsqrt(math::Splat(x)));
        const float exact = 1.0f / std::sqrt(x);
        EXPECT_LE(std::fabs(r - exact), std::nextafter(exact, 1e30f) - exact) << x;
    }
}

namespace
{
// count particles at the origin heading along z, room for whole groups of four.
struct ShapeBuffer
{
    ParticleSystemParticles particles{kLabel};
    explicit ShapeBuffer(size_t count, bool rotation3D = false, bool axes = false)
    {
        const size_t room = (count + 3) & ~size_t(3);
        particles.SetCapacity(room);
        particles.SetParticleCount(room);
        if (rotation3D)
            particles.Add3DRotation();
        if (axes)
            particles.AddAxisOfRotation();
        for (size_t i = 0; i < room; ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                particles.position[axis][i] = 0.0f;
                particles.velocity[axis][i] = axis == 2 ? 1.0f : 0.0f;
                if (rotation3D || axis == 2)
                    particles.rotation[axis][i] = 0.0f;
            }
    }
    Vector3f Position(size_t i) const { return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]); }
    Vector3f Velocity(size_t i) const { return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]); }
};

// A module of that kind with seeded lanes; a circle emits on its rim.
struct TestShape : ShapeModule
{
    explicit TestShape(int32_t kind) : ShapeModule(kLabel)
    {
        type = kind;
        ResetSeed(12345);
        if (kind == ShapeType::Circle)
            radiusThickness = 0.0f;
    }
};

void Emit(ShapeModule& module, ShapeBuffer& buffer, size_t count, EmissionTimeStep births = {0.0f, 0.0f})
{
    module.EmitParticles(Vector3f(1.0f, 1.0f, 1.0f), buffer.particles, births, Matrix4x4f::identity, 0, false, uint32_t(count));
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The angle around z in [0, 2 pi).
float AngleOf(const Vector3f& p)
{
    const float a = std::atan2(p.y, p.x);
    return a < 0.0f ? a + 2.0f * kPi : a;
}

// How many coordinates lie on a face of the unit box.
int OnFaces(const Vector3f& p)
{
    return int(std::fabs(std::fabs(p.x) - 0.5f) < 1e-6f) + int(std::fabs(std::fabs(p.y) - 0.5f) < 1e-6f) + int(std::fabs(std::fabs(p.z) - 0.5f) < 1e-6f);
}

bool SameLanes(const RandomLanes& a, const RandomLanes& b)
{
    return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
}

// The shape-space position and direction of one group of four after the placement step.
struct Placed
{
    ShapeBuffer buffer{4, true, true};
    RandomLanes random;
    ShapeVector4 positions, directions;
    Placed(Vector3f p, Vector3f d, float randomDirection = 0.0f, float spherical = 0.0f, float randomPosition = 0.0f, uint16_t flags = 0,
        const ShapeMatrix* shape = nullptr)
    {
        random.SetSeedPerLane(9);
        positions = ShapeVector4{math::Splat(p.x), math::Splat(p.y), math::Splat(p.z)};
        directions = ShapeVector4{math::Splat(d.x), math::Splat(d.y), math::Splat(d.z)};
        const ShapeMatrix identity = BuildShapeMatrix(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        ApplyPlacement(Matrix4x4f::identity, shape != nullptr ? *shape : identity, buffer.particles, 0, positions, directions, random,
            randomDirection, spherical, randomPosition, flags);
    }
};
}

TEST(ShapePlacement, AmountsDrawOnlyWhenSetAndRandomiseAsAsked)
{
    Placed none(Vector3f(1, 2, 3), Vector3f(0, 0, 2));
    RandomLanes untouched;
    untouched.SetSeedPerLane(9);
    EXPECT_TRUE(SameLanes(untouched, none.random));
    EXPECT_EQ(Vector3f(1, 2, 3), none.buffer.Position(0));
    EXPECT_EQ(Vector3f(0, 0, 1), none.buffer.Velocity(2));

    // The random direction itself: the unit vector of the first two draws.
    Placed random(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1.0f);
    RandomLanes expected;
    expected.SetSeedPerLane(9);
    alignas(16) float r1[4], r2[4];
    _mm_store_ps(r1, expected.NextFloat4());
    _mm_store_ps(r2, expected.NextFloat4());
    for (int lane = 0; lane < 4; ++lane)
    {
        const float z = 2.0f * r2[lane] - 1.0f, rho = std::sqrt(1.0f - z * z), phi = r1[lane] * 2.0f * kPi;
        const Vector3f v = random.buffer.Velocity(lane);
        EXPECT_NEAR(rho * std::cos(phi), v.x, 2e-5f);
        EXPECT_NEAR(rho * std::sin(phi), v.y, 2e-5f);
        EXPECT_NEAR(z, v.z, 2e-5f);
    }
    EXPECT_TRUE(SameLanes(expected, random.random));

    Placed moved(Vector3f(1, 0, 0), Vector3f(0, 0, 1), 0.0f, 0.0f, 2.0f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(2.0f, Length(moved.buffer.Position(lane) - Vector3f(1, 0, 0)), 1e-5f);

    Placed degenerate(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f, 0.5f);
    EXPECT_EQ(Vector3f(0, 0, 1), degenerate.buffer.Velocity(0));
}

TEST(ShapePlacement, TheShapeMatrixTurnsScalesAndMatchesEulerAngles)
{
    const ShapeMatrix turned = BuildShapeMatrix(Vector3f(0, 0, 0), Vector3f(0, 90, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    Placed aimed(Vector3f(0, 0, 1), Vector3f(0, 0, 1), 0.0f, 0.0f, 0.0f, 0, &turned);
    EXPECT_NEAR(1.0f, aimed.buffer.Velocity(0).x, 1e-5f);
    EXPECT_NEAR(1.0f, aimed.buffer.Position(0).x, 1e-5f);
    EXPECT_NEAR(0.0f, aimed.buffer.Position(0).z, 1e-5f);

    const float angles[][3] = {{30, 45, 60}, {-120, 10, 200}, {90, -90, 45}, {5, 300, -17}};
    for (const auto& a : angles)
    {
        const ShapeMatrix m = BuildShapeMatrix(Vector3f(0, 0, 0), Vector3f(a[0], a[1], a[2]), Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        const glm::mat4 g = glm::eulerAngleYXZ(glm::radians(a[1]), glm::radians(a[0]), glm::radians(a[2]));
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(g[c][r], m.columns[c][r], 1e-5f) << a[0] << " " << a[1] << " " << a[2];
    }

    const ShapeMatrix stretched = BuildShapeMatrix(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(2, 1, 1), Vector3f(1, 1, 1));
    Placed wide(Vector3f(1, 1, 0), Vector3f(1, 1, 0), 0.0f, 0.0f, 0.0f, 0, &stretched);
    EXPECT_EQ(Vector3f(2, 1, 0), wide.buffer.Position(0));
    EXPECT_NEAR(2.0f / std::sqrt(5.0f), wide.buffer.Velocity(0).x, 1e-6f);
    EXPECT_NEAR(1.0f, Length(wide.buffer.Velocity(0)), 1e-6f);
}

TEST(ShapePlacement, AlignmentAndRotationAxes)
{
    Placed up(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f, 0.0f, 0.0f, 0x0101);
    EXPECT_NEAR(-kPi / 2.0f, up.buffer.particles.rotation[0][0], 1e-6f);
    EXPECT_NEAR(-kPi / 2.0f, up.buffer.particles.rotation[1][0], 1e-6f);
    EXPECT_EQ(0.0f, up.buffer.particles.rotation[2][0]);
    // Axis from the direction: (-d.y, d.x, 0) normalised.
    EXPECT_NEAR(-1.0f, up.buffer.particles.axisOfRotation[0][0], 1e-6f);
    EXPECT_NEAR(0.0f, up.buffer.particles.axisOfRotation[1][0], 1e-6f);
    // Along z: from the offset instead, and (0, 1, 0) when that is short too.
    Placed offset(Vector3f(2, 0, 0), Vector3f(0, 0, 1), 0.0f, 0.0f, 0.0f, 0x0100);
    EXPECT_NEAR(1.0f, offset.buffer.particles.axisOfRotation[1][0], 1e-6f);
    EXPECT_NEAR(0.0f, offset.buffer.particles.axisOfRotation[0][0], 1e-6f);
    Placed centre(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 0.0f, 0.0f, 0.0f, 0x0100);
    EXPECT_EQ(Vector3f(0, 1, 0), Vector3f(centre.buffer.particles.axisOfRotation[0][0], centre.buffer.particles.axisOfRotation[1][0],
                                     centre.buffer.particles.axisOfRotation[2][0]));
    // Without the flags nothing turns.
    Placed plain(Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(0.0f, plain.buffer.particles.rotation[0][0]);
    // Alignment towards +x: yaw atan2(x, -z) = pi/2, no pitch.
    Placed side(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.0f, 0.0f, 0.0f, 0x0001);
    EXPECT_NEAR(0.0f, side.buffer.particles.rotation[0][0], 1e-6f);
    EXPECT_NEAR(kPi / 2.0f, side.buffer.particles.rotation[1][0], 2e-6f);
}

TEST(ShapePlacement, AWholeLastGroupIsWritten)
{
    TestShape module(ShapeType::Box);
    ShapeBuffer buffer(8);
    for (int axis = 0; axis < 3; ++axis)
        buffer.particles.position[axis][7] = 99.0f;
    Emit(module, buffer, 5);
    const Vector3f scratch = buffer.Position(7) - Vector3f(99.0f, 99.0f, 99.0f);
    EXPECT_NE(Vector3f(0, 0, 0), scratch) << "lanes 5-7 are scratch, written too";
    EXPECT_LT(Length(scratch), 1.0f);
}

TEST(ShapeKernels, PointsLieOnTheirShapes)
{
    const size_t n = 100000;
    const struct
    {
        const char* what;
        int32_t type;
        float thickness;
        float angle;
        bool (*onShape)(const Vector3f& p, const Vector3f& d);
    } cases[] = {
        {"sphere surface", ShapeType::Sphere, 0.0f, 25.0f, [](const Vector3f& p, const Vector3f&) { return std::fabs(Length(p) - 2.0f) < 1e-5f; }},
        {"hemisphere", ShapeType::Hemisphere, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f&) { return p.z >= 0.0f && Length(p) <= 2.0f + 1e-5f; }},
        {"straight cone", ShapeType::Cone, 1.0f, 0.0f, [](const Vector3f& p, const Vector3f& d) { return p.z == 0.0f && d == Vector3f(0, 0, 1); }},
        {"flat cone", ShapeType::Cone, 1.0f, 90.0f, [](const Vector3f&, const Vector3f& d) { return std::fabs(d.z) < 1e-6f; }},
        {"filled cone base", ShapeType::Cone, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f&) { return Length(p) >= 0.0316f * 2.0f - 1e-5f && Length(p) <= 2.0f + 1e-5f; }},
        {"circle ring", ShapeType::Circle, 0.5f, 25.0f, [](const Vector3f& p, const Vector3f& d) { return p.z == 0.0f && Length(p) >= 1.0f - 1e-5f && Length(p) <= 2.0f + 1e-5f && d.z == 0.0f; }},
        {"edge", ShapeType::Edge, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f& d) { return p.y == 0.0f && p.z == 0.0f && std::fabs(p.x) <= 2.0f && d == Vector3f(0, 1, 0); }},
        {"donut surface", ShapeType::Donut, 0.0f, 25.0f, [](const Vector3f& p, const Vector3f&) {
             const float ring = std::sqrt(p.x * p.x + p.y * p.y) - 2.0f;
             return std::fabs(std::sqrt(ring * ring + p.z * p.z) - 0.2f) < 1e-5f;
         }},
        {"box", ShapeType::Box, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f& d) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) <= 0.5f && d == Vector3f(0, 0, 1); }},
        {"rectangle", ShapeType::Rectangle, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f&) { return p.z == 0.0f && std::max(std::fabs(p.x), std::fabs(p.y)) <= 0.5f; }},
        {"box shell", ShapeType::BoxShell, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f&) {
             return OnFaces(p) >= 1;
         }},
        {"box edge", ShapeType::BoxEdge, 1.0f, 25.0f, [](const Vector3f& p, const Vector3f&) {
             return OnFaces(p) >= 2;
         }},
    };
    for (const auto& c : cases)
    {
        TestShape module(c.type);
        module.radius.value = 2.0f;
        module.radiusThickness = c.thickness;
        module.angle = c.angle;
        ShapeBuffer buffer(n);
        Emit(module, buffer, n);
        size_t misses = 0;
        for (size_t i = 0; i < n; ++i)
            misses += c.onShape(buffer.Position(i), buffer.Velocity(i)) ? 0 : 1;
        EXPECT_EQ(0u, misses) << c.what;
    }
}

TEST(ShapeKernels, VolumesFillUniformly)
{
    const size_t n = 100000;
    const struct
    {
        const char* what;
        int32_t type;
        float thickness;
        float inner;   // fraction of the radius
        float share;   // expected share of the points beyond it (or inside it with below)
        bool below;
    } cases[] = {
        {"ball beyond 0.79 R", ShapeType::Sphere, 1.0f, 0.79f, 1.0f - 0.79f * 0.79f * 0.79f, false},
        {"ring inside 0.75 R", ShapeType::Circle, 0.5f, 0.75f, (0.75f * 0.75f - 0.25f) / 0.75f, true},
        {"edge in the left quarter", ShapeType::Edge, 1.0f, -0.5f, 0.25f, true},
    };
    for (const auto& c : cases)
    {
        TestShape module(c.type);
        module.radiusThickness = c.thickness;
        ShapeBuffer buffer(n);
        Emit(module, buffer, n);
        size_t hits = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const float r = c.type == ShapeType::Edge ? buffer.Position(i).x : Length(buffer.Position(i));
            hits += (c.below ? r < c.inner : r > c.inner) ? 1 : 0;
        }
        EXPECT_NEAR(c.share, float(hits) / float(n), 0.01f) << c.what;
    }
}

TEST(ShapeKernels, ConeDirectionsStayInsideTheCone)
{
    TestShape module(ShapeType::Cone);
    module.randomDirectionAmount = 1.0f;
    ShapeBuffer buffer(10000);
    Emit(module, buffer, 10000);
    const float cosA = std::cos(25.0f * kPi / 180.0f);
    for (size_t i = 0; i < 10000; ++i)
        ASSERT_GE(buffer.Velocity(i).z, cosA - 1e-5f) << i;
}

TEST(ShapeKernels, AConeVolumeOfNoLengthStaysOnItsBase)
{
    TestShape volume(ShapeType::ConeVolume);
    volume.length = 0.0f;
    TestShape cone(ShapeType::Cone);
    ShapeBuffer a(400), b(400);
    Emit(volume, a, 400);
    Emit(cone, b, 400);
    for (size_t i = 0; i < 400; ++i)
        ASSERT_EQ(0.0f, a.Position(i).z);
    EXPECT_EQ(a.Position(0), b.Position(0)) << "the same first draw";
    EXPECT_NE(a.Position(4), b.Position(4)) << "one more draw per group";
}

TEST(ShapeKernels, EachKindDrawsItsNumbersPerGroup)
{
    const struct
    {
        int32_t type;
        int draws;
    } cases[] = {{ShapeType::Box, 3}, {ShapeType::BoxShell, 7}, {ShapeType::BoxEdge, 7}, {ShapeType::Rectangle, 2}, {ShapeType::Sphere, 3}, {ShapeType::Circle, 2}, {ShapeType::ConeVolume, 3},
        {ShapeType::Mesh, 0}, {1, 0}};
    for (const auto& c : cases)
    {
        TestShape module(c.type);
        RandomLanes expected = module.m_Random;
        for (int i = 0; i < 3 * c.draws; ++i)
            expected.Next();
        ShapeBuffer buffer(12);
        Emit(module, buffer, 12);
        EXPECT_TRUE(SameLanes(expected, module.m_Random)) << c.type;
        if (c.draws == 0)
            EXPECT_EQ(Vector3f(0, 0, 0), buffer.Position(3)) << c.type;
    }
}

TEST(ShapeModes, AnglesAndDistancesFollowTheMode)
{
    auto degreesOf = [](const ShapeBuffer& buffer, size_t i) { return AngleOf(buffer.Position(i)) * 180.0f / kPi; };
    const struct
    {
        const char* what;
        float arc;
        uint32_t count;
        std::vector<float> degrees;
    } bursts[] = {
        {"four on a full circle", 360.0f, 4, {0, 90, 180, 270}},
        {"four on a half circle", 180.0f, 4, {0, 60, 120, 180}},
        {"one", 360.0f, 1, {0}},
        {"six", 360.0f, 6, {0, 60, 120, 180, 240, 300}},
    };
    for (const auto& c : bursts)
    {
        TestShape module(ShapeType::Circle);
        module.radiusThickness = 0.0f;
        module.arc.value = c.arc;
        module.arc.mode = 3;
        ShapeBuffer buffer(c.count);
        Emit(module, buffer, c.count);
        for (size_t i = 0; i < c.count; ++i)
        {
            float d = degreesOf(buffer, i);
            if (d > 359.9f)
                d -= 360.0f;
            EXPECT_NEAR(c.degrees[i], d, 1e-3f) << c.what << " " << i;
        }
    }

    // Random in quarter steps on a full circle.
    TestShape stepped(ShapeType::Circle);
    stepped.arc.spread = 0.25f;
    ShapeBuffer steps(1000);
    Emit(stepped, steps, 1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        const float d = degreesOf(steps, i);
        const float nearest = std::round(d / 90.0f) * 90.0f;
        ASSERT_NEAR(nearest, d, 1e-3f) << i;
    }

    // Loop from 0.9 to 1.1 turns: the last born near 1.1 turns wrap to small angles.
    TestShape looping(ShapeType::Circle);
    looping.arc.mode = 1;
    looping.m_PrevArcProgress = 0.9f;
    looping.m_ArcProgress = 1.1f;
    ShapeBuffer loop(4);
    Emit(looping, loop, 4, EmissionTimeStep{1.0f / 3.0f, 0.0f});
    EXPECT_NEAR(36.0f, degreesOf(loop, 0), 1e-2f) << "t = 0: 1.1 turns";
    EXPECT_NEAR(324.0f, degreesOf(loop, 3), 1e-2f) << "t = 1: 0.9 turns";
    EXPECT_NEAR(0.0f, std::fmod(degreesOf(loop, 0) + degreesOf(loop, 3), 360.0f), 1e-2f);
    // A negative progress wraps to the range plus it.
    looping.m_PrevArcProgress = looping.m_ArcProgress = -0.25f;
    ShapeBuffer negative(4);
    Emit(looping, negative, 4);
    EXPECT_NEAR(270.0f, degreesOf(negative, 0), 1e-2f);

    // PingPong at 0.75 turns on a half circle: going back, just below 90 degrees.
    TestShape pingPong(ShapeType::Circle);
    pingPong.arc.mode = 2;
    pingPong.arc.value = 180.0f;
    pingPong.m_ArcProgress = pingPong.m_PrevArcProgress = 0.75f;
    ShapeBuffer back(4);
    Emit(pingPong, back, 4);
    const float angle = AngleOf(back.Position(0));
    EXPECT_LT(angle, kPi / 2.0f);
    EXPECT_NEAR(kPi / 2.0f, angle, 1e-4f);

    // A burst along the edge: -R, 0, +R.
    TestShape edge(ShapeType::Edge);
    edge.radius.mode = 3;
    ShapeBuffer line(3);
    Emit(edge, line, 3);
    EXPECT_NEAR(-1.0f, line.Position(0).x, 1e-6f);
    EXPECT_NEAR(0.0f, line.Position(1).x, 1e-6f);
    EXPECT_NEAR(1.0f, line.Position(2).x, 1e-6f);

    // No arc: every mode gives the angle 0, never a NaN.
    for (int32_t mode = 0; mode < 4; ++mode)
    {
        TestShape empty(ShapeType::Circle);
        empty.arc.value = 0.0f;
        empty.arc.mode = mode;
        empty.m_ArcProgress = 0.3f;
        ShapeBuffer flat(4);
        Emit(empty, flat, 4);
        EXPECT_EQ(0.0f, flat.Position(0).y) << mode;
        EXPECT_FALSE(std::isnan(flat.Position(0).x)) << mode;
    }
}

namespace
{
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A sampler over the given pixels, nearest and everything affecting particles.
ShapeTextureSampler SamplerOf(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    ShapeTextureSampler sampler;
    sampler.pixels = pixels.data();
    sampler.width = width;
    sampler.height = height;
    return sampler;
}

uint32_t AgeBits(const ParticleSystemParticles& particles, size_t i)
{
    uint32_t bits;
    std::memcpy(&bits, &particles.agePercent[i], sizeof(bits));
    return bits;
}
}

class ShapeTexture : public ShapeModuleData
{
protected:
    void SetUp() override
    {
        ShapeModuleData::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        ShapeModuleData::TearDown();
    }
    Texture2D* NewTexture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
    {
        Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        EXPECT_TRUE(texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(pixels.data()), int64_t(pixels.size())));
        m_Textures.push_back(texture);
        return texture;
    }
    GraphicsCaps m_SavedCaps;
    GfxDeviceRecorder m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(ShapeTexture, TheByteProductIsTheQuotientBy255Rounded)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(uint32_t(std::lround(double(a * b) / 255.0)), MultiplyColorBytes(a, b)) << a << " " << b;
}

TEST_F(ShapeTexture, TexelsTintClipAndBlend)
{
    const std::vector<uint32_t> halfGrey = {Rgba(128, 64, 255, 200)};
    const struct
    {
        const char* what;
        int32_t threshold;
        bool colour, alpha;
        uint32_t expected; // a white opaque particle's colour afterwards
        bool dies;
    } cases[] = {
        {"tinted", 0, true, true, Rgba(128, 64, 255, 200), false},
        {"alpha only", 0, false, true, Rgba(255, 255, 255, 200), false},
        {"colour only", 0, true, false, Rgba(128, 64, 255, 255), false},
        {"passes the threshold", 200, true, true, Rgba(128, 64, 255, 200), false},
        {"clipped", 201, true, true, Rgba(128, 64, 255, 0), true},
        {"threshold 1 clips all", 256, true, true, Rgba(128, 64, 255, 0), true},
    };
    for (const auto& c : cases)
    {
        ShapeTextureSampler sampler = SamplerOf(halfGrey, 1, 1);
        sampler.clipThreshold = c.threshold;
        sampler.colorAffects = c.colour;
        sampler.alphaAffects = c.alpha;
        ShapeBuffer buffer(4);
        for (size_t i = 0; i < 4; ++i)
        {
            buffer.particles.color[i] = 0xFFFFFFFFu;
            buffer.particles.agePercent[i] = 10.0f;
        }
        ModulateParticleColors(sampler, buffer.particles, 0, 3, math::Splat(0.5f), math::Splat(0.5f));
        EXPECT_EQ(c.expected, buffer.particles.color[0]) << c.what;
        EXPECT_EQ(c.dies ? 0x42C80001u : AgeBits(buffer.particles, 1) , AgeBits(buffer.particles, 0)) << c.what;
        if (c.dies)
        {
            EXPECT_EQ(0x42C80001u, AgeBits(buffer.particles, 2)) << c.what;
            EXPECT_EQ(10.0f, buffer.particles.agePercent[3]) << c.what << ": past the new particles";
        }
    }

    // Black | white at u = 0.5: bilinear weight trunc(0.5 * 255) = 127, 255 * 127 / 256 rounded down.
    const std::vector<uint32_t> ramp = {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255)};
    ShapeTextureSampler bilinear = SamplerOf(ramp, 2, 1);
    bilinear.bilinear = true;
    uint32_t texels[4];
    SampleShapeTexture(bilinear, math::Splat(0.5f), math::Zero(), texels);
    EXPECT_EQ(Rgba(126, 126, 126, 126), texels[0]);
    ShapeTextureSampler nearest = SamplerOf(ramp, 2, 1);
    SampleShapeTexture(nearest, math::Set(0.0f, 0.49f, 0.5f, 1.0f), math::Zero(), texels);
    EXPECT_EQ((std::vector<uint32_t>{ramp[0], ramp[0], ramp[1], ramp[1]}), std::vector<uint32_t>(texels, texels + 4));
}

TEST_F(ShapeTexture, TheModuleSamplesItsCachedPixels)
{
    TestShape module(ShapeType::Rectangle);
    const std::vector<uint32_t> red = {Rgba(255, 0, 0, 255), Rgba(255, 0, 0, 255)};
    Texture2D* texture = NewTexture(2, 1, red);
    module.m_Texture = PPtr<Texture2D>(texture->GetInstanceID());
    module.RefreshTextureCache();
    ShapeBuffer buffer(8);
    for (size_t i = 0; i < 8; ++i)
        buffer.particles.color[i] = 0xFFFFFFFFu;
    Emit(module, buffer, 8);
    EXPECT_EQ(Rgba(255, 0, 0, 255), buffer.particles.color[5]);

    // Resized after caching: sampled with the cached size until the cache is refreshed.
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(2, PrepareTextureSampler(module).width);
    EXPECT_EQ(2u, module.m_TexturePixels.size());
    module.RefreshTextureCache();
    EXPECT_EQ(4, PrepareTextureSampler(module).width);
    EXPECT_EQ(16u, module.m_TexturePixels.size());

    // A texture whose pixels cannot be read is never sampled, with an error naming it once.
    texture->Apply(false, true);
    module.m_TexturePixelsWidth = 0; // as if resized: read again
    LogCollector log(LogCollector::kQuietConsole);
    module.RefreshTextureCache();
    module.RefreshTextureCache();
    ASSERT_EQ(std::vector<std::string>{"Ensure Read/Write is enabled on the Particle System's Texture."}, log.Messages());
    EXPECT_EQ(texture->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_TRUE(module.m_TexturePixels.empty());
    EXPECT_EQ(nullptr, PrepareTextureSampler(module).pixels);
    ShapeBuffer untouched(4);
    for (size_t i = 0; i < 4; ++i)
        untouched.particles.color[i] = 0x11223344u;
    Emit(module, untouched, 4);
    EXPECT_EQ(0x11223344u, untouched.particles.color[0]);

    module.m_Texture = PPtr<Texture2D>();
    module.RefreshTextureCache();
    EXPECT_EQ(nullptr, module.m_ResolvedTexture);
}
// Two systems emitting on two job threads place their particles exactly as when they emit one
// after the other on one thread: each emission touches only its own module and storage.
TEST(ShapeEmissionConcurrency, TwoSystemsOnTwoThreadsMatchOneThread)
{
    constexpr size_t kCount = 100000;
    struct Run
    {
        TestShape module;
        ShapeBuffer buffer;
        explicit Run(int32_t kind) : module(kind), buffer(kCount)
        {
            module.arc.mode = kind == ShapeType::Sphere ? 0 : 1; // one at random, one looping
            module.UpdateSpeedProgress(0.0f, 0.3f);
            module.randomDirectionAmount = 0.5f;
        }
        static void Emit(void* data)
        {
            Run& run = *static_cast<Run*>(data);
            shapetest::Emit(run.module, run.buffer, kCount, EmissionTimeStep{1.0f / kCount, 0.0f});
        }
    };
    Run serialA(ShapeType::Sphere), serialB(ShapeType::Donut);
    Run::Emit(&serialA);
    Run::Emit(&serialB);

    if (!IsJobQueueCreated())
        InitializeJobSystem(2);
    Run parallelA(ShapeType::Sphere), parallelB(ShapeType::Donut);
    const JobFunctionAndData jobs[] = {{&Run::Emit, &parallelA}, {&Run::Emit, &parallelB}};
    JobGroupHandle fence;
    ScheduleMultipleJobsNoDependency(fence, jobs, 2);
    SyncJobGroupHandle(fence);

    for (const auto& [serial, parallel] : {std::pair{&serialA, &parallelA}, std::pair{&serialB, &parallelB}})
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(0, std::memcmp(serial->buffer.particles.position[axis].data(), parallel->buffer.particles.position[axis].data(), kCount * sizeof(float))) << axis;
            EXPECT_EQ(0, std::memcmp(serial->buffer.particles.velocity[axis].data(), parallel->buffer.particles.velocity[axis].data(), kCount * sizeof(float))) << axis;
        }
    EXPECT_TRUE(SameLanes(serialA.module.m_Random, parallelA.module.m_Random));
}
// Damaged data in every stored version: random bytes written over a module's data, or the data cut
// short, read with its tree and with the layout reader. Every clamped field lands in its range
// (a NaN may stay) and the module then emits on every kind without a fault.
TEST(ShapeModuleFuzz, DamagedDataLoadsInRangeAndEmits)
{
    std::mt19937 random(268);
    auto outside = [](float v, float low, float high) { return v < low || v > high; };
    for (int round = 0; round < 600; ++round)
    {
        const int32_t version = 1 + round % 6;
        ShapeModule source(kLabel);
        source.type = int32_t(random() % 21);
        if (version <= 4 && source.type != ShapeType::Box && source.type != ShapeType::BoxShell && source.type != ShapeType::BoxEdge)
            source.m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        Bytes bytes;
        if (version == 6)
            bytes = transfertest::WriteWithTree(source, tree);
        else
        {
            particleforms::StoredShapeModule stored{&source, version};
            bytes = transfertest::WriteWithTree(stored, tree);
        }
        const size_t hits = 1 + random() % 8;
        for (size_t h = 0; h < hits; ++h)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        for (int reader = 0; reader < 2; ++reader)
        {
            ShapeModule module(kLabel);
            if (reader == 0)
                transfertest::ReadTolerant(tree, bytes, module);
            else
                transfertest::ReadLayout(bytes, module);
            SCOPED_TRACE(testing::Message() << "round " << round << " version " << version << " reader " << reader);
            ASSERT_TRUE(module.type >= 0 && module.type <= 20) << module.type;
            EXPECT_FALSE(outside(module.angle, 0.0f, 90.0f) || outside(module.length, 0.0f, INFINITY) || outside(module.radiusThickness, 0.0f, 1.0f));
            EXPECT_FALSE(outside(module.donutRadius, 0.0001f, INFINITY) || outside(module.radius.value, 0.0001f, INFINITY) || outside(module.arc.value, 0.0f, 360.0f));
            EXPECT_FALSE(outside(module.boxThickness.x, 0.0f, 1.0f) || outside(module.boxThickness.y, 0.0f, 1.0f) || outside(module.boxThickness.z, 0.0f, 1.0f));
            EXPECT_FALSE(outside(module.randomDirectionAmount, 0.0f, 1.0f) || outside(module.sphericalDirectionAmount, 0.0f, 1.0f) ||
                outside(module.randomPositionAmount, 0.0f, INFINITY) || outside(module.m_TextureClipThreshold, 0.0f, 1.0f));
            EXPECT_TRUE(module.placementMode >= 0 && module.placementMode <= 2 && module.m_TextureClipChannel >= 0 && module.m_TextureClipChannel <= 3 &&
                module.m_TextureUVChannel >= 0 && module.m_TextureUVChannel <= 7 && module.m_MeshMaterialIndex >= 0);
            for (const MultiModeParameter* parameter : {&module.radius, &module.arc, &module.m_MeshSpawn})
                EXPECT_TRUE(parameter->mode >= 0 && parameter->mode <= 3 && !outside(parameter->spread, 0.0f, 1.0f));
            module.ResetSeed(uint32_t(round));
            module.UpdateSpeedProgress(0.5f, 0.1f);
            ShapeBuffer buffer(7, true, true);
            module.EmitParticles(Vector3f(1.0f, 1.0f, 1.0f), buffer.particles, EmissionTimeStep{0.1f, 0.0f}, Matrix4x4f::identity, 0, true, 7);
        }
    }
}
class ShapeMeshCache : public ShapeModuleData
{
protected:
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        ShapeModuleData::TearDown();
    }
    struct Part
    {
        std::vector<uint32_t> indices;
        int32_t topology;
    };
    // A readable mesh on the vertices (x, x^2, 0) for x = 0 .. vertexCount - 1, one submesh per part.
    Mesh& MakeMesh(uint32_t vertexCount, const std::vector<Part>& parts)
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Meshes.push_back(mesh);
        mesh->SetName("M");
        std::vector<Vector3f> vertices;
        for (uint32_t i = 0; i < vertexCount; ++i)
            vertices.emplace_back(float(i), float(i * i), 0.0f);
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), vertexCount));
        mesh->SetSubMeshCount(uint32_t(parts.size()), false);
        for (size_t s = 0; s < parts.size(); ++s)
            EXPECT_TRUE(mesh->SetIndices(parts[s].indices.data(), uint32_t(parts[s].indices.size()), uint32_t(s), parts[s].topology, 0, 0));
        return *mesh;
    }
    std::vector<Mesh*> m_Meshes;
};

std::string Primitives(const ShapeModule& module)
{
    std::string out;
    for (const MeshPrimitive& p : module.m_MeshPrimitives)
        out += "(" + std::to_string(p.index0) + "," + std::to_string(p.index1) + "," + std::to_string(p.index2) + ":" + std::to_string(p.subMeshOrdinal) + ")";
    return out;
}

TEST_F(ShapeMeshCache, PrimitivesFollowTheSubmeshTopologies)
{
    const std::vector<uint32_t> twelve = {0, 1, 2, 1, 2, 3, 2, 3, 4, 0, 2, 4};
    const struct
    {
        const char* what;
        uint32_t vertices;
        std::vector<Part> parts;
        bool useIndex;
        int32_t index;
        const char* primitives;
        uint32_t vertexCount, colours;
    } cases[] = {
        {"triangles then lines", 5, {{twelve, kPrimitiveTriangles}, {{0, 1, 3, 4}, kPrimitiveLines}}, false, 0,
            "(0,1,2:0)(1,2,3:0)(2,3,4:0)(0,2,4:0)(0,1,1:1)(3,4,4:1)", 2, 2},
        {"only the lines", 5, {{twelve, kPrimitiveTriangles}, {{0, 1, 3, 4}, kPrimitiveLines}}, true, 1, "(0,1,1:0)(3,4,4:0)", 2, 1},
        {"no indices", 5, {{{}, kPrimitiveTriangles}}, false, 0, "(0,1,1:0)(1,2,2:0)(2,3,3:0)(3,4,4:0)", 2, 1},
        {"a line strip skips repeats", 3, {{{0, 1, 1, 2}, kPrimitiveLineStrip}}, false, 0, "(0,1,1:0)(1,2,2:0)", 2, 1},
        {"a triangle strip", 4, {{{0, 1, 2, 3}, kPrimitiveTriangleStrip}}, false, 0, "(0,1,2:0)(2,1,3:0)", 3, 1},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = MakeMesh(c.vertices, c.parts);
        ShapeModule module(kLabel);
        module.type = ShapeType::Mesh;
        module.placementMode = 2;
        module.m_UseMeshMaterialIndex = c.useIndex;
        module.m_MeshMaterialIndex = c.index;
        module.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
        ResolveMeshSource(module);
        EXPECT_EQ(&mesh, module.m_CachedMesh) << c.what;
        EXPECT_EQ(c.primitives, Primitives(module)) << c.what;
        EXPECT_EQ(c.vertexCount, module.m_PrimitiveVertexCount) << c.what;
        ASSERT_EQ(c.colours, module.m_SubMeshColors.size()) << c.what;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), module.m_SubMeshColors[0]) << c.what;
        float total = 0.0f;
        for (const MeshPrimitive& p : module.m_MeshPrimitives)
            total += p.size;
        EXPECT_EQ(total, module.m_TotalPrimitiveSize) << c.what;
    }
    // Sizes: the triangle (0,0) (1,1) (2,4) has area 0.5 |(1,1) x (2,4)| = 1; the segment from
    // (0,0) to (1,1) is sqrt 2 long.
    Mesh& sized = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1}, kPrimitiveLines}});
    ShapeModule module(kLabel);
    module.type = ShapeType::Mesh;
    module.m_Mesh = PPtr<Mesh>(sized.GetInstanceID());
    ResolveMeshSource(module);
    ASSERT_EQ(2u, module.m_MeshPrimitives.size());
    EXPECT_FLOAT_EQ(1.0f, module.m_MeshPrimitives[0].size);
    EXPECT_FLOAT_EQ(std::sqrt(2.0f), module.m_MeshPrimitives[1].size);
    EXPECT_TRUE(module.m_PrimitiveLookup.empty()) << "vertex placement needs no lookup";
}

TEST_F(ShapeMeshCache, UnusableMeshesEmptyTheCacheWithAWarning)
{
    const struct
    {
        const char* what;
        uint32_t vertices;
        std::vector<Part> parts;
    } cases[] = {
        {"a quad submesh beside triangles", 4, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1, 2, 3}, kPrimitiveQuads}}},
        {"points", 4, {{{0, 1, 2}, 5}}},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = MakeMesh(c.vertices, c.parts);
        ShapeModule module(kLabel);
        module.type = ShapeType::Mesh;
        module.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
        LogCollector log(LogCollector::kQuietConsole);
        ResolveMeshSource(module);
        EXPECT_TRUE(module.m_MeshPrimitives.empty()) << c.what;
        EXPECT_TRUE(module.m_SubMeshColors.empty()) << c.what;
        EXPECT_EQ(0.0f, module.m_TotalPrimitiveSize) << c.what;
        EXPECT_EQ(nullptr, module.m_CachedMesh) << c.what;
        ASSERT_EQ(1u, log.Entries().size()) << c.what;
        EXPECT_EQ("Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag", log.Entries()[0].message);
        EXPECT_EQ(mesh.GetInstanceID(), log.Entries()[0].instanceID);
    }

    // An index at or past the vertex count (damaged data) takes the same path.
    Mesh& damaged = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    const uint32_t past = 3;
    std::memcpy(damaged.GetIndexBuffer().data() + 2 * 2, &past, 2);
    ShapeModule module(kLabel);
    module.type = ShapeType::Mesh;
    module.m_Mesh = PPtr<Mesh>(damaged.GetInstanceID());
    LogCollector log(LogCollector::kQuietConsole);
    ResolveMeshSource(module);
    EXPECT_TRUE(module.m_MeshPrimitives.empty());
    EXPECT_EQ(1, log.Count("is not valid"));

    // A mesh that keeps no readable vertices is refused by name, and the reference is cleared.
    Mesh& locked = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    locked.SetIsReadable(false);
    locked.SetKeepVertices(false);
    module.m_Mesh = PPtr<Mesh>(locked.GetInstanceID());
    log.Clear();
    ResolveMeshSource(module);
    EXPECT_EQ(std::vector<std::string>{"Mesh M requires Read/Write Enabled to be set in the importer to work on the particle system shape module"},
        log.Messages());
    EXPECT_EQ(0, module.m_Mesh.GetInstanceID());
    EXPECT_EQ(nullptr, module.m_CachedMesh);
}

TEST_F(ShapeMeshCache, TheLookupSplitsTheTotalIntoAtMostFiftyBuckets)
{
    for (uint32_t count : {7u, 1000u})
    {
        ShapeModule module(kLabel);
        module.placementMode = 2;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float size = float(1 + i % 7);
            module.m_MeshPrimitives.push_back(MeshPrimitive{size, 0, 0, 0, 0});
            module.m_TotalPrimitiveSize += size;
        }
        BuildPrimitiveLookup(module);
        const size_t entries = std::min<size_t>(count, 50);
        ASSERT_EQ(entries, module.m_PrimitiveLookup.size());
        for (size_t i = 0; i < entries; ++i)
        {
            // The first primitive whose cumulative end exceeds the bucket's start.
            const float target = module.m_TotalPrimitiveSize / float(entries) * float(i);
            float before = 0.0f;
            uint32_t k = 0;
            while (before + module.m_MeshPrimitives[k].size <= target)
                before += module.m_MeshPrimitives[k++].size;
            EXPECT_EQ(k, module.m_PrimitiveLookup[i].primitive) << count << " " << i;
            EXPECT_EQ(before, module.m_PrimitiveLookup[i].cumulativeSize) << count << " " << i;
        }
    }
}
TEST_F(ShapeMeshCache, ValidationRebuildsOnChangesAndWarnsOfZeroArea)
{
    Mesh& mesh = MakeMesh(5, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1, 3, 4}, kPrimitiveLines}});
    ShapeModule module(kLabel);
    module.type = ShapeType::Mesh;
    module.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    ParticleSystem& system = MakeSystem();
    LogCollector log(LogCollector::kQuietConsole);
    ValidateMeshSource(module, &system);
    EXPECT_EQ("(0,1,2:0)(0,1,1:1)(3,4,4:1)", Primitives(module));
    module.m_UseMeshMaterialIndex = true;
    module.m_MeshMaterialIndex = 1;
    ValidateMeshSource(module, &system);
    EXPECT_EQ("(0,1,1:0)(3,4,4:0)", Primitives(module));
    module.m_Mesh = PPtr<Mesh>();
    ValidateMeshSource(module, &system);
    EXPECT_TRUE(module.m_MeshPrimitives.empty());
    EXPECT_TRUE(log.Entries().empty());

    // Three points on one line have no area: spawning on their edges or triangle warns in every
    // update; on their vertices it does not.
    Mesh& flat = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    const Vector3f line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    ASSERT_TRUE(flat.SetVertices(line, 3));
    module.m_UseMeshMaterialIndex = false;
    module.m_Mesh = PPtr<Mesh>(flat.GetInstanceID());
    module.placementMode = 1;
    ValidateMeshSource(module, &system);
    ValidateMeshSource(module, &system);
    EXPECT_EQ(2, log.Count("Particle System is trying to spawn on a mesh with zero surface area"));
    EXPECT_EQ(system.GetInstanceID(), log.Entries().back().instanceID);
    module.placementMode = 0;
    ValidateMeshSource(module, &system);
    EXPECT_EQ(2u, log.Entries().size());
}
TEST_F(ShapeMeshCache, AParentsGatheringMakesItsSubEmittersMeshCacheCurrent)
{
    // A sub-emitter only emits inside its parent's job, so the parent's preparation is where its
    // cache must be rebuilt.
    ParticleSystem& parent = MakeSystem();
    ParticleSystem& child = MakeSystem();
    parent.GetModules().shape.enabled = false;
    ShapeModule& shape = child.GetModules().shape;
    shape.enabled = true;
    shape.type = ShapeType::Mesh;
    shape.placementMode = 2;
    Mesh& mesh = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    shape.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    SubEmitterData entry;
    entry.emitter = &child;
    entry.type = kSubEmitterDeath;
    sub.subEmitters.push_back(entry);
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.1f);
    data.Prepare(nullptr, 0);
    ASSERT_EQ(1u, data.subEmitterCount);
    EXPECT_FLOAT_EQ(1.0f, shape.m_TotalPrimitiveSize);
    EXPECT_EQ("(0,1,2:0)", Primitives(shape));
}
TEST_F(ShapeMeshCache, TheSystemHearsItsMeshChangeAndGoAway)
{
    ParticleSystem& system = MakeSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = ShapeType::Mesh;
    shape.placementMode = 2;
    Mesh* mesh = &MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
    ValidateMeshSource(shape, &system);
    EXPECT_FLOAT_EQ(1.0f, shape.m_TotalPrimitiveSize);
    ASSERT_TRUE(shape.m_MeshUserNode.has_value());
    EXPECT_EQ(mesh, shape.m_MeshUserNode->GetMesh());

    // Twice as wide, twice the area.
    const Vector3f wider[] = {{0, 0, 0}, {2, 1, 0}, {4, 4, 0}};
    ASSERT_TRUE(mesh->SetVertices(wider, 3));
    EXPECT_FLOAT_EQ(2.0f, shape.m_TotalPrimitiveSize);

    m_Meshes.clear();
    DestroySingleObject(mesh);
    EXPECT_EQ(nullptr, shape.m_CachedMesh);
    EXPECT_FALSE(shape.m_MeshUserNode->IsLinked());
    ValidateMeshSource(shape, &system);
    EXPECT_TRUE(shape.m_MeshPrimitives.empty());
}
TEST_F(ShapeMeshCache, AMeshRendererLendsItsMesh)
{
    const char* const components[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("Holder", components);
    MeshRenderer& renderer = *holder->QueryComponent<MeshRenderer>();
    Mesh& mesh = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    renderer.SetSharedMesh(mesh.GetInstanceID());
    ParticleSystem& system = MakeSystem();
    ShapeModule module(kLabel);
    module.type = ShapeType::MeshRenderer;
    module.m_MeshRenderer = PPtr<MeshRenderer>(renderer.GetInstanceID());
    ValidateMeshSource(module, &system);
    EXPECT_EQ(&mesh, module.m_CachedMesh);
    EXPECT_EQ("(0,1,2:0)", Primitives(module));

    // The renderer's mesh changes: the next validation follows it.
    Mesh& other = MakeMesh(3, {{{0, 1}, kPrimitiveLines}});
    renderer.SetSharedMesh(other.GetInstanceID());
    ValidateMeshSource(module, &system);
    EXPECT_EQ("(0,1,1:0)", Primitives(module));

    // Mesh colours take each submesh's material colour: "_Color", else "_TintColor", else white.
    Mesh& two = MakeMesh(5, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1, 3, 4}, kPrimitiveLines}, {{3, 4}, kPrimitiveLines}});
    renderer.SetSharedMesh(two.GetInstanceID());
    Shader* shader = batchertest::BuildShader(batchertest::OnePassShader(std::string(), 0x1));
    Material* red = Material::CreateMaterial(shader, 0);
    red->SetColor(FastPropertyName("_Color"), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // A shader that declares "_TintColor" in place of "_Color".
    SerializedShader tintForm = batchertest::OnePassShader(std::string(), 0x1);
    tintForm.m_PropInfo.m_Props[0].m_Name.assign("_TintColor");
    Shader* tintShader = batchertest::BuildShader(tintForm);
    Material* tinted = Material::CreateMaterial(tintShader, 0);
    tinted->SetColor(FastPropertyName("_TintColor"), ColorRGBAf(0.0f, 0.0f, 1.0f, 0.5f));
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(red->GetInstanceID(), 0);
    renderer.SetMaterial(tinted->GetInstanceID(), 1);
    module.m_UseMeshColors = true;
    ValidateMeshSource(module, &system);
    ASSERT_EQ(3u, module.m_SubMeshColors.size());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), module.m_SubMeshColors[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 128), module.m_SubMeshColors[1]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), module.m_SubMeshColors[2]) << "no third material";
    module.m_UseMeshColors = false;
    ValidateMeshSource(module, &system);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), module.m_SubMeshColors[0]) << "mesh colours off";
    renderer.SetSharedMesh(other.GetInstanceID());
    ValidateMeshSource(module, &system);

    // A renderer's unreadable mesh clears the renderer reference.
    other.SetIsReadable(false);
    other.SetKeepVertices(false);
    module.m_CachedMesh = nullptr;
    LogCollector log(LogCollector::kQuietConsole);
    ValidateMeshSource(module, &system);
    EXPECT_EQ(1, log.Count("requires Read/Write Enabled"));
    EXPECT_EQ(0, module.m_MeshRenderer.GetInstanceID());
    EXPECT_TRUE(module.m_MeshPrimitives.empty());
    DestroyObjectHighLevel(holder);
    for (Object* object : std::initializer_list<Object*>{red, tinted, shader, tintShader})
        DestroySingleObject(object);
}
class ShapeMeshEmission : public ShapeMeshCache
{
protected:
    // A module of the Mesh kind on mesh, validated so that it holds the mesh's data.
    ShapeModule& MeshShape(Mesh& mesh, int32_t placement, int32_t mode = 0)
    {
        m_Module = std::make_unique<TestShape>(ShapeType::Mesh);
        m_Module->placementMode = placement;
        m_Module->m_MeshSpawn.mode = mode;
        m_Module->m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
        ValidateMeshSource(*m_Module, &MakeSystem());
        EXPECT_NE(nullptr, m_Module->m_MeshData.data);
        return *m_Module;
    }
    Mesh& MeshOf(const std::vector<Vector3f>& vertices, const std::vector<uint32_t>& indices, int32_t topology = kPrimitiveTriangles)
    {
        Mesh& mesh = MakeMesh(uint32_t(vertices.size()), {{indices, topology}});
        EXPECT_TRUE(mesh.SetVertices(vertices.data(), uint32_t(vertices.size())));
        return mesh;
    }
    static void Colour(ShapeBuffer& buffer, uint32_t colour)
    {
        for (size_t i = 0; i < buffer.particles.GetParticleCount(); ++i)
        {
            buffer.particles.color[i] = colour;
            buffer.particles.agePercent[i] = 0.0f;
        }
    }
    std::unique_ptr<TestShape> m_Module;
};

TEST_F(ShapeMeshEmission, SequentialVerticesLoopOrPingPongAcrossCalls)
{
    // The vertices (0, 0), (1, 1), (2, 4): a particle's x names its vertex.
    const struct
    {
        int32_t mode;
        std::vector<int> first, second;
    } cases[] = {
        {1, {0, 1, 2, 0, 1}, {2, 0, 1, 2}},
        {2, {0, 1, 2, 2, 1}, {0, 0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        ShapeModule& module = MeshShape(MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}}), 0, c.mode);
        for (const std::vector<int>* expected : {&c.first, &c.second})
        {
            ShapeBuffer buffer(expected->size());
            Emit(module, buffer, expected->size());
            for (size_t i = 0; i < expected->size(); ++i)
            {
                const int x = (*expected)[i];
                EXPECT_EQ(Vector3f(float(x), float(x * x), 0.0f), buffer.Position(i)) << c.mode << " " << i;
                // Without normals the direction is +z.
                EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), buffer.Velocity(i)) << c.mode << " " << i;
            }
        }
        EXPECT_EQ(9u, module.m_MeshEmitCount);
    }
}

TEST_F(ShapeMeshEmission, WithoutMeshDataTheSequenceStaysAtItsStart)
{
    // A Loop vertex shape whose mesh is not there yet: the particles keep the emitter origin and
    // the count stays, so that the mesh, once named, starts at its first vertex.
    m_Module = std::make_unique<TestShape>(ShapeType::Mesh);
    ShapeModule& module = *m_Module;
    module.m_MeshSpawn.mode = 1;
    ValidateMeshSource(module, &MakeSystem());
    ASSERT_EQ(nullptr, module.m_MeshData.data);
    ShapeBuffer empty(3);
    Emit(module, empty, 3);
    EXPECT_EQ(0u, module.m_MeshEmitCount);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), empty.Position(2));
    ReleaseMeshData(module);
    module.m_Mesh = PPtr<Mesh>(MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}}).GetInstanceID());
    ValidateMeshSource(module, &MakeSystem());
    ShapeBuffer placed(2);
    Emit(module, placed, 2);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), placed.Position(0));
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 0.0f), placed.Position(1));
    EXPECT_EQ(2u, module.m_MeshEmitCount);
}

TEST_F(ShapeMeshCache, TheConsistencyCheckKeepsTheMaterialIndexWithinTheSubmeshes)
{
    const struct
    {
        int32_t stored, expected;
    } cases[] = {{5, 1}, {-3, 0}, {1, 1}};
    Mesh& mesh = MakeMesh(4, {{{0, 1, 2}, kPrimitiveTriangles}, {{1, 2, 3}, kPrimitiveTriangles}});
    for (const auto& c : cases)
    {
        ParticleSystem& system = MakeSystem();
        ShapeModule& shape = system.GetModules().shape;
        shape.type = ShapeType::Mesh;
        shape.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
        shape.AwakeFromLoad(system, 1);
        ASSERT_EQ(&mesh, shape.m_CachedMesh);
        shape.m_MeshMaterialIndex = c.stored;
        system.CheckConsistency();
        EXPECT_EQ(c.expected, shape.m_MeshMaterialIndex) << c.stored;
        UnlinkMeshUser(shape);
    }
    // Without a cached mesh the index is left as it is.
    ParticleSystem& system = MakeSystem();
    system.GetModules().shape.m_MeshMaterialIndex = 7;
    system.CheckConsistency();
    EXPECT_EQ(7, system.GetModules().shape.m_MeshMaterialIndex);
}

TEST_F(ShapeMeshEmission, EdgesAndTrianglesAreChosenByArea)
{
    // Areas 1 and 3: the first triangle's points lie at x < 5.
    Mesh& mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {10, 0, 0}, {13, 0, 0}, {10, 2, 0}}, {0, 1, 2, 3, 4, 5});
    const size_t count = 100000;
    for (int32_t placement : {1, 2})
    {
        ShapeModule& module = MeshShape(mesh, placement);
        ShapeBuffer buffer(count);
        Emit(module, buffer, count);
        size_t small = 0, edges[3] = {0, 0, 0};
        for (size_t i = 0; i < count; ++i)
        {
            Vector3f p = buffer.Position(i);
            const bool first = p.x < 5.0f;
            small += first ? 1 : 0;
            if (!first)
                p.x -= 10.0f;
            const float scale = first ? 1.0f : 3.0f;
            // Inside the triangle (0, 0) (s, 0) (0, 2): x >= 0, y >= 0, x / s + y / 2 <= 1.
            const float diagonal = p.x / scale + p.y / 2.0f;
            ASSERT_TRUE(p.x >= -1e-5f && p.y >= -1e-5f && diagonal <= 1.0f + 1e-5f && p.z == 0.0f) << placement << " " << i;
            if (placement == 1 && first)
            {
                const bool onEdge = std::fabs(p.y) < 1e-5f || std::fabs(diagonal - 1.0f) < 1e-5f || std::fabs(p.x) < 1e-5f;
                ASSERT_TRUE(onEdge) << i;
                edges[std::fabs(p.y) < 1e-5f ? 0 : std::fabs(diagonal - 1.0f) < 1e-5f ? 1 : 2]++;
            }
        }
        EXPECT_NEAR(0.25, double(small) / count, 0.01) << placement;
        if (placement == 1)
            for (size_t edge : edges)
                EXPECT_NEAR(1.0 / 3.0, double(edge) / small, 0.01);
    }
}

TEST_F(ShapeMeshEmission, LoopingEdgesSnapToTheSpreadSteps)
{
    // One segment 4 long: spread 0.25 leaves the points 0, 1, 2 and 3.
    ShapeModule& module = MeshShape(MeshOf({{0, 0, 0}, {4, 0, 0}}, {0, 1}, kPrimitiveLines), 1, 1);
    module.m_MeshSpawn.spread = 0.25f;
    module.m_MeshSpawnProgress = 1.9f;
    module.m_PrevMeshSpawnProgress = 1.0f;
    ShapeBuffer buffer(16);
    Emit(module, buffer, 16, EmissionTimeStep{1.0f / 16.0f, 0.0f});
    std::set<float> seen;
    for (size_t i = 0; i < 16; ++i)
    {
        const float x = buffer.Position(i).x;
        EXPECT_EQ(std::floor(x), x) << i;
        seen.insert(x);
    }
    EXPECT_EQ((std::set<float>{0.0f, 1.0f, 2.0f, 3.0f}), seen);
}

TEST_F(ShapeMeshEmission, ColoursComeFromVerticesOrSubmeshes)
{
    const uint32_t red = Rgba(255, 0, 0, 255), white = 0xFFFFFFFFu, start = Rgba(10, 20, 30, 255);
    const struct
    {
        const char* what;
        bool vertexColours, useMeshColors;
        int32_t placement;
        uint32_t expected;
    } cases[] = {
        {"submesh colour on edges", false, true, 1, red},
        {"submesh colour in triangles", false, true, 2, red},
        {"submesh colour on random vertices", false, true, 0, red},
        {"white vertex colours win", true, true, 0, start},
        {"mesh colours off", true, false, 1, start},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        if (c.vertexColours)
        {
            const ColorRGBAf whites[3] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1)};
            ASSERT_TRUE(mesh.SetColors(whites, 3));
        }
        ShapeModule& module = MeshShape(mesh, c.placement);
        module.m_UseMeshColors = c.useMeshColors;
        module.m_CachedUseMeshColors = c.useMeshColors;
        // Stands for a red "_Color" material; without mesh colours the submesh colours are white.
        if (c.useMeshColors)
            module.m_SubMeshColors[0] = ColorRGBA32(255, 0, 0, 255);
        ShapeBuffer buffer(8);
        Colour(buffer, c.expected == red ? white : start);
        Emit(module, buffer, 8);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(c.expected, buffer.particles.color[i]) << c.what << " " << i;
    }

    // A vertex colour blends by the corner weights: half red half green at an edge's middle.
    Mesh& segment = MeshOf({{0, 0, 0}, {1, 0, 0}}, {0, 1}, kPrimitiveLines);
    const ColorRGBAf ends[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1)};
    ASSERT_TRUE(segment.SetColors(ends, 2));
    ShapeModule& module = MeshShape(segment, 1, 1);
    module.m_MeshSpawnProgress = module.m_PrevMeshSpawnProgress = 0.5f;
    ShapeBuffer buffer(4);
    Colour(buffer, white);
    Emit(module, buffer, 4);
    EXPECT_FLOAT_EQ(0.5f, buffer.Position(0).x);
    // Weights trunc(0.5 x 255) = 127 each: 255 x 127 / 255 per byte, alpha 127 + 127.
    EXPECT_EQ(Rgba(127, 127, 0, 254), buffer.particles.color[0]);

    // A start alpha of 0 kills the particle even without a texture.
    ShapeModule& clear = MeshShape(MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), 2);
    ShapeBuffer faded(4);
    Colour(faded, Rgba(255, 255, 255, 0));
    Emit(clear, faded, 3);
    EXPECT_EQ(0x42C80001u, AgeBits(faded.particles, 0));
    EXPECT_EQ(0x42C80001u, AgeBits(faded.particles, 2));
    EXPECT_EQ(0.0f, faded.particles.agePercent[3]) << "past the new particles";
}

TEST_F(ShapeMeshEmission, NormalOffsetPushesAlongTheNormal)
{
    // Six vertices of the unit sphere with their outward normals.
    const std::vector<Vector3f> axes = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Mesh& sphere = MeshOf(axes, {0, 2, 4, 1, 3, 5});
    ASSERT_TRUE(sphere.SetNormals(axes.data(), 6));
    ShapeModule& module = MeshShape(sphere, 0);
    module.m_MeshNormalOffset = 1.0f;
    ShapeBuffer buffer(64);
    Emit(module, buffer, 64);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(2.0f, Length(buffer.Position(i))) << i;
        EXPECT_EQ(buffer.Position(i) * 0.5f, buffer.Velocity(i)) << i;
    }
}

TEST_F(ShapeMeshEmission, TheWeightedChoiceWalksFromItsBucket)
{
    ShapeModule module(kLabel);
    for (float size : {1.0f, 2.0f, 1.0f})
    {
        module.m_MeshPrimitives.push_back(MeshPrimitive{size, 0, 0, 0, 0});
        module.m_TotalPrimitiveSize += size;
    }
    const struct
    {
        bool lookup;
        float total, r;
        uint32_t primitive;
        float fraction;
    } cases[] = {
        {true, 4.0f, 0.0f, 0, 0.0f},
        {true, 4.0f, 0.5f, 1, 0.5f},
        {true, 4.0f, 0.3f, 1, 0.1f},   // backward from bucket 1
        {true, 4.0f, 0.875f, 2, 0.5f},
        {false, 4.0f, 0.625f, 1, 0.75f}, // no lookup: from the start
        {true, 8.0f, 1.0f, 0, 0.0f},   // a target past the total
    };
    for (const auto& c : cases)
    {
        module.m_PrimitiveLookup.clear();
        module.m_TotalPrimitiveSize = 4.0f;
        if (c.lookup)
            BuildPrimitiveLookup(module);
        module.m_TotalPrimitiveSize = c.total;
        float fraction = -1.0f;
        EXPECT_EQ(c.primitive, ChooseMeshPrimitive(module, c.r, fraction)) << c.r;
        EXPECT_FLOAT_EQ(c.fraction, fraction) << c.r;
    }

    // A large table, some primitives of no size: every choice is the first primitive whose running
    // end reaches the target, wherever the bucket starts it.
    ShapeModule large(kLabel);
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> sizes(0.0f, 2.0f);
    for (uint32_t i = 0; i < 1000; ++i)
    {
        const float size = i % 7 == 3 ? 0.0f : sizes(generator);
        large.m_MeshPrimitives.push_back(MeshPrimitive{size, 0, 0, 0, 0});
        large.m_TotalPrimitiveSize += size;
    }
    BuildPrimitiveLookup(large);
    std::vector<float> rs = {0.0f, 1.0f};
    for (int i = 0; i <= 2000; ++i)
        rs.push_back(float(i) / 2000.0f);
    for (const PrimitiveLookupEntry& entry : large.m_PrimitiveLookup)
        rs.push_back(entry.cumulativeSize / large.m_TotalPrimitiveSize);
    for (float r : rs)
    {
        const float target = r * large.m_TotalPrimitiveSize;
        uint32_t expected = 0;
        float end = 0.0f, from = 0.0f;
        bool found = false;
        for (uint32_t k = 0; k < 1000 && !found; ++k)
        {
            from = end;
            end += large.m_MeshPrimitives[k].size;
            if (end >= target)
                expected = k, found = true;
        }
        float fraction = -1.0f;
        ASSERT_EQ(expected, ChooseMeshPrimitive(large, r, fraction)) << r;
        const float size = large.m_MeshPrimitives[expected].size;
        EXPECT_NEAR(found && size > 0.0f ? std::clamp((target - from) / size, 0.0f, 1.0f) : 0.0f, fraction, 1e-3f) << r;
    }

    // Data with fewer vertices than the primitives were read from places nothing.
    ShapeModule& shape = MeshShape(MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}}), 2);
    shape.m_CachedVertexCount = 4;
    ShapeBuffer buffer(4);
    Emit(shape, buffer, 4);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), buffer.Position(1));
}
TEST(ShapeBounds, TheShapeBoxWidensAlongItsStartDirections)
{
    const struct
    {
        const char* what;
        int32_t type;
        float radius, angle, randomDirection;
        Vector3f scale;
        float lower, upper;
        Vector3f low, high;
        float expectedLower;
    } cases[] = {
        {"sphere", ShapeType::Sphere, 2.0f, 0.0f, 0.0f, {1, 1, 1}, 0.0f, 3.0f, {-5, -5, -5}, {5, 5, 5}, 0.0f},
        {"straight cone", ShapeType::Cone, 1.0f, 0.0f, 0.0f, {1, 1, 1}, 0.0f, 10.0f, {-1, -1, 0}, {1, 1, 10}, 0.0f},
        // Random directions: the distances become (2, 3) and the box grows by 3 every way.
        {"box", ShapeType::Box, 1.0f, 0.0f, 0.5f, {1, 1, 1}, -2.0f, 3.0f, {-3.5f, -3.5f, -3.5f}, {3.5f, 3.5f, 3.5f}, 2.0f},
        // Backward travel along +z reaches -4 through the lower distance.
        {"box backwards", ShapeType::Box, 1.0f, 0.0f, 0.0f, {1, 1, 1}, -4.0f, 0.0f, {-0.5f, -0.5f, -4.0f}, {0.5f, 0.5f, 0.5f}, -4.0f},
        // A mesh kind without a source: the zero box at m_Position (1, 0, 0), widened by 1.
        {"sourceless mesh", ShapeType::Mesh, 1.0f, 0.0f, 0.0f, {1, 1, 1}, 0.0f, 1.0f, {0, -1, -1}, {2, 1, 1}, 0.0f},
        // A negative scale does not reorder the corners: the sphere at x 4..6 becomes min -4,
        // max -6, which the zero lower distance widens to -4..0 (reordered it would be -6..0).
        {"mirrored sphere", ShapeType::Sphere, 1.0f, 0.0f, 0.0f, {-1, 1, 1}, 0.0f, 0.0f, {-4, -1, -1}, {0, 1, 1}, 0.0f},
    };
    for (const auto& c : cases)
    {
        ShapeModule module(kLabel);
        module.type = c.type;
        module.radius.value = c.radius;
        module.angle = c.angle;
        module.randomDirectionAmount = c.randomDirection;
        if (c.type == ShapeType::Mesh)
            module.m_Position = Vector3f(1.0f, 0.0f, 0.0f);
        if (c.scale.x < 0.0f)
            module.m_Position = Vector3f(5.0f, 0.0f, 0.0f);
        float box[6] = {0, 0, 0, 0, 0, 0};
        float lower = c.lower, upper = c.upper;
        module.CalculateProceduralBounds(box, c.scale, lower, upper);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.low[i], box[i], 1e-5f) << c.what << " min " << i;
            EXPECT_NEAR(c.high[i], box[i + 3], 1e-5f) << c.what << " max " << i;
        }
        EXPECT_EQ(c.expectedLower, lower) << c.what;
    }

    // A quarter turn about z carries an edge along x onto y, its directions (along y) onto -x.
    ShapeModule edge(kLabel);
    edge.type = ShapeType::Edge;
    edge.radius.value = 2.0f;
    edge.m_Rotation = Vector3f(0.0f, 0.0f, 90.0f);
    float box[6] = {0, 0, 0, 0, 0, 0};
    float lower = 0.0f, upper = 1.0f;
    edge.CalculateProceduralBounds(box, Vector3f(1.0f, 1.0f, 1.0f), lower, upper);
    const float expected[6] = {-1.1f, -2.0f, -0.1f, 0.1f, 2.0f, 0.1f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], box[i], 1e-4f) << i;
}

TEST_F(ShapeMeshCache, AMeshSourceLendsItsBoundsToTheProceduralBox)
{
    // The vertices (0, 0), (1, 1), (2, 4): bounds (0, 0, 0) .. (2, 4, 0).
    Mesh& mesh = MakeMesh(3, {{{0, 1, 2}, kPrimitiveTriangles}});
    ShapeModule module(kLabel);
    module.type = ShapeType::Mesh;
    module.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    ResolveMeshSource(module);
    float box[6] = {0, 0, 0, 0, 0, 0};
    float lower = 0.0f, upper = 0.5f;
    module.CalculateProceduralBounds(box, Vector3f(2.0f, 1.0f, 1.0f), lower, upper);
    const float expected[6] = {-0.5f, -0.5f, -0.5f, 4.5f, 4.5f, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], box[i], 1e-5f) << i;
}
TEST_F(ShapeMeshEmission, ASpriteEmitsOnItsQuad)
{
    // The quad (-1, -0.5) .. (1, 0.5): two triangles of area 1.
    Sprite* sprite = ProduceObject<Sprite>();
    SpriteMeshData* quad = sprite->GetRenderData().AcquireWritableSharedMeshData();
    SetSpriteQuadMesh(*quad, -1.0f, -0.5f, 1.0f, 0.5f);
    quad->Release();
    const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("Holder", components);
    SpriteRenderer& renderer = *holder->QueryComponent<SpriteRenderer>();
    renderer.SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
    for (int32_t kind : {ShapeType::Sprite, ShapeType::SpriteRenderer})
    {
        TestShape module(kind);
        module.placementMode = 2;
        module.m_Sprite = PPtr<Sprite>(sprite->GetInstanceID());
        module.m_SpriteRenderer = PPtr<SpriteRenderer>(renderer.GetInstanceID());
        ParticleSystem& system = MakeSystem();
        ValidateMeshSource(module, &system);
        EXPECT_EQ("(0,1,2:0)(2,1,3:0)", Primitives(module)) << kind;
        EXPECT_FLOAT_EQ(2.0f, module.m_TotalPrimitiveSize) << kind;
        ASSERT_NE(nullptr, module.m_MeshData.vertices) << kind;
        ShapeBuffer buffer(400);
        Emit(module, buffer, 400);
        float lowest = 1.0f, highest = -1.0f;
        for (size_t i = 0; i < 400; ++i)
        {
            const Vector3f p = buffer.Position(i);
            ASSERT_TRUE(p.x >= -1.0f - 1e-5f && p.x <= 1.0f + 1e-5f && p.y >= -0.5f - 1e-5f && p.y <= 0.5f + 1e-5f && p.z == 0.0f) << kind << " " << i;
            lowest = std::min(lowest, p.x + p.y);
            highest = std::max(highest, p.x + p.y);
        }
        // Both triangles are used: the lower left and the upper right corner regions.
        EXPECT_LT(lowest, -1.0f) << kind;
        EXPECT_GT(highest, 1.0f) << kind;
        float box[6] = {0, 0, 0, 0, 0, 0};
        float lower = 0.0f, upper = 0.0f;
        module.CalculateProceduralBounds(box, Vector3f(1.0f, 1.0f, 1.0f), lower, upper);
        EXPECT_NEAR(-1.0f, box[0], 1e-5f) << "the sprite's bounds";
        EXPECT_NEAR(0.5f, box[4], 1e-5f) << "the sprite's bounds";
    }

    // The sprite goes: the next validation finds no source and holds nothing.
    TestShape module(ShapeType::Sprite);
    module.m_Sprite = PPtr<Sprite>(sprite->GetInstanceID());
    ParticleSystem& system = MakeSystem();
    ValidateMeshSource(module, &system);
    EXPECT_EQ(2u, module.m_MeshPrimitives.size());
    DestroyObjectHighLevel(holder);
    DestroySingleObject(sprite);
    ValidateMeshSource(module, &system);
    EXPECT_TRUE(module.m_MeshPrimitives.empty());
    EXPECT_EQ(nullptr, module.m_MeshData.vertices);
}
// The vertices (0, 0, 0), (1, 0, 0), (0, 1, 0) with normals +x, all on one bone bound at the
// origin, sampled in order. Skin = emitter from world x bone: a bone at (1, 0, 0) adds 1 to x; a
// bone turned a quarter about z there maps (x, y) to (1 - y, x) and the normal +x to +y; the
// blend shape moves vertex 1 by (0, 0.5, 0) before that, so it lands at (0.5, 1). An emitter at
// (0, 0, 5) sees everything at z -5.
TEST_F(ShapeMeshEmission, ASkinnedRendererEmitsOnItsPosedMesh)
{
    Mesh& mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Vector3f normals[3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(mesh.SetNormals(normals, 3));
    std::vector<BoneWeight> skin(3);
    for (BoneWeight& w : skin)
        w.weight[0] = 1.0f;
    mesh.SetBoneWeights(skin.data(), 3);
    mesh.SetBindPoses(&Matrix4x4f::identity, 1);
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    MeshBlendShapeChannel& channel = shapes.channels.push_back();
    channel.frameIndex = 0;
    channel.frameCount = 1;
    MeshBlendShape& frame = shapes.shapes.push_back();
    frame.firstVertex = 0;
    frame.vertexCount = 1;
    BlendShapeVertex& moved = shapes.vertices.push_back();
    moved.index = 1;
    moved.vertex = Vector3f(0, 0.5f, 0);
    shapes.fullWeights.push_back(100.0f);

    const char* const boneParts[] = {"Transform", nullptr};
    GameObject* bone = CreateGameObjectWithComponents("Bone", boneParts);
    bone->QueryTransform()->SetPosition(Vector3f(1, 0, 0));
    const char* const parts[] = {"Transform", "SkinnedMeshRenderer", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("Skinned", parts);
    SkinnedMeshRenderer& renderer = *holder->QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh.GetInstanceID());
    const int32_t boneID = bone->QueryTransform()->GetInstanceID();
    renderer.SetBones(&boneID, 1);
    Matrix4x4f emitter = Matrix4x4f::identity;
    emitter.Get(2, 3) = 5.0f;
    const Quaternionf quarter(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));

    const struct
    {
        const char* what;
        int32_t quality;
        bool turned;
        float shapeWeight;
        std::vector<Vector3f> positions;
        Vector3f normal;
    } cases[] = {
        {"one bone per vertex", 1, false, 0, {{1, 0, -5}, {2, 0, -5}, {1, 1, -5}}, {1, 0, 0}},
        {"two", 2, false, 0, {{1, 0, -5}, {2, 0, -5}, {1, 1, -5}}, {1, 0, 0}},
        {"four", 4, false, 0, {{1, 0, -5}, {2, 0, -5}, {1, 1, -5}}, {1, 0, 0}},
        {"turned, the shape first", 4, true, 100, {{1, 0, -5}, {0.5f, 1, -5}, {0, 0, -5}}, {0, 1, 0}},
    };
    ParticleSystem& system = MakeSystem();
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        renderer.SetQuality(c.quality);
        renderer.SetBlendShapeWeights(&c.shapeWeight, 1);
        bone->QueryTransform()->SetRotation(c.turned ? quarter : Quaternionf(0, 0, 0, 1));
        TestShape module(ShapeType::SkinnedMeshRenderer);
        module.m_MeshSpawn.mode = 1;
        module.m_SkinnedMeshRenderer = PPtr<Kestu::Component>(renderer.GetInstanceID());
        const int32_t before = shared.GetRefCount();
        ValidateMeshSource(module, &system, emitter);
        EXPECT_EQ(&mesh, module.m_CachedMesh);
        ASSERT_NE(nullptr, module.m_SkinningData.pose);
        EXPECT_EQ(c.quality, module.m_SkinningData.pose->bonesPerVertex);
        EXPECT_EQ(before + 2, shared.GetRefCount()) << "the held data and the pose";
        ShapeBuffer buffer(3);
        Emit(module, buffer, 3);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(0.0f, Length(buffer.Position(i) - c.positions[i]), 1e-5f) << i;
            EXPECT_NEAR(0.0f, Length(buffer.Velocity(i) - c.normal), 1e-5f) << i;
        }
        // Triangle points, placed on a worker as the update job places them, stay on the posed
        // triangle.
        module.placementMode = 2;
        ValidateMeshSource(module, &system, emitter);
        EXPECT_EQ(before + 2, shared.GetRefCount()) << "the last update's pose and data let go";
        ShapeBuffer inside(200);
        struct WorkerEmit
        {
            ShapeModule* module;
            ShapeBuffer* buffer;
            static void Run(void* data)
            {
                WorkerEmit& work = *static_cast<WorkerEmit*>(data);
                shapetest::Emit(*work.module, *work.buffer, 200);
            }
        } work{&module, &inside};
        if (!IsJobQueueCreated())
            InitializeJobSystem(2);
        const JobFunctionAndData jobs[] = {{&WorkerEmit::Run, &work}};
        JobGroupHandle fence;
        ScheduleMultipleJobsNoDependency(fence, jobs, 1);
        SyncJobGroupHandle(fence);
        const Vector3f a = c.positions[0], e1 = c.positions[1] - a, e2 = c.positions[2] - a;
        for (size_t i = 0; i < 200; ++i)
        {
            // Barycentric coordinates in the posed triangle's plane.
            const Vector3f d = inside.Position(i) - a;
            const float det = e1.x * e2.y - e1.y * e2.x;
            const float u = (d.x * e2.y - d.y * e2.x) / det, v = (e1.x * d.y - e1.y * d.x) / det;
            ASSERT_TRUE(u >= -1e-4f && v >= -1e-4f && u + v <= 1.0f + 1e-4f && std::fabs(d.z) < 1e-5f) << i;
        }
        ReleaseMeshData(module);
        EXPECT_EQ(nullptr, module.m_SkinningData.pose);
        EXPECT_EQ(before, shared.GetRefCount());
    }

    // The Mesh kind holds one reference from validation to release; a skinned source whose
    // reference names no skinned renderer has no mesh.
    TestShape plain(ShapeType::Mesh);
    plain.m_Mesh = PPtr<Mesh>(mesh.GetInstanceID());
    const int32_t before = shared.GetRefCount();
    ValidateMeshSource(plain, &system);
    EXPECT_EQ(before + 1, shared.GetRefCount());
    EXPECT_EQ(nullptr, plain.m_SkinningData.pose);
    ReleaseMeshData(plain);
    EXPECT_EQ(before, shared.GetRefCount());
    // An explicit emission reads the source as an update does: the posed vertices in order.
    ParticleSystem& scripted = MakeSystem();
    scripted.GetModules().shape.type = ShapeType::SkinnedMeshRenderer;
    scripted.GetModules().shape.m_MeshSpawn.mode = 1;
    scripted.GetModules().shape.m_SkinnedMeshRenderer = PPtr<Kestu::Component>(renderer.GetInstanceID());
    bone->QueryTransform()->SetRotation(Quaternionf(0, 0, 0, 1));
    const float noShape = 0.0f;
    renderer.SetBlendShapeWeights(&noShape, 1);
    scripted.Emit(3);
    const ParticleSystemParticles& born = scripted.GetParticleStorage();
    ASSERT_EQ(3u, born.GetParticleCount());
    for (size_t i = 0; i < 3; ++i)
    {
        const Vector3f at(born.position[0][i], born.position[1][i], born.position[2][i]);
        EXPECT_NEAR(0.0f, Length(at - cases[0].positions[i] - Vector3f(0, 0, 5)), 1e-5f) << "emitted " << i;
    }
    TestShape wrong(ShapeType::SkinnedMeshRenderer);
    wrong.m_SkinnedMeshRenderer = PPtr<Kestu::Component>(bone->QueryTransform()->GetInstanceID());
    ValidateMeshSource(wrong, &system);
    EXPECT_EQ(nullptr, wrong.m_CachedMesh);
    EXPECT_EQ(nullptr, wrong.m_MeshData.data);
    DestroyObjectHighLevel(holder);
    DestroyObjectHighLevel(bone);
}
} // namespace shapetest
