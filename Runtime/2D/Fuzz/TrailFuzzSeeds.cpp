// Writes the seed corpus of the trail fuzz target: a default trail, one with corners, caps,
// lighting data and a five-key gradient, and the older stored forms (trail version 1 with line
// parameters of versions 1 and 2), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/2D/Tests/TrailStoredForms.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <trail corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    bool ok = true;
    for (int variant = 0; variant < 2 && ok; ++variant)
    {
        TrailRenderer* trail = ProduceObject<TrailRenderer>();
        if (variant == 1)
        {
            LineParameters& parameters = trail->GetParametersForWriting();
            parameters.numCornerVertices = 4;
            parameters.numCapVertices = 2;
            parameters.generateLightingData = true;
            parameters.textureMode = 1;
            const ColorRGBA32 colors[5] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 51}, {128, 128, 128, 0}, {10, 20, 30, 40}};
            ConvertLegacyLineColors(parameters, colors, 5);
            trail->SetAutodestruct(true);
        }
        ok = WriteTreeAndDataSeedsInAllOptions(folder + "/trail" + std::to_string(variant), *trail);
        DestroySingleObject(trail);
    }
    trailtest::StoredTrailV1 legacy;
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/trail_v1", legacy);
    trailtest::StoredLineParametersV1 oldest;
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/parameters_v1", oldest);
    return ok ? 0 : 1;
}
