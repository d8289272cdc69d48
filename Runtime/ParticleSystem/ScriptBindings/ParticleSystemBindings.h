// The internal calls of "KestuEngine.ParticleSystemModule.dll": the system's play and stop over
// its hierarchy, emit, whether it plays and how many particles it holds, its main module's
// duration and start colour, its emission rate over time, and the renderer's mesh count.
#pragma once

void RegisterParticleSystemBindings();
