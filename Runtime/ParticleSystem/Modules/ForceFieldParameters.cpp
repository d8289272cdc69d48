#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/Allocator/MemoryMacros.h"

ForceFieldParameters::ForceFieldParameters(MemLabelId label)
    : memLabel(label)
    , refCount(1)
    , forceX(label), forceY(label), forceZ(label)
    , gravity(label)
    , spinSpeed(label)
    , spinAttraction(label)
    , drag(label)
    , flowSpeed(label)
    , flowAttraction(label)
    , voxels(label)
{
    for (MinMaxCurve* curve : {&forceX, &forceY, &forceZ, &gravity, &spinSpeed, &spinAttraction, &drag, &flowSpeed, &flowAttraction})
        curve->Initialize(kMinMaxCurveScalar, 0.0f);
}

ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& other)
    : memLabel(other.memLabel)
    , refCount(1)
    , shape(other.shape)
    , innerDistance(other.innerDistance)
    , outerDistance(other.outerDistance)
    , length(other.length)
    , focus(other.focus)
    , randomTiltX(other.randomTiltX)
    , randomTiltZ(other.randomTiltZ)
    , forceX(other.forceX), forceY(other.forceY), forceZ(other.forceZ)
    , gravity(other.gravity)
    , spinSpeed(other.spinSpeed)
    , spinAttraction(other.spinAttraction)
    , drag(other.drag)
    , dragBySize(other.dragBySize)
    , dragBySpeed(other.dragBySpeed)
    , vectorTexture(other.vectorTexture)
    , flowSpeed(other.flowSpeed)
    , flowAttraction(other.flowAttraction)
    , cachedTextureID(other.cachedTextureID)
    , voxels(other.memLabel)
    , voxelWidth(other.voxelWidth)
    , voxelHeight(other.voxelHeight)
    , voxelDepth(other.voxelDepth)
{
    voxels.assign(other.voxels.begin(), other.voxels.end());
}

ForceFieldParameters* ForceFieldParameters::Create(MemLabelId label)
{
    return KESTU_NEW(ForceFieldParameters, label, label);
}

void ForceFieldParameters::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(this, memLabel);
}

ForceFieldParameters* ForceFieldParameters::MakeUnique(ForceFieldParameters* parameters)
{
    if (parameters->GetRefCount() == 1)
        return parameters;
    ForceFieldParameters* copy = KESTU_NEW(ForceFieldParameters, parameters->memLabel, *parameters);
    parameters->Release();
    return copy;
}
