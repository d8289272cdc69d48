// The custom-data module's settings: two extra per-particle streams of four values for the
// renderer to pass to shaders, each off, a vector of up to four curves over the particle's
// normalised age, or a colour. The kernel runs last in every simulation step.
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
#include <cstddef>

class ParticleSystemParticles;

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
    // Fills the custom data of the particles [from, to) from each stream's curves or colour at
    // the particle's normalised age. A vector writes only its first vectorComponentCount
    // components; a colour writes r, g, b, a into components 0 to 3. Streams the store lacks are
    // skipped.
    void Update(ParticleSystemParticles& particles, size_t from, size_t to) const;

    // Every vector component and colour draws its own per-particle random value.
    static constexpr uint32_t VectorStream(int stream, int component) { return 1940387771u + 4u * uint32_t(stream) + uint32_t(component); }
    static constexpr uint32_t ColorStream(int stream) { return 1940387770u - uint32_t(stream); }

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
