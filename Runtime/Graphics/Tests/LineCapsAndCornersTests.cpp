// Round caps and corners of line strips in the compact layout (positions and v read back from the
// written bytes), the line colour's clamping, and the polynomial sine and arctangent.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/LineCapsAndCorners.h"

namespace
{
struct Written
{
    float x, y, z, v;
};

std::vector<Written> Read(const std::vector<uint8_t>& bytes, const uint8_t* end)
{
    std::vector<Written> vertices;
    for (const uint8_t* at = bytes.data(); at < end; at += 24)
    {
        Written w;
        std::memcpy(&w.x, at, 12);
        std::memcpy(&w.v, at + 20, 4);
        vertices.push_back(w);
    }
    return vertices;
}

TEST(LineCaps, ACapWithoutExtraVerticesPairsThePointWithItsOffsetAndTheOpposite)
{
    std::vector<uint8_t> bytes(24 * 16);
    const Vector3f point(2, 3, 1);
    const uint8_t* end = EmitLineCapCompact(bytes.data(), Matrix4x4f::identity, point, 0.5f, ColorRGBA32(1, 2, 3, 4), 0.25f, true, Vector2f(0, 1), 0);
    const std::vector<Written> v = Read(bytes, end);
    ASSERT_EQ(4u, v.size());
    // End cap with a positive z: the rim first in each pair.
    const Written expected[4] = {{2, 3.5f, 1, 0}, {2, 3, 1, 0.5f}, {2, 2.5f, 1, 1}, {2, 3, 1, 0.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, v[i].x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y, v[i].y, 1e-5f) << i;
        EXPECT_EQ(expected[i].z, v[i].z) << i;
        EXPECT_EQ(expected[i].v, v[i].v) << i;
    }
    // The start cap turns the other way: the point first.
    end = EmitLineCapCompact(bytes.data(), Matrix4x4f::identity, point, 0.5f, ColorRGBA32(1, 2, 3, 4), 0.25f, false, Vector2f(0, 1), 0);
    const std::vector<Written> start = Read(bytes, end);
    ASSERT_EQ(4u, start.size());
    EXPECT_EQ(0.5f, start[0].v);
    EXPECT_NEAR(3.5f, start[1].y, 1e-5f);
    EXPECT_EQ(bytes.data(), EmitLineCapCompact(bytes.data(), Matrix4x4f::identity, point, 0.5f, ColorRGBA32(), 0, true, Vector2f(0, 1), -2));
}

TEST(LineCaps, ACornerWithoutATurnEmitsIdenticalPairs)
{
    constexpr int32_t kCornerVertices = 4;
    std::vector<uint8_t> bytes(24 * 2 * (kCornerVertices + 1) + 24);
    const uint8_t* end = EmitLineCornerCompact(bytes.data(), Matrix4x4f::identity, Vector3f(1, 1, 0), Vector2f(0, 1), Vector2f(0, 1), Vector2f(0, 1),
        0.5f, ColorRGBA32(), 0.0f, kCornerVertices);
    const std::vector<Written> v = Read(bytes, end);
    ASSERT_EQ(size_t(2 * (kCornerVertices + 1)), v.size());
    for (size_t i = 2; i < v.size(); ++i)
    {
        EXPECT_EQ(v[i % 2].x, v[i].x) << i;
        EXPECT_EQ(v[i % 2].y, v[i].y) << i;
    }
    EXPECT_EQ(1.0f, v[0].v);
    EXPECT_EQ(0.0f, v[1].v);
}

TEST(LineCaps, GradientColoursAreClampedBeforeConversion)
{
    Gradient gradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1.5f, -0.5f, 0.5f, 1), 0.0f}, {ColorRGBAf(1.5f, -0.5f, 0.5f, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{2.0f, 0.0f}, {2.0f, 1.0f}};
    gradient.SetColorKeys(colors, 2);
    gradient.SetAlphaKeys(alphas, 2);
    for (int32_t mode : {int32_t(kGradientModeBlend), int32_t(kGradientModeFixed)})
    {
        gradient.m_Mode = mode;
        const ColorRGBA32 color = EvaluateLineColor(gradient, 0.5f);
        EXPECT_EQ(255, color.r) << mode;
        EXPECT_EQ(0, color.g) << mode;
        EXPECT_EQ(128, color.b) << mode; // floor(0.5 x 255 + 0.5)
        EXPECT_EQ(255, color.a) << mode;
    }
}

TEST(LineCaps, ThePolynomialSineAndArctangentFollowTheLibraryOverATurn)
{
    for (int i = -2000; i <= 2000; ++i)
    {
        const float turns = float(i) / 1000.0f;
        EXPECT_NEAR(std::sin(double(turns) * 2.0 * M_PI), FastSinTurns(turns), 1e-4) << turns;
        const double angle = double(turns) * M_PI;
        for (double radius : {1.0, 0.01, 300.0})
        {
            const float y = float(radius * std::sin(angle)), x = float(radius * std::cos(angle));
            EXPECT_NEAR(std::atan2(y, x), FastAtan2(y, x), 1e-4) << angle << " " << radius;
        }
    }
    EXPECT_EQ(0.0f, FastAtan2(0.0f, 0.0f));
    EXPECT_EQ(0.0f, FastSinTurns(std::nanf("")));
}
} // namespace
