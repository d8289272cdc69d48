// Whether a system's motion has a closed form (procedural): local space without a stop action,
// no emission by distance, none of the modules that need the particles simulated one by one,
// constant gravity, and curves whose integrals are known. Such a system's bounds and
// fast-forwards can be computed from its curves.
//
// Main thread (reads the settings only).
#pragma once

class MinMaxCurve;
class ParticleSystem;
struct ParticleSystemModules;
class ParticleSystemReadOnlyState;

// Constants always; curves when each curve the mode uses can be laid out as segmented cubics.
bool IsIntegrable(const MinMaxCurve& curve);
bool IsProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules);
bool IsProcedural(const ParticleSystem& system);
