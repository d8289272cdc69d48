// The project-wide 2D physics configuration (global manager 14): the worlds' gravity, the solver
// and sleep tuning that kb2 reads (published to kb2::b2Tuning), the options of the parallel step,
// the switches of the step and the queries, and the layer collision matrix. The tuning reaches
// the worlds when the object is reset and when it has been loaded; the step, the queries and the
// contact filter read the switches each time they run. Main thread only.
#pragma once
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"

class Physics2DSettings : public GlobalGameManager
{
    REGISTER_CLASS(Physics2DSettings, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    // The defaults (32 rows of all ones), then the tuning is published.
    void Reset() override;
    // Clamps the iterations (at least 1), the float tunings (1e-4 .. 1e6, the contact offset
    // 1e-4 .. 1) and the job options (1 .. 1000000). Loaded data is also repaired where it could
    // do harm: a gravity that is not finite becomes (0, -9.81) and the layer matrix gets exactly
    // 32 rows (missing rows collide with every layer), each with a logged error.
    void CheckConsistency() override;
    // The checks, then the gravity goes to every world and the tuning is published.
    void PostLoad(int32_t mode) override;

    // Version 4; renamed fields come through the engine's rename table.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registers the 2D physics manager's systems and makes its default scene; the clean-up
    // takes them down again.
    static void InitializeClass();
    static void CleanupClass();

    // True when bit layer2 of row layer1 is clear. Layers outside 0 .. 31 log an error and
    // answer false.
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    // Copies the tuning (radians) and the job options to kb2.
    void PublishTuning() const;

    Vector2f m_Gravity;
    // The material of colliders that name none themselves, neither does their rigid body.
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection; // degrees
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed; // degrees
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance; // degrees per second
    float m_DefaultContactOffset;
    kb2::PhysicsJobOptions2D m_JobOptions;
    bool m_AutoSimulation;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_CallbacksOnDisable;
    bool m_ReuseCollisionCallbacks;
    bool m_AutoSyncTransforms;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

private:
    void SetDefaults();
};

// The settings in manager slot 14, or null.
Physics2DSettings* GetPhysics2DSettingsPtr();
// The settings; a player whose managers file holds none gets the defaults on first use.
Physics2DSettings& GetPhysics2DSettings();

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    TRANSFER(m_Gravity);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    TRANSFER(m_JobOptions);
    transfer.Align();
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_CallbacksOnDisable);
    TRANSFER(m_ReuseCollisionCallbacks);
    TRANSFER(m_AutoSyncTransforms);
    // Data of version 3 or older without the field syncs automatically.
    if (TransferFunction::IsReading() && !transfer.DidReadLastProperty() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoSyncTransforms = true;
    transfer.Align();
    TRANSFER(m_LayerCollisionMatrix);
    transfer.Align();
}
