// Fuzz target of the stored forms of the 2D physics settings, of Rigidbody2D, the colliders and
// the physics material: random object data read through a random stored type tree (the tolerant
// reader, with the field renames of the settings) and, with option bit 1, through the layout
// reader. Option bits 3 and 4 pick a circle (1), box (2) or polygon (3) collider, else bit 5 the
// material, else bit 2 the rigid body, else the settings. After the read the object's checks
// run, and what they promise must hold: the settings' layer matrix has 32 rows, a finite
// gravity, iterations of at least 1 and tunings and job options in range (then published); the
// rigid body's values are in range; the material's values are finite and not negative.
// Any crash, sanitizer report, broken promise or unbalanced reader stack is a fault; reports of
// corrupt data are expected.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
void Require(bool condition)
{
    if (!condition)
        abort();
}

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

void Check(Physics2DSettings& settings)
{
    settings.CheckConsistency();
    Require(settings.m_LayerCollisionMatrix.size() == size_t(Physics2DSettings::kLayerCount));
    Require(std::isfinite(settings.m_Gravity.x) && std::isfinite(settings.m_Gravity.y));
    Require(settings.m_VelocityIterations >= 1 && settings.m_PositionIterations >= 1);
    Require(InRange(settings.m_DefaultContactOffset, 1e-4f, 1.0f) && InRange(settings.m_BaumgarteScale, 1e-4f, 1e6f) &&
            InRange(settings.m_AngularSleepTolerance, 1e-4f, 1e6f));
    Require(settings.m_JobOptions.m_InterpolationPosesPerJob >= 1 && settings.m_JobOptions.m_IslandSolverContactsPerJob <= 1000000);
    for (int32_t layer = -1; layer <= Physics2DSettings::kLayerCount; ++layer)
        settings.GetIgnoreLayerCollision(layer, layer + 1);
    settings.PublishTuning();
}

void Check(Rigidbody2D& body)
{
    body.CheckConsistency();
    Require(body.m_BodyType < 4);
    Require(InRange(body.GetMass(), Rigidbody2D::kMinMass, Rigidbody2D::kMaxLimit));
    Require(InRange(body.m_LinearDrag, 0.0f, Rigidbody2D::kMaxLimit) && InRange(body.m_AngularDrag, 0.0f, Rigidbody2D::kMaxLimit));
    Require(InRange(body.m_GravityScale, -Rigidbody2D::kMaxLimit, Rigidbody2D::kMaxLimit));
    Require(uint32_t(body.m_Interpolate) < 3 && uint32_t(body.m_SleepingMode) < 3 && uint32_t(body.m_CollisionDetection) < 2);
}

void CheckCollider(Collider2D& collider)
{
    collider.CheckConsistency();
    Require(InRange(collider.m_Density, 0.0f, 1e6f));
    Require(std::isfinite(collider.m_Offset.x) && std::isfinite(collider.m_Offset.y));
}

void Check(CircleCollider2D& circle)
{
    CheckCollider(circle);
    Require(!circle.m_UsedByComposite && InRange(circle.m_Radius, 1e-4f, 1e6f));
}

void Check(BoxCollider2D& box)
{
    CheckCollider(box);
    Require(std::isfinite(box.m_Size.x) && std::isfinite(box.m_Size.y) && box.m_Size.x >= 1e-4f && box.m_Size.y >= 1e-4f);
    Require(InRange(box.m_EdgeRadius, 0.0f, 1e6f));
}

void Check(PolygonCollider2D& polygon)
{
    CheckCollider(polygon);
    for (const Polygon2D::TPath& path : polygon.m_Points.m_Paths)
    {
        for (const Vector2f& point : path)
            Require(std::isfinite(point.x) && std::isfinite(point.y));
    }
}

void Check(PhysicsMaterial2D& material)
{
    Require(std::isfinite(material.GetFriction()) && material.GetFriction() >= 0.0f);
    Require(std::isfinite(material.GetBounciness()) && material.GetBounciness() >= 0.0f);
}

template<class T>
void ReadAndCheck(const TypeTree& tree, const TreeAndDataInput& input)
{
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        T* object = ProduceObject<T>();
        TypeTreeBinaryReader reader(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        if (reader.BeginTransfer("Base", TypeOf<T>()->className, nullptr, true) != TypeTreeBinaryReader::kFieldNotStored)
        {
            reader.SetRenameLookupType(TypeOf<T>()->className);
            object->Transfer(reader);
            reader.EndTransfer();
        }
        reader.EndReading();
        Check(*object);
        DestroySingleObject(object);
    }
    if (input.AlsoLayout())
    {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        T* object = ProduceObject<T>();
        LayoutBinaryReader reader;
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        object->Transfer(reader);
        reader.EndReading();
        Check(*object);
        DestroySingleObject(object);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    const int collider = (input.options >> 3) & 3;
    if (collider == 1)
        ReadAndCheck<CircleCollider2D>(tree, input);
    else if (collider == 2)
        ReadAndCheck<BoxCollider2D>(tree, input);
    else if (collider == 3)
        ReadAndCheck<PolygonCollider2D>(tree, input);
    else if ((input.options & 32) != 0)
        ReadAndCheck<PhysicsMaterial2D>(tree, input);
    else if ((input.options & 4) != 0)
        ReadAndCheck<Rigidbody2D>(tree, input);
    else
        ReadAndCheck<Physics2DSettings>(tree, input);
    ClearLogMessageOnceSet();
    return 0;
}
