#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// The random streams of the two curves' per-particle draws.
constexpr uint32_t kLightRangeStream = uint32_t(-1432315862);
constexpr uint32_t kLightIntensityStream = 1532700938u;

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

Vector3f TransformVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}
}

LightsModule::LightsModule(MemLabelId label)
    : ParticleSystemModule(false)
    , rangeCurve(label)
    , intensityCurve(label)
    , random(0)
    , m_Assigned(label)
    , m_Waiting(label)
    , m_Free(label)
    , m_Template(nullptr)
    , m_TemplateInstanceID(0)
    , m_VolumeSizes(false)
{
    Reset();
}

LightsModule::~LightsModule()
{
    ReleaseAll();
}

void LightsModule::Seed(uint32_t seed)
{
    random.SetSeed(seed);
    ratioAccumulator = 0.0f;
}

void LightsModule::AssignLights(ParticleSystemParticles& particles, size_t first, size_t participating)
{
    if (!particles.UsesLightFlags())
        return;
    const size_t end = std::min(particles.GetParticleCount(), particles.lightFlags.size());
    for (size_t i = first; i < end; ++i)
    {
        bool lit;
        if (randomDistribution)
            lit = ratio != 0.0f && random.GetFloat() <= ratio;
        else if (i - first < participating)
        {
            ratioAccumulator += ratio;
            lit = ratioAccumulator >= 1.0f;
            if (lit)
                ratioAccumulator -= 1.0f;
        }
        else
            lit = false;
        particles.lightFlags.set(i, lit);
    }
}

void LightsModule::PrepareTemplate(const SharedLightData* templateData, int32_t templateInstanceID, bool volumeSizes)
{
    if (m_Template != nullptr)
        m_Template->Release();
    m_Template = const_cast<SharedLightData*>(templateData);
    m_VolumeSizes = volumeSizes;
    if (m_Template == nullptr)
        return;
    m_Template->AddRef();
    if (templateInstanceID != m_TemplateInstanceID)
    {
        ReleaseRecords(m_Assigned);
        ReleaseRecords(m_Waiting);
        ReleaseRecords(m_Free);
        m_TemplateInstanceID = templateInstanceID;
    }
}

void LightsModule::RecycleLights()
{
    m_Waiting.insert(m_Waiting.end(), m_Assigned.begin(), m_Assigned.end());
    m_Assigned.clear();
    size_t kept = 0;
    for (SharedLightData* record : m_Waiting)
    {
        // Rendering drops its references with release ordering; the acquire load pairs with it.
        if (record->GetRefCount() == 1)
            m_Free.push_back(record);
        else
            m_Waiting[kept++] = record;
    }
    m_Waiting.resize_uninitialized(kept);
}

SharedLightData* LightsModule::TakeRecord()
{
    if (!m_Free.empty())
    {
        SharedLightData* record = m_Free.back();
        m_Free.pop_back();
        return record;
    }
    SharedLightData* record = KESTU_NEW(SharedLightData, MemLabelIdentifier::Particles, *m_Template);
    record->m_LightInstanceID = AllocateNextLowestInstanceID();
    return record;
}

