#include "Runtime/Math/SphericalHarmonicsL2.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& c : sh)
        c = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    GetCoefficient(0, 0) += color.r;
    GetCoefficient(1, 0) += color.g;
    GetCoefficient(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // 16 pi / 17: the cosine lobe's normalisation.
    const float scale = 2.956793f;
    const float channel[kSHChannelCount] = {color.r * scale, color.g * scale, color.b * scale};
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[kSHCoefficientCount] = {
        0.2820948f,
        -0.48860252f * y,
        0.48860252f * z,
        -0.48860252f * x,
        1.0925485f * x * y,
        -1.0925485f * y * z,
        0.9461747f * (z * z - 1.0f / 3.0f),
        -1.0925485f * x * z,
        0.54627424f * (x * x - y * y),
    };
    for (int c = 0; c < kSHChannelCount; ++c)
    {
        for (int k = 0; k < kSHCoefficientCount; ++k)
            GetCoefficient(c, k) += basis[k] * kSHConvolvedBasis[k] * channel[c];
    }
}

void SphericalHarmonicsL2::GetShaderConstants(SHShaderConstants& out) const
{
    for (int c = 0; c < kSHChannelCount; ++c)
    {
        const float* s = sh + c * kSHCoefficientCount;
        out.vectors[c] = Vector4f(s[3], s[1], s[2], s[0] - s[6]);
        out.vectors[3 + c] = Vector4f(s[4], s[5], 3.0f * s[6], s[7]);
    }
    out.vectors[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
}
