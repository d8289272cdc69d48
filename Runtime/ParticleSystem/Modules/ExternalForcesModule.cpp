#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Serialize/SerializeUtility.h"

ExternalForcesModule::ExternalForcesModule(MemLabelId label)
    : ParticleSystemModule(false)
    , influenceList(label)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
    influenceFilter = kForceFieldFilterLayerMask;
    influenceMask.m_Bits = 0xFFFFFFFFu;
    influenceList.clear();
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
    ParticleSystemModule::WriteAndClampRange(transfer, influenceFilter, 0, 2, "influenceFilter");
    transfer.Transfer(influenceMask, "influenceMask");
    transfer.Transfer(influenceList, "influenceList");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ExternalForcesModule)

float ComputeWindStrength(float main, float pulseMagnitude, float pulseFrequency, float forceTime)
{
    const float a = forceTime * float(M_PI) * pulseFrequency;
    const float pulse = (std::cos(a) + std::cos(a * 0.375f) + std::cos(a * 0.05f)) * 0.333f * pulseMagnitude;
    return main * (1.0f + pulse);
}

void ApplyDirectionalWind(ParticleSystemParticles& particles, size_t first, size_t end, const float direction[3], float k)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        float* velocity = particles.velocity[axis].data();
        const float push = k * direction[axis];
        for (size_t i = first; i < end; ++i)
            velocity[i] += push;
    }
}

namespace
{
// Four particles' pushes from their offsets to the centre: k (1 - f^2) / |d| along d, nothing
// where |d|^2 is not above 1e-30 (the centre, or no number).
void SphericalWindPush(math::float4 dx, math::float4 dy, math::float4 dz, math::float4 k, math::float4 inverseRadius, math::float4& px,
    math::float4& py, math::float4& pz)
{
    using namespace math;
    const float4 squared = Add(Add(Mul(dx, dx), Mul(dy, dy)), Mul(dz, dz));
    const float4 reached = _mm_cmpgt_ps(squared, Splat(1e-30f));
    const float4 inverseDistance = Rsqrt(squared);
    const float4 f = _mm_min_ps(_mm_max_ps(Mul(Mul(squared, inverseDistance), inverseRadius), Zero()), Splat(1.0f));
    const float4 scale = _mm_and_ps(reached, Mul(Mul(k, Sub(Splat(1.0f), Mul(f, f))), inverseDistance));
    px = Mul(scale, dx);
    py = Mul(scale, dy);
    pz = Mul(scale, dz);
}
}

void ApplySphericalWind(ParticleSystemParticles& particles, size_t first, size_t end, const float centre[3], float radius, float k)
{
    using namespace math;
    // A zone without a radius has no falloff to divide by: it pushes nothing.
    if (!(radius > 0.0f) || first >= end)
        return;
    const float4 inverseRadius = Splat(1.0f / radius);
    const float4 kk = Splat(k);
    const float4 c[3] = {Splat(centre[0]), Splat(centre[1]), Splat(centre[2])};
    float* position[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    float* velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    size_t i = first;
    for (; i + 4 <= end; i += 4)
    {
        float4 push[3];
        SphericalWindPush(Sub(Load(position[0] + i), c[0]), Sub(Load(position[1] + i), c[1]), Sub(Load(position[2] + i), c[2]), kk, inverseRadius, push[0],
            push[1], push[2]);
        for (int axis = 0; axis < 3; ++axis)
            Store(velocity[axis] + i, Add(Load(velocity[axis] + i), push[axis]));
    }
    if (i == end)
        return;
    // The last one to three through the same lanes, so that a particle gets the same push
    // wherever its chunk ends.
    const size_t left = end - i;
    float lanes[3][4] = {};
    for (int axis = 0; axis < 3; ++axis)
        for (size_t lane = 0; lane < left; ++lane)
            lanes[axis][lane] = position[axis][i + lane] - centre[axis];
    float4 push[3];
    SphericalWindPush(Load(lanes[0]), Load(lanes[1]), Load(lanes[2]), kk, inverseRadius, push[0], push[1], push[2]);
    for (int axis = 0; axis < 3; ++axis)
    {
        Store(lanes[axis], push[axis]);
        for (size_t lane = 0; lane < left; ++lane)
            velocity[axis][i + lane] += lanes[axis][lane];
    }
}

void ExternalForcesModule::Gather(ParticleSystemUpdateData& data) const
{
    IWind* wind = GetIWind();
    const TimeManager* time = GetTimeManagerPtr();
    data.forceTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    data.forceFields.reserve(influenceList.size());
    if (influenceFilter != kForceFieldFilterList && influenceMask.m_Bits != 0)
        GatherByLayer(data, wind);
    if (influenceFilter == kForceFieldFilterLayerMask)
        return;
    // Each listed field once, however often it is named; in the set's bucket order.
    HashMap<ParticleSystemForceField*, bool> listed(MemLabelIdentifier::TempAlloc);
    for (const PPtr<ParticleSystemForceField>& reference : influenceList)
    {
        Object* object = reference.GetInstanceID() != 0 ? DereferenceInstanceID(reference.GetInstanceID()) : nullptr;
        if (object == nullptr || !object->Is<ParticleSystemForceField>())
            continue;
        ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(object);
        const GameObject* gameObject = field->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive() || !field->GetEnabled())
            continue;
        // The layer pass has taken it already.
        if (influenceFilter == kForceFieldFilterLayerMaskAndList && (gameObject->GetLayerMask() & influenceMask.m_Bits) != 0)
            continue;
        listed.Insert(field, true);
    }
    for (auto& bucket : listed)
        if (const Transform* transform = bucket.key->GetGameObject().QueryTransform())
            AppendForceFieldEntry(data, bucket.key->GetParameters(), transform->GetLocalToWorldMatrix());
}

