#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include <cmath>
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Physics2DSettings, 19, .initialize = &Physics2DSettings::InitializeClass, .cleanup = &Physics2DSettings::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

using physics2d::Clamp;
using physics2d::kDegToRad;

namespace
{
constexpr float kMinTuning = 1e-4f;
constexpr float kMaxTuning = 1e6f;
constexpr float kMaxContactOffset = 1.0f;
const Vector2f kDefaultGravity(0.0f, -9.81f);
}

Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label)
{
    // A loading thread may construct it: the tuning is published only by Reset and PostLoad.
    SetDefaults();
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    SetDefaults();
    PublishTuning();
}

void Physics2DSettings::SetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    m_JobOptions = kb2::PhysicsJobOptions2D();
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_ReuseCollisionCallbacks = false;
    m_AutoSyncTransforms = false;
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), kAllLayers);
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_JobOptions.CheckConsistency();
    m_VelocityIterations = m_VelocityIterations < 1 ? 1 : m_VelocityIterations;
    m_PositionIterations = m_PositionIterations < 1 ? 1 : m_PositionIterations;
    for (float* tuning : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed, &m_MaxRotationSpeed,
             &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *tuning = Clamp(*tuning, kMinTuning, kMaxTuning);
    m_DefaultContactOffset = Clamp(m_DefaultContactOffset, kMinTuning, kMaxContactOffset);

    // Every body would become non-finite, and be put back at the origin every step.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
    {
        DebugStringToFile("Physics2DSettings: the stored gravity is not finite; (0, -9.81) is used instead.", kLogModeError, __FILE__, __LINE__,
            GetInstanceID());
        m_Gravity = kDefaultGravity;
    }
    // The contact filter and the lookups read rows by layer number.
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Physics2DSettings: the layer collision matrix holds %zu rows instead of %d; missing rows collide with every layer and extra rows are dropped.",
            m_LayerCollisionMatrix.size(), kLayerCount);
        m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), kAllLayers);
    }
}

void Physics2DSettings::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);
    CheckConsistency();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->SetGravity(m_Gravity);
    PublishTuning();
}

void Physics2DSettings::PublishTuning() const
{
    kb2::b2Tuning tuning;
    tuning.contactOffset = m_DefaultContactOffset;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegToRad;
    tuning.maxTranslation = m_MaxTranslationSpeed;
    tuning.maxRotation = m_MaxRotationSpeed * kDegToRad;
    tuning.baumgarte = m_BaumgarteScale;
    tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegToRad;
    tuning.jobOptions = m_JobOptions;
    kb2::SetTuning(tuning);
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        ErrorStringMsg("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // A matrix that was never checked may be short; its missing rows collide with every layer.
    if (size_t(layer1) >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << uint32_t(layer2))) == 0;
}

void Physics2DSettings::InitializeClass()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RegisterCallbacks();
}

void Physics2DSettings::CleanupClass()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->UnregisterCallbacks();
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return static_cast<Physics2DSettings*>(GetManagerPtrFromContext(kPhysics2DSettings));
}

Physics2DSettings& GetPhysics2DSettings()
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        return *settings;
    Physics2DSettings* settings = ProduceObject<Physics2DSettings>(MemLabelIdentifier::Physics2D);
    SetManagerPtrInContext(kPhysics2DSettings, settings);
    settings->PostLoad(kPostLoadModeCreated);
    return *settings;
}
