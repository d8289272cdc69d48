// Tangent and weighted-segment helpers over float, Vector3f and Quaternionf curves. None of
// them invalidates the curve's caches.
#pragma once
#include "Runtime/Math/AnimationCurve.h"

// Segment i (keys i and i + 1) made linear: key i's out-slope and key i + 1's in-slope become
// the chord slope. Nothing happens without such a segment.
template<class T>
void SetSegmentTangentsLinear(AnimationCurveTpl<T>& curve, int segment);

// Every segment of a float curve made linear.
void SetAllTangentsLinear(AnimationCurve& curve);

// Appends to destination a copy of source whose weighted segments are sampled at sampleRate
// (samples per second) into linear segments. False, destination untouched, when source has
// fewer than two keys or no weighted segment. Evaluates source with its own cache.
template<class T>
bool BakeWeightedSegments(AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float sampleRate);
