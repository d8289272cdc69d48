// Second-order spherical harmonics of ambient and probe lighting: nine coefficients per colour
// channel, already convolved with the cosine lobe, and their packing into the seven shader
// vectors "kestu_SHAr" ... "kestu_SHC".
#pragma once
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

constexpr int kSHCoefficientCount = 9;
constexpr int kSHChannelCount = 3;

// The nine basis constants convolved with the cosine lobe; the cube-map projection applies them
// as well.
inline constexpr float kSHConvolvedBasis[kSHCoefficientCount] = {
    0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.13656855f};

// The shader vectors in the order of the built-in names "kestu_SHAr", "kestu_SHAg",
// "kestu_SHAb", "kestu_SHBr", "kestu_SHBg", "kestu_SHBb", "kestu_SHC".
struct SHShaderConstants
{
    static constexpr int kCount = 7;
    Vector4f vectors[kCount];
};

// No lighting: six zero vectors and (0, 0, 0, 1).
inline constexpr SHShaderConstants kDefaultSHShaderConstants = {
    {Vector4f(), Vector4f(), Vector4f(), Vector4f(), Vector4f(), Vector4f(), Vector4f(0.0f, 0.0f, 0.0f, 1.0f)}};

class SphericalHarmonicsL2
{
public:
    // Coefficient k of channel c (0 red, 1 green, 2 blue) at index 9c + k. The basis in order:
    // 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2.
    float sh[kSHCoefficientCount * kSHChannelCount];

    float& GetCoefficient(int channel, int k) { return sh[channel * kSHCoefficientCount + k]; }
    float GetCoefficient(int channel, int k) const { return sh[channel * kSHCoefficientCount + k]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    // this += other * weight.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // A flat colour: r, g, b onto the constant term of each channel.
    void AddAmbient(const ColorRGBAf& color);
    // The convolved projection of a directional light along a unit direction.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void GetShaderConstants(SHShaderConstants& out) const;
};
