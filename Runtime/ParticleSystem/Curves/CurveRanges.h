// How far a curve-driven quantity can reach without simulating particles: the values a keyframe
// curve takes between its keys, and the real roots of a cubic, which the integral ranges of the
// polynomial forms (PolynomialCurve.h) and of MinMaxCurve use to find their turning points.
//
// Pure functions; any thread.
#pragma once
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"

// Up to three real roots of a x^3 + b x^2 + c x + d into roots; returns their count. Below
// |a| 0.0001 the quadratic b x^2 + c x + d is solved (a double root counts twice), below |b|
// 0.00001 too the line.
int SolveCubicRoots(float a, float b, float c, float d, float (&roots)[3]);

// range (min, max in x, y) widened by every value the curve takes from its first key to its
// last: the keys and the turning points of each segment's cubic. No keys: unchanged.
void CalculateCurveValueRange(Vector2f& range, const AnimationCurve& curve);

class MinMaxCurve;
// The values a MinMaxCurve can take (for estimates): two constants their span; a constant the
// span of 0 and it; the curve modes the range of the max curve (with the min curve in mode 2)
// times scalar.
Vector2f CalculateMinMaxCurveValueRange(const MinMaxCurve& curve);
