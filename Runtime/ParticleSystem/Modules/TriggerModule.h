// The trigger module's settings: particles tested against up to six colliders, killed or
// reported when inside, outside, entering or leaving them, with the particle radius scaled by
// radiusScale. The kernels belong to the module kernels.
//
// Stored as "TriggerModule" version 1: the base part, "collisionShape0" ... "collisionShape5",
// "inside", "outside", "enter", "exit" (actions in [0, 2]), "radiusScale" (>= 0.0001).
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class Collider2D;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;

class TriggerModule : public ParticleSystemModule
{
public:
    explicit TriggerModule(MemLabelId label);
    static const char* GetTypeString() { return "TriggerModule"; }
    static constexpr int kMaxCollisionShapes = 6;
    enum Action : int32_t
    {
        kActionIgnore = 0,
        kActionKill = 1,
        kActionCallback = 2,
    };

    // Disabled; inside particles killed, the rest ignored; radius scale 1. The shapes are kept.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread, before the update: the first 2D collider of each shape's game object, in
    // shape order (objects not in memory are skipped, not loaded), so the job never walks
    // component lists that scripts may change meanwhile.
    void PrepareColliders(ParticleSystemUpdateData& data) const;
    // The update job, once per step after collision: particles of [first, end) tested against
    // the colliders, then killed or reported as the four actions say.
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt) const;
    // Appends the index to the list (when given), then fires every trigger sub-emitter for it.
    static void ReportParticle(dynamic_array<int32_t>* list, size_t index, ParticleSystemUpdateData& data, ParticleSystemParticles& particles);
    // Whether the per-particle inside bits are needed: entering or leaving matter.
    bool NeedsInsideBits() const { return enter == kActionCallback || exit != kActionIgnore; }

    PPtr<Kestu::Component> collisionShapes[kMaxCollisionShapes];
    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale; // >= 0.0001
};

class TriggerModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
