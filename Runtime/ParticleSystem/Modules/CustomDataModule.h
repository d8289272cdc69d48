// The custom-data module's settings: two extra per-particle streams of four values for the
// renderer to pass to shaders, each off, a vector of up to four curves over the particle's
// normalised age, or a colour. The kernel belongs to the module kernels.
//
// Stored as "CustomDataModule" version 1: the base part, then per stream s (0, 1) "mode<s>"
// ([0, 2]), "vectorComponentCount<s>" ([1, 4]), "color<s>", "vector<s>_0" ... "vector<s>_3".
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class CustomDataModule : public ParticleSystemModule
{
public:
    static constexpr int kStreams = 2;
    static constexpr int kComponents = 4;

    explicit CustomDataModule(MemLabelId label);
    static const char* GetTypeString() { return "CustomDataModule"; }
    // Disabled; both streams off with four components, every vector curve the constant 0, both
    // colours white.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t modes[kStreams];                 // 0 off, 1 vector, 2 colour
    int32_t vectorComponentCounts[kStreams]; // [1, 4]
    MinMaxCurve vectors[kStreams][kComponents]; // "vector0_0" ... "vector1_3"
    MinMaxGradient colors[kStreams];            // "color0", "color1"
};

class CustomDataModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
