// The tuning values the 2D physics settings publish to kb2. One process-wide copy, written on
// the main thread between steps and read by the shapes and by every phase of the step when it
// starts, so a change takes effect at the next step. Angles are in radians.
#pragma once

namespace kb2
{
struct b2Tuning
{
    // The skin around shapes: a new capsule's radius, and what edge and polygon radii above it
    // round by (their rounding radius is their radius minus this offset). The position solver's
    // slop is a fixed 0.005 and does not follow it.
    float contactOffset = 0.01f;
    // Relative normal speed below which a contact does not bounce.
    float velocityThreshold = 1.0f;
    // The largest position correction of one contact in one position iteration.
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    // The largest translation and rotation of a body in one step; SetTuning derives the squares.
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotation = 360.0f * 0.017453292f;
    float maxRotationSquared = (360.0f * 0.017453292f) * (360.0f * 0.017453292f);
    // Share of the overlap the position iterations remove per pass, in the step and in the
    // time-of-impact sub-steps.
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    // Seconds an island must rest, below both tolerances, before it falls asleep.
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
};

const b2Tuning& GetTuning();
// Copies the values and derives maxTranslationSquared and maxRotationSquared from the values.
void SetTuning(const b2Tuning& tuning);
} // namespace kb2
