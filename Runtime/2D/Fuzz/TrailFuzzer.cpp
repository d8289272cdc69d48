// Fuzz target of the trail renderer's stored form: random object data is read through a random
// stored type tree (twice, as a reload does) and, with option bit 1, with the layout reader into a
// TrailRenderer, whose consistency check then runs as after loading. The width curve cannot hold
// more keys than the data has bytes plus two (the default key, or the two keys old data's widths
// become), the gradient at most eight keys of each kind, and a strip of three points built from
// the checked parameters must write exactly the vertices it counts. Any crash or sanitizer report
// is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
constexpr uint8_t kGuard = 0xAB;

void Use(TrailRenderer& trail, size_t objectSize)
{
    trail.CheckConsistency();
    const LineParameters& parameters = trail.GetParameters();
    if (size_t(parameters.widthCurve.GetKeyCount()) > objectSize + 2 || parameters.colorGradient.m_NumColorKeys > kGradientMaxNumKeys ||
        parameters.colorGradient.m_NumAlphaKeys > kGradientMaxNumKeys)
        abort();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
    const uint64_t count = GetLineVertexCount(3, parameters.numCornerVertices, parameters.numCapVertices);
    const size_t stride = parameters.generateLightingData ? 52 : 24;
    std::vector<uint8_t> vertices((count + 1) * stride, kGuard);
    BuildLineGeometry(vertices.data(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, positions, nullptr, 3, 0.0f);
    for (size_t i = count * stride; i < vertices.size(); ++i)
        if (vertices[i] != kGuard)
            abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ReadObjectAsLoading<TrailRenderer>(tree, input, MemLabelIdentifier::Sprites, Use);
    ClearLogMessageOnceSet();
    return 0;
}
