// Fuzz target of the light-probe mesh as an asset hands it over: random probes, hull rays,
// tetrahedra and occlusion (the form of LightProbeMeshInput.h) offered to an owner through
// SetLightProbesData, which must refuse damaged meshes. A mesh taken is then used as renderers
// use it: every query is walked from its start tetrahedron and the four probes' coefficients and
// occlusion blended. The walk also runs over every mesh, taken or not: it must end inside the
// tetrahedron array and never read outside the probe arrays.
#include <cstdint>
#include <vector>
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Lighting/Fuzz/LightProbeMeshInput.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

void CheckEnd(const LightProbeData& mesh, int32_t tetrahedron, const ProbeInterpolation& sample)
{
    const int32_t count = int32_t(mesh.tetrahedra.size());
    if (count == 0 ? sample.index != -1 : (tetrahedron < 0 || tetrahedron >= count || sample.index != tetrahedron))
        __builtin_trap();
    s_Sink = sample.weights[0] + sample.weights[1] + sample.weights[2] + sample.weights[3];
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightProbeData* mesh = KESTU_NEW(LightProbeData, MemLabelIdentifier::Renderer);
    std::vector<lightprobefuzz::Query> queries;
    lightprobefuzz::Decode(data, size, *mesh, queries);

    for (const lightprobefuzz::Query& query : queries)
    {
        int32_t tetrahedron = query.start;
        ProbeInterpolation sample;
        mesh->GetWeights(query.position, tetrahedron, sample);
        CheckEnd(*mesh, tetrahedron, sample);
    }

    LightProbes owner;
    const bool damaged = !mesh->FindDamage().empty();
    if (!SetLightProbesData(owner, mesh))
    {
        if (!damaged)
            __builtin_trap();
        KESTU_DELETE(mesh, MemLabelIdentifier::Renderer);
        return 0;
    }
    if (damaged)
        __builtin_trap();

    LightProbeContext context;
    context.Init(nullptr, 1.0f, owner.GetData());
    for (const lightprobefuzz::Query& query : queries)
    {
        ProbeInterpolation interpolation;
        if (context.FindProbeInterpolation(query.position, query.start, interpolation))
            CheckEnd(*owner.GetData(), interpolation.index, interpolation);
        SphericalHarmonicsL2 sh;
        context.InterpolateSH(interpolation, kLightProbeModeBakedAndDynamic, sh);
        s_Sink = sh.sh[0];
        s_Sink = context.GetProbeOcclusion(interpolation).x;
        s_Sink = context.GetLightOcclusion(interpolation, query.start & 7);
    }
    return 0;
}
