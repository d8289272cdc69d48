// The tuning values the 2D physics settings publish to kb2. One process-wide copy, written on
// the main thread between steps and read by the shapes and the step.
#pragma once

namespace kb2
{
struct b2Tuning
{
    // The skin around shapes: a new capsule's radius, and what edge and polygon radii above it
    // round by (their rounding radius is their radius minus this offset).
    float contactOffset = 0.01f;
};

const b2Tuning& GetTuning();
void SetTuning(const b2Tuning& tuning);
} // namespace kb2
