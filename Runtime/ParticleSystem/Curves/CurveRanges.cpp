#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include <cmath>
#include <algorithm>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"

namespace
{
// The remaining quadratic once root0 is divided out of the cubic, in single precision.
int DeflatedRoots(float a, float b, float c, float root0, float (&roots)[3])
{
    roots[0] = root0;
    const float qa = a;
    const float qb = root0 * a + b;
    const float qc = root0 * b + c + root0 * root0 * a;
    if (std::fabs(qa) < 0.00001f)
    {
        if (std::fabs(qb) <= 0.00001f)
            return 1;
        roots[1] = -qc / qb;
        return 2;
    }
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f)
        return 1;
    const float root = std::sqrt(discriminant);
    roots[1] = (-qb + root) / (2.0f * qa);
    roots[2] = (-qb - root) / (2.0f * qa);
    return 3;
}
}

int SolveCubicRoots(float a, float b, float c, float d, float (&roots)[3])
{
    if (std::fabs(a) < 0.0001f)
    {
        if (std::fabs(b) < 0.00001f)
        {
            if (std::fabs(c) <= 0.00001f)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        const float discriminant = c * c - 4.0f * b * d;
        if (discriminant < 0.0f)
            return 0;
        const float root = std::sqrt(discriminant);
        roots[0] = (-c + root) / (2.0f * b);
        roots[1] = (-c - root) / (2.0f * b);
        return 2;
    }

    // x = y - f turns the cubic into y^3 + 3 g y + 2 q.
    const double A = a, B = b, C = c, D = d;
    const double f = B / (3.0 * A);
    const double g = C / (3.0 * A) - f * f;
    const double q = D / (2.0 * A) + f * f * f - (C / A) * f / 2.0;
    const double delta = g * g * g + q * q;
    double root0;
    if (delta > 0.0)
    {
        // One real root, u - g / u with u^3 = -q +- sqrt(delta): the sign that keeps u away from
        // 0, or a cubic such as x^3 + 1 would divide 0 by 0.
        const double s = std::sqrt(delta);
        const double u = std::cbrt(q >= 0.0 ? -(q + s) : s - q);
        root0 = u - g / u - f;
    }
    else if (g == 0.0)
    {
        // delta <= 0 with g = 0 leaves q = 0: a triple root.
        root0 = -f;
    }
    else
    {
        const double h = std::sqrt(-g * g * g);
        // Rounding may carry the cosine a hair outside [-1, 1], where acos has no value.
        const double cosine = std::fmax(-1.0, std::fmin(1.0, -q / h));
        const double phi = std::acos(cosine);
        const double k = std::cbrt(h);
        const double scale = k - g / k;
        const double pi = 3.14159265358979323846;
        const double r0 = scale * std::cos(phi / 3.0) - f;
        const double r1 = scale * std::cos((phi + 2.0 * pi) / 3.0) - f;
        const double r2 = scale * std::cos((phi + 4.0 * pi) / 3.0) - f;
        root0 = std::fmax(r0, std::fmax(r1, r2));
    }
    return DeflatedRoots(a, b, c, float(root0), roots);
}

void CalculateCurveValueRange(Vector2f& range, const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    WidenRange(range, curve.GetKey(0).value);
    AnimationCurve::Cache segment;
    for (int i = 0; i + 1 < count; ++i)
    {
        curve.CalculateCacheData(segment, i, i + 1, 0.0f);
        const float* k = segment.coeff;
        const auto at = [k](float x) { return k[3] + x * (k[2] + x * (k[1] + x * k[0])); };
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        // Turning points: roots of 3a x^2 + 2b x + c.
        const float a3 = 3.0f * k[0], b2 = 2.0f * k[1], c = k[2];
        float roots[2];
        int rootCount = 0;
        if (std::fabs(a3) < 0.00001f)
        {
            if (std::fabs(b2) > 0.00001f)
                roots[rootCount++] = -c / b2;
        }
        else
        {
            const float discriminant = b2 * b2 - 4.0f * a3 * c;
            if (discriminant >= 0.0f)
            {
                const float root = std::sqrt(discriminant);
                roots[rootCount++] = (-b2 + root) / (2.0f * a3);
                roots[rootCount++] = (-b2 - root) / (2.0f * a3);
            }
        }
        for (int r = 0; r < rootCount; ++r)
        {
            if (roots[r] >= 0.0f && roots[r] < length)
                WidenRange(range, at(roots[r]));
        }
        WidenRange(range, at(length));
    }
}

Vector2f CalculateMinMaxCurveValueRange(const MinMaxCurve& curve)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveTwoScalars:
            return Vector2f(std::min(curve.minScalar, curve.scalar), std::max(curve.minScalar, curve.scalar));
        case kMinMaxCurveCurve:
        case kMinMaxCurveTwoCurves:
        {
            Vector2f range(INFINITY, -INFINITY);
            const AnimationCurve* maxCurve = curve.FindMaxCurve();
            const AnimationCurve* minCurve = curve.minMaxState == kMinMaxCurveTwoCurves ? curve.FindMinCurve() : nullptr;
            if (maxCurve != nullptr)
                CalculateCurveValueRange(range, *maxCurve);
            if (minCurve != nullptr)
                CalculateCurveValueRange(range, *minCurve);
            // A curve never made is its flat default line.
            if (maxCurve == nullptr || (curve.minMaxState == kMinMaxCurveTwoCurves && minCurve == nullptr))
                WidenRange(range, 1.0f);
            const float low = range.x * curve.scalar, high = range.y * curve.scalar;
            return Vector2f(std::min(low, high), std::max(low, high));
        }
        default:
            return Vector2f(std::min(0.0f, curve.scalar), std::max(0.0f, curve.scalar));
    }
}
