#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCollector.h"

using settingstest::ColorSpaceScope;

namespace
{
SharedLightData MakeLight(int32_t type)
{
    SharedLightData light(MemLabelIdentifier::Renderer);
    light.m_Type = type;
    return light;
}

LightRecord SentinelRecord()
{
    LightRecord record;
    record.position = Vector4f(-7.0f, -7.0f, -7.0f, -7.0f);
    record.spotDirection = Vector4f(-7.0f, -7.0f, -7.0f, -7.0f);
    record.color = ColorRGBAf(-7.0f, -7.0f, -7.0f, -7.0f);
    record.range = record.quadraticAttenuation = record.spotAngle = -7.0f;
    record.type = -7;
    return record;
}

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
    EXPECT_EQ(expected.w, actual.w) << what;
}

size_t GIBytes()
{
    return GetMemoryManager().GetAllocator(MemLabelIdentifier::GI)->GetAllocatedMemorySize();
}
} // namespace

TEST(LightQueries, RenderModeImportanceBias)
{
    const float expected[] = {0.0f, 1000.0f, -1000.0f, 0.0f};
    for (int32_t mode = 0; mode < 4; ++mode)
        EXPECT_EQ(expected[mode], GetLightRenderModeImportanceBias(mode)) << mode;
    EXPECT_EQ(0.0f, GetLightRenderModeImportanceBias(-1));
    EXPECT_EQ(0.0f, GetLightRenderModeImportanceBias(4));
}

TEST(LightQueries, Visibility)
{
    const struct
    {
        int32_t type;
        float range;
        float spotAngle;
        float intensity;
        bool visible;
    } rows[] = {
        {kLightPoint, 0.0f, 30.0f, 1.0f, false},
        {kLightPoint, 1e-8f, 30.0f, 1.0f, true},
        {kLightPoint, NAN, 30.0f, 1.0f, false},
        {kLightSpot, 1.0f, 0.0005f, 1.0f, false},
        {kLightSpot, 0.0009f, 30.0f, 1.0f, false},
        {kLightSpot, 1.0f, 30.0f, 1.0f, true},
        {kLightSpot, 1.0f, NAN, 1.0f, false},
        {kLightDirectional, 0.0f, 0.0f, 0.0f, true},
        {kLightRectangle, 0.0f, 0.0f, 1.0f, true},
    };
    for (const auto& row : rows)
    {
        SharedLightData light = MakeLight(row.type);
        light.m_Range = row.range;
        light.m_SpotAngle = row.spotAngle;
        light.m_Intensity = row.intensity;
        EXPECT_EQ(row.visible, IsLightVisible(light)) << row.type << " " << row.range << " " << row.spotAngle;
    }
}

TEST(LightQueries, BakedShadowStateAndLightmappedCasters)
{
    const struct
    {
        int32_t type;
        bool hasBakeOutput;
        int32_t bakeType;
        int32_t mixedMode;
        int32_t occlusionChannel;
        int32_t casterOverride;
        int32_t shadowState;
        bool excludesWithDefaultOff;
        bool excludesWithDefaultOn;
    } rows[] = {
        {kLightRectangle, false, 4, 0, -1, 0, 2, true, true},  // area lights are baked
        {kLightDisc, true, 4, 0, 2, 5, 2, true, true},
        {kLightPoint, false, 2, 1, 2, 0, 0, false, true},      // no bake output: real-time, the default decides
        {kLightPoint, true, 2, 0, -1, 0, 2, true, true},       // baked
        {kLightSpot, true, 1, 1, -1, 0, 1, true, true},        // mixed, mode 1
        {kLightSpot, true, 1, 0, 2, 0, 0, false, true},        // mixed, mode 0: the override
        {kLightSpot, true, 4, 0, -1, 1, 0, false, false},      // real-time without a channel
        {kLightSpot, true, 4, 0, 2, 0, 0, false, true},        // override 0: the default
        {kLightSpot, true, 4, 0, 2, 1, 0, true, true},         // override 1
        {kLightSpot, true, 4, 0, 2, 5, 0, false, false},       // any other override
    };
    for (const auto& row : rows)
    {
        SharedLightData light = MakeLight(row.type);
        light.m_HasBakeOutput = row.hasBakeOutput;
        light.m_LightmapBakeType = row.bakeType;
        light.m_MixedLightingMode = row.mixedMode;
        light.m_OcclusionMaskChannel = row.occlusionChannel;
        light.m_LightmappedCasterOverride = row.casterOverride;
        SCOPED_TRACE(testing::Message() << "type " << row.type << " bake " << row.bakeType << " mixed " << row.mixedMode << " channel "
                                        << row.occlusionChannel << " override " << row.casterOverride);
        EXPECT_EQ(row.shadowState, GetLightBakedShadowState(light));
        EXPECT_EQ(row.excludesWithDefaultOff, LightExcludesLightmappedCasters(light, false));
        EXPECT_EQ(row.excludesWithDefaultOn, LightExcludesLightmappedCasters(light, true));
    }
    EXPECT_EQ(1, IsNonZero(-3));
    EXPECT_EQ(0, IsNonZero(0));
}

