// The size-over-lifetime module's settings: each particle's size scaled by a curve over its
// normalised age (one for all axes, or x, y, z with separateAxes). UpdateSize runs in the size
// pass of every step; UpdateSingle scales the size a sub-emitter inherits.
//
// Stored as "SizeModule" version 1: the base part, "curve", "y", "z", "separateAxes", align.
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
struct ParticleSystemParticle;

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabelId label);
    static const char* GetTypeString() { return "SizeModule"; }
    // Disabled; the three curves the ramp from 0 to 1.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr uint32_t kChoiceStream = 2368504881u;
    // currentSize = size x max(value at the normalised age, 0) for particles [first, end); x
    // only without the store's 3D size.
    void UpdateSize(ParticleSystemParticles& particles, size_t first, size_t end) const;
    // size x= the value at (start lifetime - remaining) / start lifetime (0 for no lifetime).
    void UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const;

    MinMaxCurve curve; // x, or every axis without separateAxes
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

class SizeModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
