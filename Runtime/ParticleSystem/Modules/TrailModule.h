// The trail module's settings: trails behind particles (mode 0) or ribbons through them (mode 1),
// drawn by the particle renderer, with their lifetime, width and colours. The point recording
// belongs to the module kernels, the geometry to the renderer.
//
// Stored as "TrailModule" version 1: the base part, "mode" ([0, 1]), "ratio" ([0, 1]), "lifetime"
// (scalars in [0, 1]), "minVertexDistance" (>= 0), "textureMode" ([0, 3]), "ribbonCount" (at
// least 1), "shadowBias" (>= 0), "worldSpace", the seven flags, align, "colorOverLifetime",
// "widthOverTrail" (scalars >= 0), "colorOverTrail". A read that changes mode or worldSpace marks
// the recorded trails for a reset.
//
// Main thread; the update job and the renderer read.
#pragma once
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

enum ParticleSystemTrailMode : int32_t
{
    kTrailModePerParticle = 0,
    kTrailModeRibbon = 1,
};

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

// The random stream that chooses which particles get a trail, and the one of their lifetime.
constexpr uint32_t kTrailRatioStream = 0x8ABFF360u;
constexpr uint32_t kTrailLifetimeStream = 0x34BBAB1Bu;
// The most points one particle's trail keeps; beyond it the oldest gives way.
constexpr int kMaxTrailPointsPerParticle = 16384;
constexpr const char* kTrailPointBoundWarning = "A particle trail holds 16384 points; its oldest points give way to new ones";

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabelId label);

    static const char* GetTypeString() { return "TrailModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Per-particle trails need the particles' trail-history stream.
    bool NeedsTrailHistoryStream() const { return enabled && mode == kTrailModePerParticle; }

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    int32_t ribbonCount;
    float shadowBias;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    bool generateLightingData;
    bool splitSubEmitterRibbons;
    bool attachRibbonsToTransform;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    // Not stored: set when a read changed mode or worldSpace.
    bool needsReset;
    // Not stored: the recording clock; each point keeps it as its time.
    float trailTime;
    // Not stored: a particle's trail reached kMaxTrailPointsPerParticle (warned once).
    bool reachedPointBound;

    // The update job, each step: ages the trail points of [first, end) and records the chosen
    // living particles' positions that moved farther than minVertexDistance.
    void UpdateTrails(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt);
    // How long a point of the particle's trail lives, in seconds.
    float GetTrailLifetime(const ParticleSystemParticles& particles, size_t index) const;
};

class TrailModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