TEST(LightRecord, EachTypeFillsItsFields)
{
    ColorSpaceScope gamma(kGammaColorSpace);
    SharedLightData spot = MakeLight(kLightSpot);
    spot.m_LocalToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f)); // forward axis (0, 0, 1)
    spot.m_Range = 10.0f;
    spot.m_SpotAngle = 30.0f;
    spot.m_FinalColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    LightRecord record = SentinelRecord();
    UpdateLightRecord(spot, record);
    ExpectVector(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), record.position, "spot position");
    ExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), record.spotDirection, "spot direction");
    // 1.055 x 0.5^0.4166667 - 0.055 in gamma space.
    EXPECT_NEAR(0.7353570f, record.color.r, 1e-6f);
    EXPECT_NEAR(0.7353570f, record.color.b, 1e-6f);
    EXPECT_EQ(1.0f, record.color.a);
    EXPECT_EQ(10.0f, record.range);
    EXPECT_EQ(0.25f, record.quadraticAttenuation);
    EXPECT_EQ(30.0f, record.spotAngle);
    EXPECT_EQ(kLightSpot, record.type);

    SharedLightData directional = spot;
    directional.m_Type = kLightDirectional;
    record = SentinelRecord();
    UpdateLightRecord(directional, record);
    ExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), record.position, "directional: the direction, w 0");
    ExpectVector(Vector4f(1.0f, 0.0f, 0.0f, 0.0f), record.spotDirection, "directional spot direction");
    EXPECT_EQ(0.0f, record.quadraticAttenuation);
    EXPECT_EQ(-1.0f, record.spotAngle);

    SharedLightData point = spot;
    point.m_Type = kLightPoint;
    point.m_Range = 4.0f;
    record = SentinelRecord();
    UpdateLightRecord(point, record);
    ExpectVector(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), record.position, "point position");
    ExpectVector(Vector4f(1.0f, 0.0f, 0.0f, 0.0f), record.spotDirection, "point spot direction");
    EXPECT_EQ(25.0f / 16.0f, record.quadraticAttenuation);
    EXPECT_EQ(-1.0f, record.spotAngle);

    // Area lights: type, colour and their computed range only.
    SharedLightData area = spot;
    area.m_Type = kLightRectangle;
    area.m_AreaRange = 6.0f;
    record = SentinelRecord();
    UpdateLightRecord(area, record);
    EXPECT_EQ(6.0f, record.range);
    EXPECT_EQ(-7.0f, record.quadraticAttenuation);
    ExpectVector(Vector4f(-7.0f, -7.0f, -7.0f, -7.0f), record.position, "area position kept");
}

TEST(LightRecord, LinearSpaceKeepsTheFinalColour)
{
    ColorSpaceScope linear(kLinearColorSpace);
    SharedLightData spot = MakeLight(kLightSpot);
    spot.m_FinalColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    LightRecord record = SentinelRecord();
    UpdateLightRecord(spot, record);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), record.color);
}

TEST(LightRecord, AnUnsupportedTypeLogsAndKeepsThePosition)
{
    ColorSpaceScope linear(kLinearColorSpace);
    for (int32_t type : {7, -1})
    {
        SharedLightData light = MakeLight(type);
        light.m_LightInstanceID = 4242;
        light.m_Range = 3.0f;
        light.m_FinalColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        LightRecord record = SentinelRecord();
        LogCollector log(LogCollector::kQuietConsole);
        UpdateLightRecord(light, record);
        EXPECT_EQ(std::vector<std::string>{"Unsupported light type"}, log.Messages()) << type;
        EXPECT_EQ(std::vector<int32_t>{4242}, log.InstanceIDs());
        EXPECT_EQ(type, record.type);
        EXPECT_EQ(3.0f, record.range);
        EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), record.color);
        ExpectVector(Vector4f(-7.0f, -7.0f, -7.0f, -7.0f), record.position, "position kept");
        EXPECT_EQ(-7.0f, record.spotAngle);
    }
}

TEST(LightFalloffTable, RecordsShareOneTableByCount)
{
    const size_t before = GIBytes();
    {
        KestuInputLightFalloffTable* table = KESTU_NEW(KestuInputLightFalloffTable, MemLabelIdentifier::GI);
        table->GetData()[15] = 1.0f;
        GILightInputRecord holder;
        holder.SetFalloffTable(table);
        table->Release(); // the maker's reference: the record holds the table now
        EXPECT_EQ(1, table->GetRefCount());
        {
            const GILightInputRecord first(holder);
            GILightInputRecord second;
            second = holder;
            EXPECT_EQ(3, table->GetRefCount());
            EXPECT_EQ(GetFalloffTableData(holder), GetFalloffTableData(first));
            EXPECT_EQ(GetFalloffTableData(holder), GetFalloffTableData(second));
            EXPECT_EQ(1.0f, GetFalloffTableData(second)[15]);
            second = second; // assigning a record to itself keeps its reference
            EXPECT_EQ(3, table->GetRefCount());
        }
        EXPECT_EQ(1, table->GetRefCount());
        EXPECT_GT(GIBytes(), before);

        // A light's shared data carries its own reference through a copy.
        SharedLightData light(MemLabelIdentifier::Renderer);
        light.m_GIInput = holder;
        {
            const SharedLightData copy(light);
            EXPECT_EQ(3, table->GetRefCount());
        }
        EXPECT_EQ(2, table->GetRefCount());
    }
    EXPECT_EQ(before, GIBytes()) << "the floats and the table are freed with the last reference";
    EXPECT_EQ(nullptr, GetFalloffTableData(GILightInputRecord()));
}