void LightsModule::Update(const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, size_t first, size_t end)
{
    RecycleLights();
    if (m_Template == nullptr || !particles.UsesLightFlags() || maxLights <= 0)
        return;
    const SharedLightData& light = *m_Template;
    end = std::min({end, particles.GetParticleCount(), particles.lightFlags.size()});
    const bool world = data.readOnlyState->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = world ? Matrix4x4f::identity : data.state->localToWorld;
    const Vector3f& scale = data.state->particleScale;
    const float s = std::max(1e-5f, std::cbrt(std::fabs(scale.x * scale.y * scale.z)));
    const bool sizes3D = particles.Uses3DSize();
    // The sizes of the frame where the size modules keep them, else the start sizes.
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    const bool colours = useParticleColor || alphaAffectsIntensity;
    dynamic_array<ColorRGBA32> frameColours(MemLabelIdentifier::TempJobAlloc);
    if (colours)
    {
        frameColours.resize_uninitialized(particles.GetParticleCount());
        GetRenderColors(data.system->GetModules(), particles, frameColours.data(), false);
    }
    const float templateRange = light.m_Type == kLightRectangle || light.m_Type == kLightDisc ? light.m_AreaRange : light.m_Range;
    for (size_t i = first; i < end && m_Assigned.size() < size_t(maxLights); ++i)
    {
        if (!particles.lightFlags.test(i))
            continue;
        SharedLightData* record = TakeRecord();
        m_Assigned.push_back(record);
        // Every other setting from the template; the per-particle ones below.
        record->m_Type = light.m_Type;
        record->m_Color = light.m_Color;
        record->m_BounceIntensity = light.m_BounceIntensity;
        record->m_AreaSize = light.m_AreaSize;
        record->m_AreaRange = light.m_AreaRange;
        record->m_SpotAngle = light.m_SpotAngle;
        record->m_CookieSize = light.m_CookieSize;
        record->m_HasCookie = light.m_HasCookie;
        record->m_ColorTemperature = light.m_ColorTemperature;
        record->m_UseColorTemperature = light.m_UseColorTemperature;
        record->m_DrawHalo = light.m_DrawHalo;
        record->m_HasBakeOutput = light.m_HasBakeOutput;
        record->m_LightmapBakeType = light.m_LightmapBakeType;
        record->m_MixedLightingMode = light.m_MixedLightingMode;
        record->m_OcclusionMaskChannel = light.m_OcclusionMaskChannel;
        record->m_LightmappedCasterOverride = light.m_LightmappedCasterOverride;
        record->m_CullingMask = light.m_CullingMask;
        record->m_RenderMode = light.m_RenderMode;
        record->m_ShadowType = light.m_ShadowType;
        record->m_ShadowStrength = light.m_ShadowStrength;
        record->m_ShadowBias = light.m_ShadowBias;
        record->m_ShadowNormalBias = light.m_ShadowNormalBias;
        record->m_ShadowNearPlane = light.m_ShadowNearPlane;
        record->m_ShadowResolution = light.m_ShadowResolution;
        record->m_ShadowCustomResolution = light.m_ShadowCustomResolution;

        const Vector3f position = TransformPoint(toWorld, Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]));
        if (light.m_Type == kLightPoint)
            record->m_LocalToWorld.SetTranslate(position);
        else
        {
            Vector3f direction(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
                particles.velocity[2][i] + particles.animatedVelocity[2][i]);
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            direction = length > 1e-5f ? direction / length : Vector3f(1.0f, 0.0f, 0.0f);
            direction = TransformVector(toWorld, direction);
            Quaternionf rotation;
            if (!LookRotationToQuaternion(direction, Vector3f(0.0f, 1.0f, 0.0f), rotation) && !LookRotationToQuaternion(direction, Vector3f(1.0f, 0.0f, 0.0f), rotation))
                rotation = Quaternionf();
            record->m_LocalToWorld.SetTR(position, rotation);
        }
        InvertMatrix4x4Affine(record->m_LocalToWorld, record->m_WorldToLocal);

        const float startLifetime = particles.invStartLifetime[i] > 0.0f ? 1.0f / particles.invStartLifetime[i] : 0.0f;
        const float age = startLifetime > 0.0f ? std::clamp(particles.agePercent[i] * 0.01f, 0.0f, 1.0f) : 0.0f;
        const uint32_t seed = particles.randomSeed[i];
        const float rangeFactor = rangeCurve.Evaluate(age, ParticleRandom01(seed, kLightRangeStream));
        const float intensityFactor = intensityCurve.Evaluate(age, ParticleRandom01(seed, kLightIntensityStream));

        float intensity = intensityFactor * light.m_Intensity;
        if (colours)
        {
            const ColorRGBA32 c = frameColours[i];
            if (useParticleColor)
                record->m_Color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            if (alphaAffectsIntensity)
                intensity *= c.a / 255.0f;
        }
        record->m_Intensity = intensity;

        float range = templateRange;
        if (sizeAffectsRange)
        {
            const float x = sizes[0][i];
            if (!sizes3D)
                range *= x;
            else if (m_VolumeSizes)
                range *= std::cbrt(x * sizes[1][i] * sizes[2][i]);
            else
                range *= std::sqrt(x * sizes[1][i]);
        }
        range *= s * rangeFactor;
        if (light.m_Type == kLightRectangle || light.m_Type == kLightDisc)
            record->m_AreaRange = range;
        else
            record->m_Range = range;
    }
}

void LightsModule::AddVisibleLights(const LightCullingData& culling, ActiveLights& out, int32_t type, int32_t& counter) const
{
    if (m_Template == nullptr || m_Template->m_Type != type || !IsLightValidToRender(*m_Template, GetLightCullingMask(culling)))
        return;
    const size_t walked = std::min(m_Assigned.size(), size_t(std::max(maxLights, 0)));
    for (size_t i = 0; i < walked; ++i)
    {
        SharedLightData& record = *m_Assigned[i];
        if (record.GetEffectiveRange() < 1e-6f || record.m_Intensity < 1e-6f)
            continue;
        record.Precalc();
        if (AddVisibleCallbackLight(culling, record, out))
            ++counter;
    }
}

void LightsModule::ReleaseRecords(dynamic_array<SharedLightData*>& records)
{
    // Records rendering still holds live until it lets go.
    for (SharedLightData* record : records)
        record->Release();
    records.clear();
}

