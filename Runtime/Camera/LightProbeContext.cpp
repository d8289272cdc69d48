#include "Runtime/Camera/LightProbeContext.h"

void LightProbeContext::Init()
{
    // No lightmap settings carry a light-probe set here.
    tetrahedralization = nullptr;
    flags = 0;
}
