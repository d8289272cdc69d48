// The GI meta pass without drawing: the device it needs, dilation over uncovered texels (with and
// without a chart map), the 2 x 2 box downsampling in bytes and half floats, and the shader
// inputs the pass sets around its entries.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
using Texels = std::vector<uint8_t>;

Texels Texel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return {r, g, b, a};
}

// width x height texels all zero but the listed ones.
Texels Pixels(int32_t width, int32_t height, std::initializer_list<std::pair<int, Texels>> set)
{
    Texels texels(size_t(width) * height * 4, 0);
    for (const auto& [index, value] : set)
        std::copy(value.begin(), value.end(), texels.begin() + index * 4);
    return texels;
}
} // namespace

TEST(GIMetaPassCpu, AlbedoNeedsARealDevice)
{
    GfxDevice* previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    uint8_t output[4] = {};
    {
        SetGfxDevice(nullptr);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(RenderSystemAlbedo(2, 2, nullptr, 0, output, 1, 1, kGIMetaAlbedo, true, nullptr));
        EXPECT_EQ(std::vector<std::string>{"Error: Global Illumination requires a graphics device to render albedo."}, log.Messages());
    }
    {
        GfxDeviceRecorder nullDevice(kGfxRendererNull);
        SetGfxDevice(&nullDevice);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(RenderSystemAlbedo(2, 2, nullptr, 0, output, 1, 1, kGIMetaAlbedo, true, nullptr));
        EXPECT_EQ(std::vector<std::string>{"Error: Global Illumination requires a graphics device to render albedo."}, log.Messages());
        SetGfxDevice(previous);
    }
}