void ExternalForcesModule::GatherByLayer(ParticleSystemUpdateData& data, IWind* wind) const
{
    if (wind != nullptr)
    {
        for (ListNode<WindSource>* node = wind->GetWindSources().First(); node != wind->GetWindSources().End(); node = node->GetNext())
        {
            const WindSource& source = *node->GetData();
            const GameObject* gameObject = source.GetGameObjectPtr();
            if (gameObject == nullptr || (gameObject->GetLayerMask() & influenceMask.m_Bits) == 0 || !gameObject->IsActive())
                continue;
            const Transform* transform = gameObject->QueryTransform();
            if (transform == nullptr)
                continue;
            ExternalForceEntry& entry = data.forceFields.push_back();
            entry.matrix = transform->GetLocalToWorldMatrix();
            entry.kind = kExternalForceWind;
            entry.windMode = uint16_t(source.GetMode());
            entry.windRadius = source.m_Radius;
            entry.windStrength = ComputeWindStrength(source.m_WindMain, source.m_WindPulseMagnitude, source.m_WindPulseFrequency, data.forceTime);
            entry.forceField = nullptr;
        }
    }
    if (const ForceFieldRegistry* registry = GetForceFieldRegistry())
    {
        for (ParticleSystemForceField* field : registry->fields)
        {
            const GameObject* gameObject = field->GetGameObjectPtr();
            if (gameObject == nullptr || (gameObject->GetLayerMask() & influenceMask.m_Bits) == 0 || !gameObject->IsActive() || !field->GetEnabled())
                continue;
            if (const Transform* transform = gameObject->QueryTransform())
                AppendForceFieldEntry(data, field->GetParameters(), transform->GetLocalToWorldMatrix());
        }
    }
}

// From Runtime/Geometry/Intersection.h, whose TriangleArea meets a file-local one of the shape
// module in the unity build.
bool IntersectAABBSphere(const AABB& box, const Vector4f& sphere);

namespace
{
float LargestAxisLength(const Matrix4x4f& m)
{
    float largest = 0.0f;
    for (int column = 0; column < 3; ++column)
        largest = std::max(largest, std::sqrt(m.Get(0, column) * m.Get(0, column) + m.Get(1, column) * m.Get(1, column) + m.Get(2, column) * m.Get(2, column)));
    return largest;
}
}

void ExternalForcesModule::Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt) const
{
    if (!(multiplier > 0.0f) || data.forceFields.empty() || first >= end)
        return;
    const bool world = data.readOnlyState->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f localToWorld = world ? Matrix4x4f::identity : data.state->localToWorld;
    const Matrix4x4f worldToLocal = world ? Matrix4x4f::identity : data.state->worldToLocal;
    const AABB bounds = GetWorldBounds(*data.readOnlyState, *data.state);
    for (const ExternalForceEntry& entry : data.forceFields)
    {
        const Matrix4x4f& m = entry.matrix;
        if (entry.kind == kExternalForceWind)
        {
            const float k = dt * entry.windStrength * multiplier;
            if (entry.windMode == WindSource::kDirectional)
            {
                const float axis[3] = {m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)};
                float direction[3];
                for (int r = 0; r < 3; ++r)
                    direction[r] = worldToLocal.Get(r, 0) * axis[0] + worldToLocal.Get(r, 1) * axis[1] + worldToLocal.Get(r, 2) * axis[2];
                ApplyDirectionalWind(particles, first, end, direction, k);
            }
            else if (entry.windMode == WindSource::kSpherical)
            {
                const Vector3f position(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
                if (!IntersectAABBSphere(bounds, Vector4f(position.x, position.y, position.z, entry.windRadius)))
                    continue;
                float centre[3];
                for (int r = 0; r < 3; ++r)
                    centre[r] = worldToLocal.Get(r, 0) * position.x + worldToLocal.Get(r, 1) * position.y + worldToLocal.Get(r, 2) * position.z + worldToLocal.Get(r, 3);
                ApplySphericalWind(particles, first, end, centre, entry.windRadius, k);
            }
            continue;
        }
        if (entry.forceField == nullptr || entry.kind > 3)
            continue;
        const ForceFieldParameters& field = *entry.forceField;
        const float radius = field.outerDistance * LargestAxisLength(m);
        if (!IntersectAABBSphere(bounds, Vector4f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3), radius)))
            continue;
        Matrix4x4f inverse, toField, toSimulation;
        if (!InvertMatrix4x4Affine(m, inverse))
            continue;
        MultiplyMatrices4x4f(inverse, localToWorld, toField);
        MultiplyMatrices4x4f(worldToLocal, m, toSimulation);
        ApplyForceField(entry.kind, toField, toSimulation, field, dt, multiplier, particles, first, end);
    }
}

