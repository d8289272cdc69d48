// What the renderer culls and sorts by: the bounds of a system after each update (over its
// particles, or from its curves when it is procedural), the pausing of systems whose renderer is
// invisible and their catch-up when it shows again, and the colours the renderer draws.
//
// Main thread, except UpdateBounds, which also runs at the end of the system's update job.
#pragma once
#include <cstddef>
#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ColorRGBA32;
struct ParticleSystemModules;

// state.boundsMin / boundsMax in simulation space, with the size margin.
void UpdateBounds(ParticleSystem& system);
// The renderer became invisible (also the post-update's check): culled and unlisted when the
// culling mode says so and the world plays.
void OnBecameInvisible(ParticleSystem& system);
// Back from culling: cleared when it died meanwhile, else caught up (mode 1) and resumed.
void OnBecameVisible(ParticleSystem& system);
void PauseForCulling(ParticleSystem& system);
// The post-update's test: stopped, or culled and out of time by the clock.
bool IsDead(const ParticleSystem& system);
// The particles' colours with the colour module applied, sRGB turned linear when asked; with a
// frame buffer (room for the count rounded up to four) and the texture-sheet module enabled, each
// particle's sheet position too.
void GetRenderColors(const ParticleSystemModules& modules, const ParticleSystemParticles& particles, ColorRGBA32* out, bool linear, float* frames = nullptr);
// One sRGB byte as a linear byte.
uint8_t LinearByteFromSRGB(uint8_t value);
