#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Math/ColorSpaceConversion.h"

void ProjectCubemapFaceToSH(SphericalHarmonicsL2& probe, const ImageReference& face, const Vector3f& column, const Vector3f& row,
    const Vector3f& centre, bool sRGB)
{
    const TextureFormat format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || face.GetImageData() == nullptr || face.GetWidth() <= 0)
        return;
    const int32_t n = face.GetWidth();
    const int32_t rows = n < face.GetHeight() ? n : face.GetHeight();
    SphericalHarmonicsL2 local;
    local.SetZero();
    float weightSum = 0.0f;
    const float step = 2.0f / float(n);
    for (int32_t i = 0; i < rows; ++i)
    {
        const uint8_t* line = face.GetRowPtr(i);
        const float v = 1.0f / float(n) - 1.0f + step * float(i);
        for (int32_t j = 0; j < n; ++j)
        {
            const float u = 1.0f / float(n) - 1.0f + step * float(j);
            const float lengthSquared = 1.0f + u * u + v * v;
            const float weight = 4.0f / (std::sqrt(lengthSquared) * lengthSquared);
            Vector3f d(centre.x + u * column.x + v * row.x, centre.y + u * column.y + v * row.y, centre.z + u * column.z + v * row.z);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float x = d.x / length, y = d.y / length, z = d.z / length;
            float color[3];
            if (format == kTexFormatARGB32)
            {
                const uint8_t* texel = line + j * 4;
                for (int c = 0; c < 3; ++c)
                    color[c] = float(texel[1 + c]) / 255.0f;
            }
            else
                std::memcpy(color, line + j * 16 + 4, sizeof(color));
            if (sRGB)
                for (float& c : color)
                    c = GammaToLinearSpace(c);
            const float basis[kSHCoefficientCount] = {0.282095f, -0.488603f * y, 0.488603f * z, -0.488603f * x, 1.092548f * x * y,
                -1.092548f * y * z, 0.946175f * (z * z - 1.0f / 3.0f), -1.092548f * x * z, 0.546274f * (x * x - y * y)};
            for (int c = 0; c < kSHChannelCount; ++c)
                for (int k = 0; k < kSHCoefficientCount; ++k)
                    local.GetCoefficient(c, k) += basis[k] * color[c] * weight;
            weightSum += weight;
        }
    }
    if (weightSum <= 0.0f)
        return;
    for (int c = 0; c < kSHChannelCount; ++c)
        for (int k = 0; k < kSHCoefficientCount; ++k)
            local.GetCoefficient(c, k) *= kSHConvolvedBasis[k];
    probe.AddWeighted(local, 12.566371f / weightSum / 6.0f);
}
