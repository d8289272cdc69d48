// The cube filters on the real OpenGL ES 3 device (Mesa) with the built-in cube shaders: cubes
// whose faces and mips are cleared to known colours are blended and convolved, and every texel
// of the mips written is read back against what the shaders' maths gives: the blend's weighted
// mix, the box blur's 7 x 7 taps (each tap taking the colour of the face GL's cube lookup picks
// for its direction), and a uniform cube staying that colour through the whole chain.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace cubefiltertest
{
using passapplytest::Unorm;
constexpr int32_t kSide = 16;

class CubemapFilteringGLES : public glestest::GLESTargetTest
{
protected:
    CubemapFilteringGLES() : GLESTargetTest(64, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(cubefiltertest::kCubeFilterTestModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        Device().BeginFrame();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Textures)
                DestroySingleObject(texture);
            m_Shaders.Remove();
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }
    RenderTexture* Cube(int32_t side, bool mips, const Colour (&colours)[6])
    {
        RenderTexture* texture = MakeCube(side, mips);
        m_Textures.push_back(texture);
        FillCube(Device(), texture, colours);
        return texture;
    }
    static void Uniform(const Colour& colour, Colour (&out)[6])
    {
        for (Colour& face : out)
            face = colour;
    }
    // Every texel of the mip's face within one step of the expected colour of its (i, j).
    template<class Expected>
    void ExpectFace(RenderTexture* texture, int32_t mip, int32_t face, Expected expected, const char* what)
    {
        const int32_t side = std::max(1, texture->GetWidth() >> mip);
        const std::vector<uint8_t> rgba = ReadCubeFace(Device(), texture, mip, face);
        ASSERT_EQ(size_t(side) * side * 4, rgba.size()) << what;
        int wrong = 0;
        for (int32_t j = 0; j < side; ++j)
            for (int32_t i = 0; i < side; ++i)
            {
                Colour want;
                if (!expected(i, j, want))
                    continue;
                for (int c = 0; c < 4; ++c)
                {
                    const int have = rgba[(size_t(j) * side + size_t(i)) * 4 + size_t(c)];
                    if (std::abs(have - int(want[size_t(c)])) > 1 && wrong++ < 4)
                        ADD_FAILURE() << what << ": mip " << mip << " face " << face << " texel (" << i << ", " << j << ") channel " << c << " is " << have
                                      << ", expected " << int(want[size_t(c)]);
                }
            }
        EXPECT_EQ(0, wrong) << what << ": mip " << mip << " face " << face;
    }

    CubeFilterShaders m_Shaders;
    std::vector<RenderTexture*> m_Textures;
};

// Six colours that differ in every channel.
const Colour kFaces[6] = {{10, 250, 0, 255}, {50, 210, 97, 255}, {90, 170, 194, 255}, {130, 130, 35, 255}, {170, 90, 132, 255}, {210, 50, 229, 255}};

// GL's direction through the texel centre (s, t) of a face (the cube-map selection table read
// backwards), and the face its lookup picks for a direction; -1 on a tie.
std::array<double, 3> FaceDirection(int32_t face, double s, double t)
{
    const double sc = 2.0 * s - 1.0, tc = 2.0 * t - 1.0;
    switch (face)
    {
        case 0: return {1.0, -tc, -sc};
        case 1: return {-1.0, -tc, sc};
        case 2: return {sc, 1.0, tc};
        case 3: return {sc, -1.0, -tc};
        case 4: return {sc, -tc, 1.0};
        default: return {-sc, -tc, -1.0};
    }
}
int32_t LookupFace(const std::array<double, 3>& d)
{
    const double m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    const int axis = m[0] > m[1] && m[0] > m[2] ? 0 : (m[1] > m[0] && m[1] > m[2] ? 1 : (m[2] > m[0] && m[2] > m[1] ? 2 : -1));
    return axis < 0 ? -1 : axis * 2 + (d[size_t(axis)] < 0.0 ? 1 : 0);
}

// A quarter of the first cube and three quarters of the second at every mip of every face;
// factors outside 0..1 clamp.
TEST_F(CubemapFilteringGLES, BlendMixesTheTwoCubesAtEveryMip)
{
    if (!HasDevice())
        return;
    m_Shaders.Install();
    ASSERT_EQ(4u, m_Shaders.Count()); // the three filters and the copy blit
    Colour blue[6];
    Uniform({0, 100, 240, 255}, blue);
    Colour black[6];
    Uniform({0, 0, 0, 0}, black);
    RenderTexture* a = Cube(kSide, true, kFaces);
    RenderTexture* b = Cube(kSide, true, blue);
    RenderTexture* destination = Cube(kSide, true, black);
    ASSERT_EQ(5, destination->GetMipmapCount());
    for (const auto& [factor, weight] : {std::pair{0.25f, 0.25}, std::pair{1.7f, 1.0}, std::pair{-3.0f, 0.0}})
    {
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(BlendCubemaps(a, b, destination, factor)) << factor;
        EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
        for (int32_t mip = 0; mip < 5; ++mip)
            for (int32_t face = 0; face < 6; ++face)
                ExpectFace(
                    destination, mip, face,
                    [&](int32_t, int32_t, Colour& want) {
                        for (int c = 0; c < 4; ++c)
                            want[size_t(c)] = Unorm((weight * kFaces[face][size_t(c)] + (1.0 - weight) * blue[face][size_t(c)]) / 255.0);
                        return true;
                    },
                    "blend");
    }
}

// The first mip's pass: mip 1 of the destination is the 7 x 7 box of mip 0 around each texel
// (taps a quarter of a face-unit apart), taps past a face's edge reading the neighbouring face;
// the blurred mip is copied back into the source's mip 1; the chain is not complete yet.
TEST_F(CubemapFilteringGLES, FirstMipBlursAcrossFaceEdges)
{
    if (!HasDevice())
        return;
    m_Shaders.Install();
    Colour black[6];
    Uniform({0, 0, 0, 0}, black);
    RenderTexture* source = Cube(kSide, true, kFaces);
    RenderTexture* destination = Cube(kSide, true, black);
    EXPECT_EQ(0, ConvolveCubemap(source, destination, 0, 63, 1, 1, false));

    int checked = 0, mixed = 0;
    for (int32_t face = 0; face < 6; ++face)
    {
        auto blurred = [&](int32_t i, int32_t j, Colour& want) {
            const std::array<double, 3> d = FaceDirection(face, (i + 0.5) / 8.0, (j + 0.5) / 8.0);
            const int axis = face / 2;
            const int uAxis = axis == 0 ? 1 : 0, vAxis = axis == 2 ? 1 : 2;
            double sum[4] = {};
            for (int y = -3; y <= 3; ++y)
                for (int x = -3; x <= 3; ++x)
                {
                    std::array<double, 3> tap = d;
                    tap[size_t(uAxis)] += x * 0.25;
                    tap[size_t(vAxis)] += y * 0.25;
                    const int32_t hit = LookupFace(tap);
                    if (hit < 0)
                        return false; // GL leaves ties to the implementation
                    for (int c = 0; c < 4; ++c)
                        sum[c] += kFaces[hit][size_t(c)];
                }
            bool other = false;
            for (int c = 0; c < 4; ++c)
            {
                want[size_t(c)] = Unorm(sum[c] / 49.0 / 255.0);
                other = other || want[size_t(c)] != kFaces[face][size_t(c)];
            }
            ++checked;
            mixed += other;
            return true;
        };
        ExpectFace(destination, 1, face, blurred, "blurred mip");
        ExpectFace(source, 1, face, blurred, "copied back");
    }
    // Per face, the 28 texels away from the corners (where taps fall on the cube's diagonals) are
    // checked, and the 24 of them near an edge do mix in their neighbours.
    EXPECT_GE(checked, 2 * 6 * 28);
    EXPECT_GE(mixed, 2 * 6 * 24);
}

// A uniform cube keeps its colour at every mip of both textures through the first pass and the
// finishing pass, which completes the chain (1: face 5 was filtered) and leaves both trilinear.
TEST_F(CubemapFilteringGLES, UniformCubeKeepsItsColourThroughTheChain)
{
    if (!HasDevice())
        return;
    m_Shaders.Install();
    const Colour colour = {60, 130, 200, 255};
    Colour uniform[6];
    Uniform(colour, uniform);
    Colour black[6];
    Uniform({0, 0, 0, 0}, black);
    RenderTexture* source = Cube(kSide, true, uniform);
    // Only mip 0 holds the colour: the chain must come from it.
    FillCube(Device(), source, black);
    for (int32_t face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(source, 0, face, 0);
        const float value[4] = {60 / 255.0f, 130 / 255.0f, 200 / 255.0f, 1.0f};
        Device().Clear(kGfxClearColor, value, 1.0f, 0);
    }
    RenderTexture* destination = Cube(kSide, true, black);
    EXPECT_EQ(0, ConvolveCubemap(source, destination, 0, 63, 1, 1, false));
    EXPECT_EQ(1, ConvolveCubemap(source, destination, 0, 63, 2, std::numeric_limits<int32_t>::max(), true));
    EXPECT_EQ(kTexFilterTrilinear, source->GetFilterMode());
    EXPECT_EQ(kTexFilterTrilinear, destination->GetFilterMode());
    for (RenderTexture* texture : {source, destination})
        for (int32_t mip = 0; mip < 5; ++mip)
            for (int32_t face = 0; face < 6; ++face)
                ExpectFace(
                    texture, mip, face,
                    [&](int32_t, int32_t, Colour& want) {
                        want = colour;
                        return true;
                    },
                    texture == source ? "source" : "destination");
}

// Without the shaders, with a null texture or with a 1 x 1 source the filters draw nothing.
TEST_F(CubemapFilteringGLES, FiltersRefuseWithoutShadersOrTexturesAndSkipA1x1Cube)
{
    if (!HasDevice())
        return;
    const Colour marker = {1, 2, 3, 4};
    Colour marked[6];
    Uniform(marker, marked);
    auto unchanged = [&](int32_t, int32_t, Colour& want) {
        want = marker;
        return true;
    };
    m_Shaders.Install(false);
    RenderTexture* source = Cube(kSide, true, kFaces);
    RenderTexture* destination = Cube(kSide, true, marked);
    EXPECT_EQ(-1, ConvolveCubemap(source, destination, 0, 63, 1, 1, false));
    EXPECT_FALSE(BlendCubemaps(source, source, destination, 1.0f));
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(destination, 1, face, unchanged, "no shaders");
    m_Shaders.Remove();

    m_Shaders.Install();
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, destination, 0, 63, 1, 1, false));
    EXPECT_EQ(-1, ConvolveCubemap(source, nullptr, 0, 63, 1, 1, false));
    EXPECT_FALSE(BlendCubemaps(source, source, nullptr, 1.0f));
    RenderTexture* tiny = Cube(1, false, kFaces);
    RenderTexture* tinyDestination = Cube(1, false, marked);
    EXPECT_EQ(0, ConvolveCubemap(tiny, tinyDestination, 0, 63, 1, std::numeric_limits<int32_t>::max(), true));
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(tinyDestination, 0, face, unchanged, "1 x 1");
}
} // namespace cubefiltertest