namespace
{
void RebuildVoxels(ForceFieldParameters& record)
{
    record.cachedTextureID = record.vectorTexture.GetInstanceID();
    record.voxels.clear();
    record.voxelWidth = record.voxelHeight = record.voxelDepth = 0;
    Object* object = record.cachedTextureID != 0 ? DereferenceInstanceID(record.cachedTextureID) : nullptr;
    if (object == nullptr || !object->Is<Texture3D>())
        return;
    const Texture3D& texture = *static_cast<const Texture3D*>(object);
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight(), depth = texture.GetDepth();
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    const uint64_t count = uint64_t(width) * uint64_t(height) * uint64_t(depth);
    if (count > kMaxForceFieldVoxels)
    {
        WarningString(kForceFieldVoxelsTooMany);
        return;
    }
    dynamic_array<ColorRGBAf> colours(size_t(count), MemLabelIdentifier::TempAlloc);
    if (!texture.GetPixels(colours.data(), 0))
        return;
    record.voxels.resize_uninitialized(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        record.voxels[i] = Vector4f(colours[i].r, colours[i].g, colours[i].b, colours[i].a);
    record.voxelWidth = width;
    record.voxelHeight = height;
    record.voxelDepth = depth;
}
}

void AppendForceFieldEntry(ParticleSystemUpdateData& data, ForceFieldParameters*& record, const Matrix4x4f& localToWorld)
{
    if (record == nullptr)
        return;
    if (record->vectorTexture.GetInstanceID() != record->cachedTextureID)
    {
        // Other holders keep reading the old voxels.
        record = ForceFieldParameters::MakeUnique(record);
        RebuildVoxels(*record);
    }
    ExternalForceEntry& entry = data.forceFields.push_back();
    entry.matrix = localToWorld;
    // Shapes outside 0..3 get a kind the update skips (never the wind kind).
    entry.kind = record->shape >= 0 && record->shape <= 3 ? uint16_t(record->shape) : uint16_t(4);
    entry.windMode = 0;
    entry.windStrength = 0.0f;
    entry.windRadius = 0.0f;
    entry.forceField = record;
    record->AddRef();
}

void ExternalForcesModule::ReleaseEntries(ParticleSystemUpdateData& data)
{
    for (const ExternalForceEntry& entry : data.forceFields)
        if (entry.kind != kExternalForceWind && entry.forceField != nullptr)
            entry.forceField->Release();
    data.forceFields.clear();
    data.forceFields.free_storage();
}

namespace
{
const ModulePropertyInfo kExternalForcesModuleProperties[] = {
    {"ExternalForcesModule.enabled", &NonObjectTypes::Bool, 0},
    {"ExternalForcesModule.multiplier", &NonObjectTypes::Float, 1},
};

ForceFieldRegistry* s_ForceFieldRegistry = nullptr;
}

void ExternalForcesModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kExternalForcesModuleProperties, ModulePropertyCount(kExternalForcesModuleProperties));
}

float ExternalForcesModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ExternalForcesModule& module = system.GetModules().externalForces;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.multiplier;
        default: return 0.0f;
    }
}

void ExternalForcesModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kExternalForcesModuleProperties, ModulePropertyCount(kExternalForcesModuleProperties), index, value, false))
        return;
    ExternalForcesModule& module = system.GetModules().externalForces;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.multiplier = value;
}

void CreateForceFieldRegistry()
{
    if (s_ForceFieldRegistry == nullptr)
        s_ForceFieldRegistry = KESTU_NEW(ForceFieldRegistry, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles);
}

void DestroyForceFieldRegistry()
{
    KESTU_DELETE(s_ForceFieldRegistry, MemLabelIdentifier::Particles);
    s_ForceFieldRegistry = nullptr;
}

ForceFieldRegistry* GetForceFieldRegistry()
{
    return s_ForceFieldRegistry;
}
