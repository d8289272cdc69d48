// Fuzz target of the polygon decomposition: random paths (any float bits, so NaN, infinities and
// huge values too) through a random or identity matrix and offset into DecomposePolygon. The
// collision library aborts when a polygon shape is set from points it cannot build, so reaching
// its assert is a crash; every shape produced must have 3 to 8 vertices.
//
// Input: a path count byte (1 to 8 paths), an options byte (bit 0: the next six floats are the
// matrix's 2D part, bit 1: the next two the offset), then per path a point count byte (0 to 63)
// and that many pairs of floats; missing bytes read as zero.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
};

PhysicsScene2D* s_Scene = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    s_Scene = KESTU_NEW(PhysicsScene2D, MemLabelIdentifier::Physics2D, 0, MemLabelIdentifier::Physics2D);
    s_Scene->CreateWorld(Vector2f(0.0f, 0.0f));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    const int paths = 1 + reader.Byte() % 8;
    const uint8_t options = reader.Byte();
    Matrix4x4f m = Matrix4x4f::identity;
    if ((options & 1) != 0)
    {
        m.Get(0, 0) = reader.Float();
        m.Get(0, 1) = reader.Float();
        m.Get(0, 3) = reader.Float();
        m.Get(1, 0) = reader.Float();
        m.Get(1, 1) = reader.Float();
        m.Get(1, 3) = reader.Float();
    }
    Vector2f offset(0.0f, 0.0f);
    if ((options & 2) != 0)
        offset = Vector2f(reader.Float(), reader.Float());
    Polygon2D polygon;
    polygon.SetPathCount(size_t(paths));
    for (int p = 0; p < paths; ++p)
    {
        const int count = reader.Byte() % 64;
        Polygon2D::TPath path(MemLabelIdentifier::TempAlloc);
        for (int i = 0; i < count; ++i)
            path.push_back(Vector2f(reader.Float(), reader.Float()));
        polygon.SetPath(size_t(p), path.data(), path.size());
    }
    ColliderShapes2D shapes(MemLabelIdentifier::TempAlloc);
    const bool made = physics2d::DecomposePolygon(*s_Scene, shapes, polygon, m, offset, physics2d::kWeldDistance);
    if (made != !shapes.empty())
        abort();
    for (const b2Shape* shape : shapes)
    {
        const int32 count = static_cast<const b2PolygonShape*>(shape)->m_count;
        if (count < 3 || count > physics2d::kMaxPolygonVertices)
            abort();
    }
    FreeColliderShapes(*s_Scene, shapes);
    ClearLogMessageOnceSet();
    return 0;
}
