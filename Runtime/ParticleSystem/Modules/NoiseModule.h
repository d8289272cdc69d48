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
#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;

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
    // One step of the particles [begin, end): with advanceScroll the field first scrolls by lane
    // 0's step (systemTime is the playback time); then the curl of the field at every particle
    // is added to its module velocity, rotation and noise streams. Ranges above 500 particles
    // are split into jobs; returns when all are done. A quality outside [0, 2] logs an error and
    // leaves the particles unchanged.
    void Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& particles, size_t begin, size_t end, const float timeSteps[4],
        bool advanceScroll, float systemTime);
    // The size step of the size pass over [begin, end): each size axis scaled by
    // max(0.5 x sizeAmount x the noise sample + 1, 0), from the size of the step when sizeWritten
    // (an earlier size module wrote it), else from the size at birth. Nothing unless sizeAmount's
    // scalar is not 0 and the particles keep their noise samples.
    void UpdateSize(ParticleSystemParticles& particles, size_t begin, size_t end, bool sizeWritten) const;
    // Splits count particles into jobs of about 500, each a multiple of four but the last;
    // returns the job count and sets perJob.
    static uint32_t GetJobSplit(uint32_t count, size_t& perJob);
    // The field's place for a system seed: three randoms in [0, 1] (offsets x 100), then 0.
    static void GetFieldOffset(uint32_t randomSeed, float out[4]);

    static constexpr uint32_t kStrengthStream = 1054653076u;
    static constexpr uint32_t kPositionStream = 3078415258u;
    static constexpr uint32_t kRotationStream = 2838228427u;
    static constexpr uint32_t kSizeStream = 946354863u;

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
