// The external-forces module's settings: particles are pushed by the force fields and wind zones
// of the scene, scaled by multiplier, the force fields chosen by layer mask (influenceFilter 0),
// by list (1) or by both (2). The kernels belong to the module kernels.
//
// Stored as "ExternalForcesModule" version 1: the base part, "multiplier", "influenceFilter"
// ([0, 2]), "influenceMask", "influenceList".
//
// The force-field registry is the process-wide list of force-field components the kernels walk;
// it exists from the particle class's initialisation to its clean-up. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BitField.h"

class ParticleSystemForceField;
class IWind;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;
class Matrix4x4f;
struct ForceFieldParameters;

// Force fields are referenced by their class name: the class has no record of its own here.
template<>
inline PPtrTypeString MakePPtrTypeString<ParticleSystemForceField>()
{
    return PPtrTypeString("ParticleSystemForceField");
}

enum ParticleSystemForceFieldFilter : int32_t
{
    kForceFieldFilterLayerMask = 0,
    kForceFieldFilterList = 1,
    kForceFieldFilterLayerMaskAndList = 2,
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    explicit ExternalForcesModule(MemLabelId label);

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    // Main thread, before the update jobs: the wind zones and force fields that may act on the
    // system, by layer and by list (each field once), into the context's entry list, and the
    // context's wind time.
    void Gather(ParticleSystemUpdateData& data) const;
    // In the update job, per chunk, after the gravity step: every entry applied to the
    // velocities of [first, end).
    void Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt) const;
    // One reference dropped from every force-field entry's record; the list freed.
    static void ReleaseEntries(ParticleSystemUpdateData& data);

    float multiplier;
    int32_t influenceFilter;
    BitField influenceMask;
    dynamic_array<PPtr<ParticleSystemForceField>> influenceList;

private:
    // The wind zones, then the registry's force fields, whose layers are in the mask.
    void GatherByLayer(ParticleSystemUpdateData& data, IWind* wind) const;
};

class ExternalForcesModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};

struct ForceFieldRegistry
{
    explicit ForceFieldRegistry(MemLabelId label) : fields(label) {}
    dynamic_array<ParticleSystemForceField*> fields;
};

// Wind strength at a time: main x (1 + pulse), the pulse three cosines scaled by 0.333 x magnitude.
float ComputeWindStrength(float main, float pulseMagnitude, float pulseFrequency, float forceTime);
// velocity += (dt x strength x multiplier) x direction for [first, end).
void ApplyDirectionalWind(ParticleSystemParticles& particles, size_t first, size_t end, const float direction[3], float k);
// velocity += k (1 - f^2) (p - c) / |p - c| with f = clamp(|p - c| / radius, 0, 1); nothing at the
// centre or with radius at or below 0. Four particles at a time, the distance through a refined
// reciprocal square root.
void ApplySphericalWind(ParticleSystemParticles& particles, size_t first, size_t end, const float centre[3], float radius, float k);

// Main thread, at gathering: when the record's vector-field texture is not the one its voxels
// were cached from, the record is first made the holder's own (record replaced when shared) and
// its voxels rebuilt from the texture (none when it does not resolve, or holds more than
// kMaxForceFieldVoxels voxels, which warns); then an entry of the record's shape holding one
// more reference is appended.
constexpr uint64_t kMaxForceFieldVoxels = uint64_t(1) << 24;
constexpr const char* kForceFieldVoxelsTooMany = "Force field vector field texture has too many voxels to cache; its vector field is off";
void AppendForceFieldEntry(ParticleSystemUpdateData& data, ForceFieldParameters*& record, const Matrix4x4f& localToWorld);

// Made at the particle class's initialisation (a second call keeps the first), freed at its
// clean-up; null outside that span.
void CreateForceFieldRegistry();
void DestroyForceFieldRegistry();
ForceFieldRegistry* GetForceFieldRegistry();
