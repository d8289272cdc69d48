// Sampler settings on their way to the device: what TextureSettings::Apply hands
// SetTextureParams for each adjustment, the consistency clamp, and the filter clearing.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;
using texturetest::TextureDeviceScope;

namespace
{
// The recorder as the device; the one record an apply handed it.
class ApplyScope
{
public:
    ApplyScope() { texturetest::SetUpTextureTestModules(); }

    std::string Applied(const TextureSettings& settings, TextureDimension dimension, bool hasMips, bool nonPowerOfTwo, int32_t colorSpace = 0)
    {
        scope.device.ClearLines();
        settings.Apply(21, dimension, hasMips, colorSpace, 2, nonPowerOfTwo);
        const std::vector<std::string> lines = LinesOf(scope.device, "SetTextureParams");
        return lines.size() == 1 ? lines[0] : "calls: " + std::to_string(lines.size());
    }

    TextureDeviceScope scope;
};

std::string Record(int32_t dimension, int32_t filter, int32_t u, int32_t v, int32_t w, int32_t aniso, bool mips, int32_t colorSpace = 0)
{
    return "SetTextureParams(21, {dim " + std::to_string(dimension) + " filter " + std::to_string(filter) + " wrap " + std::to_string(u) + " " +
           std::to_string(v) + " " + std::to_string(w) + " aniso " + std::to_string(aniso) + " bias 0x00000000 mips " + (mips ? "true" : "false") +
           " colorSpace " + std::to_string(colorSpace) + " usage 2})";
}

TextureSettings Settings(int32_t filter, int32_t aniso, int32_t u = 0, int32_t v = 0, int32_t w = 0)
{
    TextureSettings settings;
    settings.m_FilterMode = filter;
    settings.m_Aniso = aniso;
    settings.m_WrapU = u;
    settings.m_WrapV = v;
    settings.m_WrapW = w;
    return settings;
}
} // namespace

TEST(TextureSettings, AnisotropyStaysWithinTheGlobalLimits)
{
    ApplyScope m;
    struct Row
    {
        int32_t filter, aniso, minimum, maximum, sent;
    };
    const Row rows[] = {
        {1, 0, 9, 16, 1},  // none asked for
        {0, 8, 9, 16, 1},  // point filtering
        {1, 4, 9, 16, 9},  // below the forced minimum
        {2, 20, 1, 16, 16}, // above the maximum
        {1, 4, 1, 16, 4},
        {1, 4, 1, 1, 1},
    };
    for (const Row& row : rows)
    {
        TextureSettings::SetAnisoLimits(row.minimum, row.maximum);
        EXPECT_EQ(Record(2, row.filter, 0, 0, 0, row.sent, true), m.Applied(Settings(row.filter, row.aniso), kTexDim2D, true, false)) << row.aniso;
    }
}

TEST(TextureSettings, DeviceAndTextureLimitsAdjustFilterAndWraps)
{
    ApplyScope m;
    // Trilinear needs mips.
    EXPECT_EQ(Record(2, 1, 0, 0, 0, 1, false), m.Applied(Settings(2, 1), kTexDim2D, false, false));
    EXPECT_EQ(Record(2, 2, 0, 0, 0, 1, true), m.Applied(Settings(2, 1), kTexDim2D, true, false));

    // Non-power-of-two 2D textures clamp on every axis unless the device supports them fully;
    // other dimensions keep their wraps.
    m.scope.caps.npotSupport = 1;
    EXPECT_EQ(Record(2, 1, 1, 1, 1, 1, false), m.Applied(Settings(1, 1, 0, 2, 3), kTexDim2D, false, true));
    EXPECT_EQ(Record(3, 1, 0, 2, 3, 1, false), m.Applied(Settings(1, 1, 0, 2, 3), kTexDim3D, false, true));
    m.scope.caps.npotSupport = 2;
    EXPECT_EQ(Record(2, 1, 0, 2, 3, 1, false), m.Applied(Settings(1, 1, 0, 2, 3), kTexDim2D, false, true));

    // Out-of-range wraps are clamped; the colour space passes through.
    EXPECT_EQ(Record(2, 1, 0, 3, 0, 1, false, 1), m.Applied(Settings(1, 1, -4, 9, 0), kTexDim2D, false, false, 1));
}

