// The light-probe asset: which data it takes (its identifier, and only data that holds together),
// the changed hooks, the active probes of the lightmap settings, and the stored form of one
// probe's coefficients.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace lightprobestest
{
// One probe's coefficients as a field of a record.
struct SHRecord
{
    SphericalHarmonicsL2 sh = {};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sh, "m_SH");
    }
};

// Four probes, one inner tetrahedron over them and its outer cell.
LightProbeData* NewData(uint32_t identifier)
{
    LightProbeData* data = KESTU_NEW(LightProbeData, MemLabelIdentifier::Renderer);
    data->identifier = identifier;
    const Vector3f corners[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Vector3f& corner : corners)
    {
        data->positions.push_back(corner);
        data->hullRays.push_back(corner);
    }
    Tetrahedron inner = {{0, 1, 2, 3}, {1, -1, -1, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    Tetrahedron outer = {{0, 1, 2, -1}, {0, 0, 0, 0}, {}};
    data->tetrahedra.push_back(inner);
    data->tetrahedra.push_back(outer);
    return data;
}

int s_ChangedCount = 0;
void CountChange() { ++s_ChangedCount; }

class LightProbes : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        InitBuiltinTextures();
    }
    void SetUp() override
    {
        m_Probes = new ::LightProbes();
        GetLightProbesChangedCallbacks().Register(&CountChange);
        s_ChangedCount = 0;
    }
    void TearDown() override
    {
        GetLightProbesChangedCallbacks().Unregister(&CountChange);
        delete m_Probes;
    }

    ::LightProbes* m_Probes = nullptr;
};

TEST_F(LightProbes, TheAssetTakesOnlyTheDataItExpects)
{
    // Null data is taken only while nothing is expected.
    EXPECT_TRUE(SetLightProbesData(*m_Probes, nullptr));
    EXPECT_EQ(1, s_ChangedCount);
    m_Probes->SetExpectedDataIdentifier(7);
    EXPECT_FALSE(SetLightProbesData(*m_Probes, nullptr));

    LightProbeData* other = NewData(8);
    EXPECT_FALSE(SetLightProbesData(*m_Probes, other));
    KESTU_DELETE(other, MemLabelIdentifier::Renderer);
    EXPECT_EQ(nullptr, m_Probes->GetData());

    LightProbeData* data = NewData(7);
    ASSERT_TRUE(SetLightProbesData(*m_Probes, data));
    EXPECT_EQ(data, m_Probes->GetData());
    EXPECT_EQ(4, m_Probes->GetProbeCount());
    EXPECT_EQ(2u, m_Probes->GetTetrahedronCount());
    EXPECT_EQ(2, s_ChangedCount);
}

TEST_F(LightProbes, DamagedDataIsRefusedWithOneErrorAndTheOldDataStays)
{
    LightProbeData* good = NewData(0);
    ASSERT_TRUE(SetLightProbesData(*m_Probes, good));
    const struct
    {
        const char* name;
        void (*damage)(LightProbeData&);
        const char* reason;
    } cases[] = {
        {"corner past the probes", [](LightProbeData& d) { d.tetrahedra[0].indices[2] = 4; }, "tetrahedron 0 names probe 4 of 4"},
        {"fourth corner past the probes", [](LightProbeData& d) { d.tetrahedra[0].indices[3] = 99; }, "tetrahedron 0 names probe 99 of 4"},
        {"negative hull corner", [](LightProbeData& d) { d.tetrahedra[1].indices[0] = -1; }, "tetrahedron 1 names probe -1 of 4"},
        {"neighbour past the tetrahedra", [](LightProbeData& d) { d.tetrahedra[1].neighbours[3] = 2; }, "tetrahedron 1 names neighbour 2 of 2"},
        {"a hull ray short", [](LightProbeData& d) { d.hullRays.pop_back(); }, "3 hull rays for 4 probes"},
        {"matrix not a number", [](LightProbeData& d) { d.tetrahedra[0].matrix[5] = std::numeric_limits<float>::quiet_NaN(); },
            "tetrahedron 0 has a matrix that is not finite"},
        {"infinite position", [](LightProbeData& d) { d.positions[2].y = std::numeric_limits<float>::infinity(); }, "probe 2 is not finite"},
        {"a probe set past the probes", [](LightProbeData& d) { d.probeSets.push_back({Hash128(1, 2), 2, 3}); }, "probe set 0 spans probes 2 to 5 of 4"},
        {"a probe set before the first", [](LightProbeData& d) { d.probeSets.push_back({Hash128(1, 2), -1, 1}); }, "probe set 0 spans probes -1 to 0 of 4"},
    };
    for (const auto& c : cases)
    {
        LightProbeData* data = NewData(0);
        c.damage(*data);
        startuptest::LogCapture log;
        EXPECT_FALSE(SetLightProbesData(*m_Probes, data)) << c.name;
        const std::vector<std::string> errors = log.Errors();
        ASSERT_EQ(1u, errors.size()) << c.name;
        EXPECT_EQ(std::string("Light probe data is damaged (") + c.reason + "); it is not used.", errors[0]) << c.name;
        EXPECT_EQ(good, m_Probes->GetData()) << c.name;
        KESTU_DELETE(data, MemLabelIdentifier::Renderer);
    }
    EXPECT_EQ(1, s_ChangedCount);
}

