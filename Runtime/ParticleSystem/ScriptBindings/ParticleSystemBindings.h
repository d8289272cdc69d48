// The internal calls of "KestuEngine.ParticleSystemModule.dll": the system's play, stop and emit,
// its state and its main module's start colour.
#pragma once

void RegisterParticleSystemBindings();
