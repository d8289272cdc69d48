#include "Runtime/Camera/LightProbeContext.h"

void LightProbeContext::Init()
{
    // No lightmap settings carry a light-probe set here.
    tetrahedralization = nullptr;
    flags = 0;
}

void LightProbeContext::InterpolateSH(const LightProbeSample&, int32_t, SphericalHarmonicsL2& out) const
{
    // Without a probe set there are no probe values to blend.
    out.SetZero();
}

Vector4f LightProbeContext::GetProbeOcclusion(const LightProbeSample&) const
{
    // Without occlusion data every channel is fully visible.
    return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}
