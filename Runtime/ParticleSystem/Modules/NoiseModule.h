// The noise module's settings: particles move through a turbulent field whose strength, spatial
// frequency, octaves, scrolling and remapping are set here, with shares of it applied to their
// position, rotation and size. The kernels belong to the module kernels.
//
// Stored as "NoiseModule" version 1: the base part, "strength", "strengthY", "strengthZ",
// "separateAxes", align, "frequency", "damping", align, "octaves", "octaveMultiplier",
// "octaveScale", "quality", "scrollSpeed", "remap", "remapY", "remapZ", "remapEnabled", align,
// "positionAmount", "rotationAmount", "sizeAmount".
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class NoiseModule : public ParticleSystemModule
{
public:
    explicit NoiseModule(MemLabelId label);
    static const char* GetTypeString() { return "NoiseModule"; }
    // Disabled; strength 1, frequency 0.5, damped, one octave (multiplier 0.5, scale 2), no
    // scrolling, the remap curves the line from -1 to 1, position amount 1, no rotation or size.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The field back at its unscrolled place.
    void ResetScroll() { scrollOffset = 0.0f; }

    MinMaxCurve strength, strengthY, strengthZ; // [-100000, 100000]
    float frequency;        // [0.0001, 100000]
    bool separateAxes;
    bool damping;
    int32_t octaves;        // [1, 4]
    float octaveMultiplier; // [0, 1]
    float octaveScale;      // [1, 4]
    int32_t quality;        // 0 one-, 1 two-, 2 three-dimensional noise
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    float scrollOffset; // run-time only
};

class NoiseModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