void LightsModule::ReleaseAll()
{
    if (m_Template != nullptr)
        m_Template->Release();
    m_Template = nullptr;
    m_TemplateInstanceID = 0;
    ReleaseRecords(m_Assigned);
    ReleaseRecords(m_Waiting);
    ReleaseRecords(m_Free);
}

const SharedLightData* ResolveParticleLightTemplate(const PPtr<Light>&, int32_t& instanceID)
{
    instanceID = 0;
    return nullptr;
}

void PrepareParticleLights(ParticleSystem& system)
{
    LightsModule& lights = system.GetModules().lights;
    int32_t instanceID = 0;
    const SharedLightData* templateData = ResolveParticleLightTemplate(lights.light, instanceID);
    const ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    const bool meshes = renderer != nullptr && renderer->GetRenderMode() == kParticleRenderMesh;
    lights.PrepareTemplate(templateData, instanceID, meshes);
}

void AddParticleSystemLights(LightCullingData* culling, CullResults*, ActiveLights* out, int32_t* counter, int32_t type)
{
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr || culling == nullptr || out == nullptr || counter == nullptr)
        return;
    const uint32_t cameraMask = GetLightCullingMask(*culling);
    for (const ParticleSystem* system : manager->GetPlayingList())
    {
        const LightsModule& lights = system->GetModules().lights;
        // A system whose update still runs has records in the making.
        if (!lights.enabled || lights.GetTemplate() == nullptr || system->IsUpdatePending())
            continue;
        const GameObject& gameObject = system->GetGameObject();
        const ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
        if (renderer == nullptr || !renderer->GetEnabled() || !gameObject.IsActive() || (gameObject.GetLayerMask() & cameraMask) == 0)
            continue;
        lights.AddVisibleLights(*culling, *out, type, *counter);
    }
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    light = PPtr<Light>();
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Initialize(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Initialize(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    ReleaseAll();
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemModule::WriteAndClamp01(transfer, ratio, "ratio");
    // The clamp lets a NaN through; a share of no number lights nothing.
    if (std::isnan(ratio))
        ratio = 0.0f;
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Align();
    transfer.Transfer(rangeCurve, "rangeCurve");
    ClampMinMaxCurveScalarsToRange(rangeCurve, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(intensityCurve, "intensityCurve");
    ClampMinMaxCurveScalarsToRange(intensityCurve, 0.0f, ParticleSystemModule::kNoUpperBound);
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxLights, "maxLights");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(LightsModule)

namespace
{
const ModulePropertyInfo kLightsModuleProperties[] = {
    {"LightsModule.enabled", &NonObjectTypes::Bool, 0},
    {"LightsModule.ratio", &NonObjectTypes::Float, 1},
    {"LightsModule.randomDistribution", &NonObjectTypes::Bool, 2},
    {"LightsModule.useParticleColor", &NonObjectTypes::Bool, 3},
    {"LightsModule.sizeAffectsRange", &NonObjectTypes::Bool, 4},
    {"LightsModule.alphaAffectsIntensity", &NonObjectTypes::Bool, 5},
    {"LightsModule.rangeCurve.scalar", &NonObjectTypes::Float, 6},
    {"LightsModule.rangeCurve.minScalar", &NonObjectTypes::Float, 7},
    {"LightsModule.intensityCurve.scalar", &NonObjectTypes::Float, 8},
    {"LightsModule.intensityCurve.minScalar", &NonObjectTypes::Float, 9},
};
}

void LightsModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kLightsModuleProperties, ModulePropertyCount(kLightsModuleProperties));
}

float LightsModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const LightsModule& module = system.GetModules().lights;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.ratio;
        case 2: return ModulePropertyFlagValue(module.randomDistribution);
        case 3: return ModulePropertyFlagValue(module.useParticleColor);
        case 4: return ModulePropertyFlagValue(module.sizeAffectsRange);
        case 5: return ModulePropertyFlagValue(module.alphaAffectsIntensity);
        case 6: return module.rangeCurve.scalar;
        case 7: return module.rangeCurve.minScalar;
        case 8: return module.intensityCurve.scalar;
        case 9: return module.intensityCurve.minScalar;
        default: return 0.0f;
    }
}

void LightsModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kLightsModuleProperties, ModulePropertyCount(kLightsModuleProperties), index, value, false))
        return;
    LightsModule& module = system.GetModules().lights;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1: module.ratio = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        case 2: module.randomDistribution = ModulePropertyFlag(value); break;
        case 3: module.useParticleColor = ModulePropertyFlag(value); break;
        case 4: module.sizeAffectsRange = ModulePropertyFlag(value); break;
        case 5: module.alphaAffectsIntensity = ModulePropertyFlag(value); break;
        case 6:
        case 7: WriteMinMaxCurveScalarClamped(module.rangeCurve, index == 7, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
        default: WriteMinMaxCurveScalarClamped(module.intensityCurve, index == 9, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
    }
}
