// The 2D physics settings: defaults, range checks, the stored forms (hand-laid bytes, older
// versions, renamed fields), the published tuning and the gravity a load hands to the worlds.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

using startuptest::BuildTypeTree;
using startuptest::ReadLayout;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace physics2dsettingstest
{
// The suite's name is the class's: the tests name the class itself as ::Physics2DSettings.
using Physics2DSettings = physics2dtest::Physics2D;

// A fresh settings object outside the manager table, destroyed with the scope.
struct LooseSettings
{
    ::Physics2DSettings* settings = ProduceObject<::Physics2DSettings>();
    ~LooseSettings() { DestroySingleObject(settings); }
    ::Physics2DSettings* operator->() const { return settings; }
};

// The job options block as stored: two bools, align, fifteen ints.
void AppendJobOptions(startuptest::Bytes& bytes, int32_t first)
{
    bytes.Byte(1).Byte(0).Align();
    for (int32_t i = 0; i < 15; ++i)
        bytes.Int(first + i);
}

TEST_F(Physics2DSettings, HandLaidBytesReadAndWriteBack)
{
    startuptest::Bytes stored;
    stored.Float(1.5f).Float(-20.0f);                       // m_Gravity
    stored.Int(0).Int64(0);                                 // m_DefaultMaterial
    stored.Int(12).Int(6);                                  // iterations
    stored.Float(2.0f).Float(0.3f).Float(10.0f).Float(50.0f).Float(180.0f); // threshold .. rotation speed
    stored.Float(0.4f).Float(0.5f).Float(1.5f).Float(0.02f).Float(4.0f);    // Baumgarte .. angular sleep
    stored.Float(0.05f);                                    // contact offset
    AppendJobOptions(stored, 7);
    stored.Align();
    stored.Byte(0).Byte(1).Byte(0).Byte(1).Byte(1).Byte(1).Align(); // the six switches
    stored.Int(32);
    for (int32_t row = 0; row < 32; ++row)
        stored.UInt(~(1u << uint32_t(row)));
    stored.Align();
    const std::vector<uint8_t> bytes = stored.data;

    LooseSettings settings;
    ASSERT_TRUE(ReadLayout(bytes, *settings.settings));
    EXPECT_EQ(Vector2f(1.5f, -20.0f), settings->m_Gravity);
    EXPECT_EQ(12, settings->m_VelocityIterations);
    EXPECT_EQ(6, settings->m_PositionIterations);
    EXPECT_EQ(180.0f, settings->m_MaxRotationSpeed);
    EXPECT_EQ(4.0f, settings->m_AngularSleepTolerance);
    EXPECT_EQ(0.05f, settings->m_DefaultContactOffset);
    EXPECT_TRUE(settings->m_JobOptions.useMultithreading);
    EXPECT_FALSE(settings->m_JobOptions.useConsistencySorting);
    EXPECT_EQ(7, settings->m_JobOptions.m_InterpolationPosesPerJob);
    EXPECT_EQ(21, settings->m_JobOptions.m_IslandSolverContactsPerJob);
    EXPECT_FALSE(settings->m_AutoSimulation);
    EXPECT_TRUE(settings->m_QueriesHitTriggers);
    EXPECT_TRUE(settings->m_ReuseCollisionCallbacks);
    EXPECT_TRUE(settings->m_AutoSyncTransforms);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 5));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 6));
    EXPECT_EQ(bytes, WriteLayout(*settings.settings));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*settings.settings, tree);
    LooseSettings again;
    ReadWithTypeTree(tree, bytes, *again.settings);
    EXPECT_EQ(bytes, WriteLayout(*again.settings));
}

