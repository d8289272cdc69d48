// A particle system's main settings, kept outside its modules. So far the settings the property
// bindings read and write; the stored form and the rest of the settings come with the main
// module's state.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemReadOnlyState : public IParticleSystemProperties
{
public:
    // The start delay the constant 1 under the label, then Reset.
    explicit ParticleSystemReadOnlyState(MemLabelId label);
    // Looping at normal speed without a start delay.
    void Reset() override;

    float simulationSpeed; // [0, 100]
    bool looping;
    MinMaxCurve startDelay; // scalars >= 0
};