TEST_F(LightProbes, ProbeSetsAreFoundByTheirHashAtTheirFirstProbe)
{
    LightProbeData* data = NewData(0);
    data->probeSets.push_back({Hash128(5, 6), 1, 3});
    data->probeSets.push_back({Hash128(1, 2), 0, 1});
    ASSERT_TRUE(SetLightProbesData(*m_Probes, data));
    LightProbeIndexMap map;
    map[Hash128(9, 9)] = 7;
    ::LightProbes::GetProbeSetIndexMap(*m_Probes->GetData(), map);
    EXPECT_EQ(2u, map.size()) << "only the data's sets";
    EXPECT_EQ(1, ::LightProbes::GetFirstProbeIndex(map, Hash128(5, 6)));
    EXPECT_EQ(0, ::LightProbes::GetFirstProbeIndex(map, Hash128(1, 2)));
    EXPECT_EQ(-1, ::LightProbes::GetFirstProbeIndex(map, Hash128(9, 9)));
}

TEST_F(LightProbes, RealtimeCoefficientsAreTakenOnlyForEveryProbe)
{
    ASSERT_TRUE(SetLightProbesData(*m_Probes, NewData(0)));
    s_ChangedCount = 0;
    SphericalHarmonicsL2 records[4] = {};
    EXPECT_FALSE(m_Probes->SetRealtimeCoefficients(records, 3)) << "one short";
    EXPECT_EQ(nullptr, m_Probes->GetData()->realtimeSH);
    EXPECT_EQ(0, s_ChangedCount);
    EXPECT_TRUE(m_Probes->SetRealtimeCoefficients(records, 4));
    EXPECT_EQ(records, m_Probes->GetData()->realtimeSH);
    EXPECT_EQ(1, s_ChangedCount);

    // New data of the same count keeps them; of another count drops them.
    ASSERT_TRUE(SetLightProbesData(*m_Probes, NewData(0)));
    EXPECT_EQ(records, m_Probes->GetData()->realtimeSH);
    LightProbeData* fewer = NewData(0);
    fewer->positions.pop_back();
    fewer->hullRays.pop_back();
    fewer->tetrahedra.resize_uninitialized(0);
    ASSERT_TRUE(SetLightProbesData(*m_Probes, fewer));
    EXPECT_EQ(nullptr, m_Probes->GetData()->realtimeSH);
    EXPECT_EQ(nullptr, m_Probes->GetRealtimeCoefficients());

    EXPECT_TRUE(m_Probes->SetRealtimeCoefficients(records, 3));
    EXPECT_TRUE(m_Probes->SetRealtimeCoefficients(nullptr, 0));
    EXPECT_EQ(nullptr, m_Probes->GetData()->realtimeSH);
}

TEST_F(LightProbes, NoStoredSceneNamesALightProbeAssetSoNoneIsActive)
{
    Object* previous = GetManagerPtrFromContext(kLightmapSettings);
    LightmapSettings* settings = ProduceObject<LightmapSettings>();
    SetManagerPtrInContext(kLightmapSettings, settings);
    settings->SetLightProbes(PPtr<Object>(settings->GetInstanceID()));
    EXPECT_EQ(nullptr, GetActiveLightProbes());
    EXPECT_EQ(nullptr, GetActiveLightProbeData());
    SetManagerPtrInContext(kLightmapSettings, previous);
    DestroySingleObject(settings);
}

TEST(LightProbesStoredForm, CoefficientsAreNamedWithTheIndexRightAlignedInTwoCharacters)
{
    SHRecord record;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(record, tree);
    const TypeTreeIterator sh = settingstest::FindField(tree.Root(), "m_SH");
    ASSERT_FALSE(sh.IsNull());
    EXPECT_STREQ("SphericalHarmonicsL2", sh.Type());
    std::vector<std::string> names;
    for (TypeTreeIterator child = sh.Children(); !child.IsNull(); child = child.Next())
    {
        EXPECT_STREQ("float", child.Type());
        names.push_back(child.Name());
    }
    ASSERT_EQ(27u, names.size());
    const struct
    {
        size_t index;
        const char* name;
    } cases[] = {{0, "sh[ 0]"}, {1, "sh[ 1]"}, {9, "sh[ 9]"}, {10, "sh[10]"}, {26, "sh[26]"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, names[c.index]);

    // The layout is the 27 floats in order, as laid out by hand.
    startuptest::Bytes bytes;
    for (int i = 0; i < 27; ++i)
        bytes.Float(float(i) * 0.5f - 3.0f);
    SHRecord read;
    ASSERT_TRUE(startuptest::ReadLayout(bytes.data, read));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(float(i) * 0.5f - 3.0f, read.sh.sh[i]) << i;
    EXPECT_EQ(bytes.data, startuptest::WriteLayout(read));
}
} // namespace lightprobestest