TEST(GIMetaPassCpu, DilationFillsUncoveredTexelsFromCoveredNeighbours)
{
    const Texels centre = Texel(200, 100, 50, 255);
    const Texels input = Pixels(3, 3, {{4, centre}});
    // The left column in chart 1, the rest in chart 0.
    const std::vector<int32_t> charts = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    const struct
    {
        const char* what;
        const int32_t* chartMap;
        Texels expected;
    } cases[] = {
        {"no chart map", nullptr, Pixels(3, 3, {{0, centre}, {1, centre}, {2, centre}, {3, centre}, {4, centre}, {5, centre}, {6, centre}, {7, centre}, {8, centre}})},
        {"left column in another chart", charts.data(), Pixels(3, 3, {{1, centre}, {2, centre}, {4, centre}, {5, centre}, {7, centre}, {8, centre}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texels output(input.size(), 0);
        DilateRGBA8(input.data(), output.data(), 3, 3, c.chartMap);
        EXPECT_EQ(c.expected, output);
    }

    // Coverage-weighted colours, coverage the mean of the contributors': (255 x 200 + 51 x 100) /
    // 306 and (255 + 51) / 2.
    const Texels pair = Pixels(3, 1, {{0, Texel(200, 0, 0, 255)}, {2, Texel(100, 0, 10, 51)}});
    Texels output(pair.size(), 0);
    DilateRGBA8(pair.data(), output.data(), 3, 1, nullptr);
    EXPECT_EQ(Pixels(3, 1, {{0, Texel(200, 0, 0, 255)}, {1, Texel(183, 0, 1, 153)}, {2, Texel(100, 0, 10, 51)}}), output);

    // The half-float twin weights by the alpha itself.
    const uint16_t one = FloatToHalf(1.0f), half = FloatToHalf(0.5f), two = FloatToHalf(2.0f), zero = FloatToHalf(0.0f);
    const std::vector<uint16_t> halves = {two, zero, zero, one, 0, 0, 0, 0, zero, zero, two, half};
    std::vector<uint16_t> dilated(halves.size(), 0);
    DilateRGBAHalf(halves.data(), dilated.data(), 3, 1, nullptr);
    EXPECT_NEAR(2.0f / 1.5f, HalfToFloat(dilated[4]), 1e-3);
    EXPECT_NEAR(2.0f / 3.0f, HalfToFloat(dilated[6]), 1e-3);
    EXPECT_EQ(FloatToHalf(0.75f), dilated[7]);
}

TEST(GIMetaPassCpu, DownsamplingAveragesTwoByTwo)
{
    Texels texels = Pixels(2, 2, {{0, Texel(10, 1, 0, 255)}, {1, Texel(20, 2, 0, 255)}, {2, Texel(30, 2, 0, 0)}, {3, Texel(40, 2, 0, 0)}});
    int32_t width = 2, height = 2;
    DownsampleRGBA8(texels.data(), width, height);
    EXPECT_EQ(1, width);
    EXPECT_EQ(1, height);
    EXPECT_EQ(Texel(25, 1, 0, 127), Texels(texels.begin(), texels.begin() + 4)) << "sums divided by 4, truncated";

    // An odd side drops its last column.
    Texels wide = Pixels(3, 2, {{0, Texel(4, 0, 0, 0)}, {2, Texel(99, 0, 0, 0)}, {3, Texel(8, 0, 0, 0)}});
    width = 3;
    height = 2;
    DownsampleRGBA8(wide.data(), width, height);
    EXPECT_EQ(1, width);
    EXPECT_EQ(3, wide[0]);

    std::vector<uint16_t> halves = {FloatToHalf(1.0f), 0, 0, 0, FloatToHalf(2.0f), 0, 0, 0, FloatToHalf(3.0f), 0, 0, 0, FloatToHalf(4.5f), 0, 0, 0};
    width = 2;
    height = 2;
    DownsampleRGBAHalf(halves.data(), width, height);
    EXPECT_EQ(FloatToHalf(2.625f), halves[0]);
}

namespace
{
class GIMetaPassInputs : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_Previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        CreateGlobalShaderPassContext();
        m_PreviousSettings = GetManagerPtrFromContext(kLightmapSettings);
        m_Settings = ProduceObject<LightmapSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(kLightmapSettings, m_Settings);
        // The pass's fallback, made on first use: from the error shader when no "Standard" is
        // mapped, whose load reports on whatever built-in resources earlier tests registered.
        // Made here, before the tests listen.
        LogCollector quiet(LogCollector::kQuietConsole);
        GetDefaultStandardMaterial();
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kLightmapSettings, m_PreviousSettings);
        DestroySingleObject(m_Settings);
        DestroyGlobalShaderPassContext();
        SetGfxDevice(m_Previous);
    }
    static Vector4f VectorOf(const char* name)
    {
        const ShaderPropertySheet& sheet = GetGlobalShaderPassContext()->properties;
        const int index = sheet.FindVectorProperty(FastPropertyName(name));
        return index >= 0 ? sheet.GetVector(index) : Vector4f(-9, -9, -9, -9);
    }
    static float FloatOf(const char* name)
    {
        const ShaderPropertySheet& sheet = GetGlobalShaderPassContext()->properties;
        const int index = sheet.FindFloatProperty(FastPropertyName(name));
        return index >= 0 ? sheet.GetFloat(index) : -9.0f;
    }

    GfxDeviceRecorder m_Device{kGfxRendererOpenGLES30};
    GfxDevice* m_Previous = nullptr;
    Object* m_PreviousSettings = nullptr;
    LightmapSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GIMetaPassInputs, ControlVectorsAreZeroAfterTheEntriesAndTheFloatsStay)
{
    m_Settings->GetWritableGISettings().m_AlbedoBoost = 2.0f;
    const GIMetaPassEntry missing = {987654, Vector4f(1, 1, 0, 0)};
    LogCollector log(LogCollector::kQuietConsole);
    DrawMetaPassEntries(kGIMetaAlbedo, &missing, 1, kGIMetaPassAlbedo);
    EXPECT_TRUE(log.Messages().empty()) << "an entry naming no object draws and says nothing: " << testing::PrintToString(log.Messages());
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf("kestu_MetaVertexControl"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf("kestu_MetaFragmentControl"));
    EXPECT_EQ(0.5f, FloatOf("kestu_OneOverOutputBoost"));
    EXPECT_FLOAT_EQ(0.97f, FloatOf("kestu_MaxOutputValue"));
    EXPECT_EQ(0.0f, FloatOf("kestu_UseLinearSpace")) << "no project colour space set: not linear";
}

TEST_F(GIMetaPassInputs, EmissionNeedsAnEmissionFlag)
{
    uint16_t output[4] = {};
    EXPECT_FALSE(RenderSystemEmission(2, 2, nullptr, 0, output, 1, 1, kGIMetaAlbedo, true, nullptr)) << "emission needs flag 2 or 4";
}