TEST_F(Physics2DSettings, CheckConsistencyClampsEveryRange)
{
    struct Case
    {
        const char* what;
        void (*set)(::Physics2DSettings&);
        bool (*holds)(const ::Physics2DSettings&);
    };
    const Case cases[] = {
        {"velocity iterations 0 -> 1", [](::Physics2DSettings& s) { s.m_VelocityIterations = 0; }, [](const ::Physics2DSettings& s) { return s.m_VelocityIterations == 1; }},
        {"position iterations -3 -> 1", [](::Physics2DSettings& s) { s.m_PositionIterations = -3; }, [](const ::Physics2DSettings& s) { return s.m_PositionIterations == 1; }},
        {"job option 0 -> 1", [](::Physics2DSettings& s) { s.m_JobOptions.m_NewContactsPerJob = 0; }, [](const ::Physics2DSettings& s) { return s.m_JobOptions.m_NewContactsPerJob == 1; }},
        {"job option 2000000 -> 1000000", [](::Physics2DSettings& s) { s.m_JobOptions.m_IslandSolverJointCostScale = 2000000; },
            [](const ::Physics2DSettings& s) { return s.m_JobOptions.m_IslandSolverJointCostScale == 1000000; }},
        {"contact offset 5 -> 1", [](::Physics2DSettings& s) { s.m_DefaultContactOffset = 5.0f; }, [](const ::Physics2DSettings& s) { return s.m_DefaultContactOffset == 1.0f; }},
        {"contact offset 0 -> 1e-4", [](::Physics2DSettings& s) { s.m_DefaultContactOffset = 0.0f; }, [](const ::Physics2DSettings& s) { return s.m_DefaultContactOffset == 1e-4f; }},
        {"tuning NaN -> 1e-4", [](::Physics2DSettings& s) { s.m_BaumgarteScale = NAN; }, [](const ::Physics2DSettings& s) { return s.m_BaumgarteScale == 1e-4f; }},
        {"tuning 1e9 -> 1e6", [](::Physics2DSettings& s) { s.m_TimeToSleep = 1e9f; }, [](const ::Physics2DSettings& s) { return s.m_TimeToSleep == 1e6f; }},
        {"bools untouched", [](::Physics2DSettings& s) { s.m_AutoSimulation = false; }, [](const ::Physics2DSettings& s) { return !s.m_AutoSimulation; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LooseSettings settings;
        c.set(*settings.settings);
        settings->CheckConsistency();
        EXPECT_TRUE(c.holds(*settings.settings));
    }
    EXPECT_TRUE(m_Log.Messages().empty());
}

// Deviation: a stored matrix of another length and a non-finite gravity are repaired at load.
TEST_F(Physics2DSettings, CheckConsistencyRepairsTheMatrixAndTheGravity)
{
    LooseSettings shortMatrix;
    shortMatrix->m_LayerCollisionMatrix.resize_initialized(3);
    shortMatrix->m_LayerCollisionMatrix[1] = ~(1u << 4);
    EXPECT_FALSE(shortMatrix->GetIgnoreLayerCollision(20, 1)) << "unchecked rows beyond the stored ones collide";
    shortMatrix->CheckConsistency();
    ASSERT_EQ(32u, shortMatrix->m_LayerCollisionMatrix.size());
    EXPECT_TRUE(shortMatrix->GetIgnoreLayerCollision(1, 4));
    EXPECT_FALSE(shortMatrix->GetIgnoreLayerCollision(31, 4));
    EXPECT_EQ(1, m_Log.Count("holds 3 rows instead of 32"));

    LooseSettings longMatrix;
    longMatrix->m_LayerCollisionMatrix.resize_initialized(40, 0u);
    longMatrix->CheckConsistency();
    EXPECT_EQ(32u, longMatrix->m_LayerCollisionMatrix.size());

    LooseSettings gravity;
    gravity->m_Gravity = Vector2f(NAN, 3.0f);
    gravity->CheckConsistency();
    EXPECT_EQ(Vector2f(0.0f, -9.81f), gravity->m_Gravity);
    EXPECT_EQ(1, m_Log.Count("the stored gravity is not finite"));
}

TEST_F(Physics2DSettings, IgnoreLayerCollisionChecksTheLayers)
{
    Settings().m_LayerCollisionMatrix[31] = ~(1u << 31);
    EXPECT_TRUE(Settings().GetIgnoreLayerCollision(31, 31));
    EXPECT_FALSE(Settings().GetIgnoreLayerCollision(0, 31));
    for (const auto& layers : std::vector<std::pair<int32_t, int32_t>>{{32, 0}, {0, -1}})
        EXPECT_FALSE(Settings().GetIgnoreLayerCollision(layers.first, layers.second));
    EXPECT_EQ((std::vector<std::string>{"Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
                  "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"}),
        m_Log.Messages());
}

TEST_F(Physics2DSettings, TuningIsPublishedInRadians)
{
    Settings().m_MaxAngularCorrection = 8.0f;
    Settings().m_MaxRotationSpeed = 90.0f;
    Settings().m_AngularSleepTolerance = 4.0f;
    Settings().m_MaxTranslationSpeed = 3.0f;
    Settings().m_DefaultContactOffset = 0.02f;
    Settings().m_JobOptions.m_InterpolationPosesPerJob = 9;
    Settings().PostLoad(kPostLoadModeLoadedFromFile);
    const kb2::b2Tuning& tuning = kb2::GetTuning();
    EXPECT_FLOAT_EQ(0.13962634f, tuning.maxAngularCorrection);
    EXPECT_FLOAT_EQ(1.5707963f, tuning.maxRotation);
    EXPECT_FLOAT_EQ(1.5707963f * 1.5707963f, tuning.maxRotationSquared);
    EXPECT_FLOAT_EQ(0.06981317f, tuning.angularSleepTolerance);
    EXPECT_EQ(9.0f, tuning.maxTranslationSquared);
    EXPECT_EQ(0.02f, tuning.contactOffset);
    EXPECT_EQ(9, tuning.jobOptions.m_InterpolationPosesPerJob);
    Settings().Reset();
    EXPECT_EQ(0.01f, kb2::GetTuning().contactOffset) << "a reset publishes the defaults";
}

// A load with a new gravity wakes every pulled dynamic body, in every world; (0, 0) wakes none.
TEST_F(Physics2DSettings, LoadedGravityWakesPulledBodies)
{
    Rigidbody2D& pulled = MakeBody("Pulled", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& floating = MakeBody("Floating", Vector3f(3.0f, 0.0f, 0.0f));
    floating.SetGravityScale(0.0f);
    Rigidbody2D& kinematic = MakeBody("Kinematic", Vector3f(6.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    const PhysicsSceneHandle2D local = Manager().CreatePhysicsScene();
    kb2::b2BodyDef def;
    def.type = kb2::b2_dynamicBody;
    kb2::b2Body* elsewhere = Manager().GetPhysicsScene(local)->GetWorld()->CreateBody(def);
    auto sleepAll = [&] {
        for (kb2::b2Body* body : {pulled.GetBody(), floating.GetBody(), kinematic.GetBody(), elsewhere})
            body->SetAwake(false);
    };

    sleepAll();
    Settings().m_Gravity = Vector2f(0.0f, 0.0f);
    Settings().PostLoad(kPostLoadModeLoadedFromFile);
    EXPECT_FALSE(pulled.GetBody()->IsAwake());
    EXPECT_FALSE(elsewhere->IsAwake());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), Manager().GetPhysicsScene(local)->GetWorld()->GetGravity());

    Settings().m_Gravity = Vector2f(2.0f, -3.0f);
    Settings().PostLoad(kPostLoadModeLoadedFromFile);
    EXPECT_TRUE(pulled.GetBody()->IsAwake());
    EXPECT_TRUE(elsewhere->IsAwake());
    EXPECT_FALSE(floating.GetBody()->IsAwake());
    EXPECT_FALSE(kinematic.GetBody()->IsAwake());
    EXPECT_EQ(b2Vec2(2.0f, -3.0f), DefaultScene().GetWorld()->GetGravity());
    Manager().DestroyPhysicsScene(local);
}

// Older stored forms, described by their own transfers.
struct OlderPhysics2DSettings
{
    int32_t version = 3;
    bool renamed = false;
    bool withAutoSync = false;
    bool autoSync = false;
    bool hitTriggers = false;
    bool startInColliders = false;
    float contactOffset = 0.07f;

    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(contactOffset, renamed ? "m_MinPenetrationForPenalty" : "m_DefaultContactOffset");
        transfer.Transfer(hitTriggers, renamed ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(startInColliders, renamed ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        if (withAutoSync)
            transfer.Transfer(autoSync, "m_AutoSyncTransforms");
        transfer.Align();
    }
};

void ReadOlder(OlderPhysics2DSettings& older, ::Physics2DSettings& settings)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(older, tree);
    ReadWithTypeTree(tree, WriteLayout(older), settings, "Physics2DSettings");
}

TEST_F(Physics2DSettings, OlderVersionsSyncTransformsAutomatically)
{
    struct Case
    {
        int32_t version;
        bool withAutoSync;
        bool stored;
        bool before;
        bool expected;
    };
    const Case cases[] = {
        {3, false, false, false, true},  // version 3 without the field: true
        {2, false, false, false, true},
        {3, true, false, true, false},   // the stored field wins
        {4, false, false, false, false}, // version 4 without the field keeps its value
        {4, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        OlderPhysics2DSettings older;
        older.version = c.version;
        older.withAutoSync = c.withAutoSync;
        older.autoSync = c.stored;
        LooseSettings settings;
        settings->m_AutoSyncTransforms = c.before;
        ReadOlder(older, *settings.settings);
        EXPECT_EQ(c.expected, settings->m_AutoSyncTransforms);
    }
}

TEST_F(Physics2DSettings, OldFieldNamesLoadIntoTheirNewFields)
{
    OlderPhysics2DSettings older;
    older.version = 4;
    older.renamed = true;
    LooseSettings settings;
    ReadOlder(older, *settings.settings);
    EXPECT_EQ(0.07f, settings->m_DefaultContactOffset);
    EXPECT_FALSE(settings->m_QueriesHitTriggers);
    EXPECT_FALSE(settings->m_QueriesStartInColliders);
}

// A player whose managers file has no settings gets the defaults on first use.
TEST_F(Physics2DSettings, MissingSettingsAreMadeOnFirstUse)
{
    ::Physics2DSettings* loaded = GetPhysics2DSettingsPtr();
    SetManagerPtrInContext(kPhysics2DSettings, nullptr);
    ::Physics2DSettings& made = GetPhysics2DSettings();
    EXPECT_NE(loaded, &made);
    EXPECT_TRUE(made.m_AutoSimulation);
    EXPECT_EQ(Vector2f(0.0f, -9.81f), made.m_Gravity);
    EXPECT_EQ(&made, GetPhysics2DSettingsPtr());
    SetManagerPtrInContext(kPhysics2DSettings, loaded);
    DestroySingleObject(&made);
}
} // namespace physics2dsettingstest
