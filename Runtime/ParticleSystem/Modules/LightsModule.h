// The lights module's settings: real-time lights, copies of a template light, follow a share
// (ratio) of the particles, taking the particles' colour, alpha and size into their colour,
// intensity and range, scaled by two curves over the particle's life; at most maxLights per
// camera.
//
// The lights themselves are pooled light records (SharedLightData): assigned to the lit
// particles by the latest update, waiting while rendering may still hold them, and free. The
// module holds one reference to each; a record returns to the free list once that is the only
// one left.
//
// Stored as "LightsModule" version 1: the base part, "ratio" ([0, 1]), "light",
// "randomDistribution", "color", "range", "intensity", align, "rangeCurve" and "intensityCurve"
// (scalars >= 0), "maxLights" (>= 0).
//
// Main thread; the update job reads the settings and alone touches the records during it.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/Random.h"

class Light;
class SharedLightData;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;
struct ActiveLights;
struct LightCullingData;
class CullResults;

// Lights are referenced by their class name: the class has no record of its own here.
template<>
inline PPtrTypeString MakePPtrTypeString<Light>()
{
    return PPtrTypeString("Light");
}

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabelId label);
    // Releases every record and the template.
    ~LightsModule();
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    static const char* GetTypeString() { return "LightsModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The defaults; the records and the template released.
    void Reset() override;

    // The generator's words from the seed; the accumulator 0.
    void Seed(uint32_t seed);
    // At emission: the light bits of particles [first, particle count), at random or evenly
    // (evenly only for the first participating ones).
    void AssignLights(ParticleSystemParticles& particles, size_t first, size_t participating);
    // Main thread, before the update job: the template's data (null for none; one reference
    // taken) and whether sizes count as volumes (3D sizes drawn as meshes). A template of
    // another light object than the records were made from releases them all.
    void PrepareTemplate(const SharedLightData* templateData, int32_t templateInstanceID, bool volumeSizes);
    // Assigned records to waiting; waiting ones nobody else holds to free.
    void RecycleLights();
    // In the update job, after the particles moved: a record per lit particle of [first, end)
    // in index order, for the first maxLights of them.
    void Update(const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, size_t first, size_t end);
    // At culling: up to maxLights assigned records of the type that the camera sees, each with
    // one reference more, appended to the list; the counter raised per light.
    void AddVisibleLights(const LightCullingData& culling, ActiveLights& out, int32_t type, int32_t& counter) const;
    // The template and every record released.
    void ReleaseAll();

    const SharedLightData* GetTemplate() const { return m_Template; }
    const dynamic_array<SharedLightData*>& GetAssignedLights() const { return m_Assigned; }
    size_t GetRecordCount() const { return m_Assigned.size() + m_Waiting.size() + m_Free.size(); }

    float ratio;
    PPtr<Light> light;
    bool randomDistribution;
    bool useParticleColor;      // "color"
    bool sizeAffectsRange;      // "range"
    bool alphaAffectsIntensity; // "intensity"
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    // Not stored: the generator that picks the lit particles and the share accumulated between
    // emissions when they are picked evenly.
    Rand random;
    float ratioAccumulator;

private:
    SharedLightData* TakeRecord();
    static void ReleaseRecords(dynamic_array<SharedLightData*>& records);

    dynamic_array<SharedLightData*> m_Assigned;
    dynamic_array<SharedLightData*> m_Waiting;
    dynamic_array<SharedLightData*> m_Free;
    SharedLightData* m_Template;
    int32_t m_TemplateInstanceID;
    bool m_VolumeSizes;
};

// The shared light data of the light object a reference names, or null. This system registers
// no light class, so nothing resolves.
const SharedLightData* ResolveParticleLightTemplate(const PPtr<Light>& light, int32_t& instanceID);
// Main thread, before the system's update: the lights module's template resolved and prepared.
void PrepareParticleLights(ParticleSystem& system);
// The particle module's light-culling callback (GlobalCallbacks::lightCulling): the lights of
// every playing system whose renderer the camera draws, of the type asked.
void AddParticleSystemLights(LightCullingData* culling, CullResults* results, ActiveLights* out, int32_t* counter, int32_t type);

class LightsModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