TEST(TextureSettings, MirrorOnceWithoutSupportBecomesMirrorWithOneWarning)
{
    ApplyScope m;
    m.scope.caps.hasMirrorOnceWrap = false;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(Record(2, 1, 2, 1, 2, 1, false), m.Applied(Settings(1, 1, 3, 1, 3), kTexDim2D, false, false));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check "
              "SystemInfo.supportsTextureWrapMirrorOnce before using.\n",
              log.Messages()[0]);
    m.Applied(Settings(1, 1, 3, 0, 0), kTexDim2D, false, false);
    EXPECT_EQ(2u, log.Messages().size()) << "once per apply";
    m.scope.caps.hasMirrorOnceWrap = true;
    EXPECT_EQ(Record(2, 1, 3, 1, 3, 1, false), m.Applied(Settings(1, 1, 3, 1, 3), kTexDim2D, false, false));
    EXPECT_EQ(2u, log.Messages().size());
}

TEST(TextureSettings, ConsistencyClampsFilterAndWrapsOnly)
{
    ApplyScope m;
    TextureSettings settings = Settings(-1, -3, -2, 4, 7);
    settings.m_MipBias = -9.5f;
    settings.CheckConsistency();
    EXPECT_EQ(0, settings.m_FilterMode);
    EXPECT_EQ(0, settings.m_WrapU);
    EXPECT_EQ(3, settings.m_WrapV);
    EXPECT_EQ(3, settings.m_WrapW);
    EXPECT_EQ(-3, settings.m_Aniso);
    EXPECT_EQ(-9.5f, settings.m_MipBias);
    settings.m_FilterMode = 7;
    settings.CheckConsistency();
    EXPECT_EQ(2, settings.m_FilterMode);

    TextureSettings reset = Settings(0, 5, 1, 1, 1);
    reset.Reset();
    EXPECT_EQ(1, reset.m_FilterMode);
    EXPECT_EQ(1, reset.m_Aniso);
    EXPECT_EQ(0, reset.m_WrapU + reset.m_WrapV + reset.m_WrapW);
}

TEST(TextureSettings, AnisotropyLimitsOutsideTheirRangeAreReportedAndKept)
{
    ApplyScope m;
    LogCollector log(LogCollector::kQuietConsole);
    TextureSettings::SetAnisoLimits(0, 17);
    const std::vector<std::string> expected = {"gUserMinAniso < 1", "gUserMaxAniso > 16"};
    EXPECT_EQ(expected, log.Messages());
    int32_t minimum = 0, maximum = 0;
    TextureSettings::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(17, maximum);
}

TEST(TextureSettings, FilteringIsClearedForFormatsTheDeviceCannotFilter)
{
    ApplyScope m;
    const uint32_t linearBit = 1u << kFormatUsageLinear;
    for (uint32_t& usage : m.scope.caps.formatUsages)
        usage &= ~linearBit;
    TextureSettings settings = Settings(2, 1);
    m.scope.caps.formatUsages[kFormatRGBA8_UNorm] |= linearBit;
    settings.ClearFilterIfUnsupported(kTexFormatR8); // R8 UNorm falls back to RGBA8 UNorm
    EXPECT_EQ(2, settings.m_FilterMode);
    settings.ClearFilterIfUnsupported(kTexFormatRFloat);
    EXPECT_EQ(0, settings.m_FilterMode);
}

TEST(TextureSettings, NothingIsSentWithoutADevice)
{
    ApplyScope m;
    SetGfxDevice(nullptr);
    Settings(1, 1).Apply(21, kTexDim2D, false, 0, 2, false);
    SetGfxDevice(&m.scope.device);
    EXPECT_TRUE(LinesOf(m.scope.device, "SetTextureParams").empty());
}
