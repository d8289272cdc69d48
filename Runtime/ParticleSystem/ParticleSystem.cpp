#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystem, 198, .initialize = &ParticleSystem::InitializeClass, .cleanup = &ParticleSystem::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
uint64_t s_PlaySerial = 0;
ParticleSystem::CompletePendingUpdateObserver s_CompletePendingUpdateObserver = nullptr;

// The system itself, then the systems of its hierarchy depth first.
template<class Function>
void ForEachSystem(ParticleSystem& root, bool withChildren, Function function)
{
    function(root);
    if (!withChildren || root.GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = root.GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    for (int i = transform->GetChildrenCount(); i-- > 0;)
        pending.push_back(&transform->GetChild(i));
    while (!pending.empty())
    {
        Transform* child = pending.back();
        pending.pop_back();
        if (ParticleSystem* system = child->GetGameObject().QueryComponent<ParticleSystem>())
            function(*system);
        for (int i = child->GetChildrenCount(); i-- > 0;)
            pending.push_back(&child->GetChild(i));
    }
}
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
    , m_Modules(KESTU_NEW(ParticleSystemModules, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles))
    , m_ReadOnlyState(MemLabelIdentifier::Particles)
    , m_Particles(ParticleSystemParticles::Create(MemLabelIdentifier::Particles))
{
}

ParticleSystem::~ParticleSystem()
{
    m_Particles->Release();
    KESTU_DELETE(m_Modules, MemLabelIdentifier::Particles);
}

void ParticleSystem::InitializeClass()
{
    CreateForceFieldRegistry();
}

void ParticleSystem::CleanupClass()
{
    DestroyForceFieldRegistry();
}

void ParticleSystem::SetCompletePendingUpdateObserverForTesting(CompletePendingUpdateObserver observer)
{
    s_CompletePendingUpdateObserver = observer;
}

void ParticleSystem::SetPendingUpdate(JobGroupHandle fence)
{
    CompletePendingUpdate(false);
    m_UpdateFence = fence;
    m_UpdatePending = true;
}

void ParticleSystem::CompletePendingUpdate(bool waitForRenderJobs)
{
    if (s_CompletePendingUpdateObserver != nullptr)
        s_CompletePendingUpdateObserver(*this, waitForRenderJobs);
    if (m_UpdatePending)
    {
        m_UpdatePending = false;
        SyncJobGroupHandle(m_UpdateFence);
    }
    // The renderer runs no jobs over particle storage of its own.
    static_cast<void>(waitForRenderJobs);
}

ParticleSystemParticle ParticleSystem::GetParticle(int32_t index) const
{
    ParticleSystemParticle particle;
    m_Particles->GetParticle(size_t(index), particle);
    return particle;
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_Modules->initial.startColor.maxColor, "startColor");
}

void ParticleSystem::Play(bool withChildren)
{
    ForEachSystem(*this, withChildren, [](ParticleSystem& system) {
        system.m_IsPlaying = true;
        ++system.m_PlayCount;
        system.m_LastPlaySerial = ++s_PlaySerial;
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear)
{
    ForEachSystem(*this, withChildren, [clear](ParticleSystem& system) {
        system.m_IsPlaying = false;
        ++system.m_StopCount;
        if (clear)
            system.m_Particles->SetParticleCount(0);
    });
}

// The main module's start values: a lifetime of 5, size 1 and, until the gradients are
// evaluated per particle, the start colour's constant colour.
ParticleSystemParticle ParticleSystem::StartParticle() const
{
    ParticleSystemParticle particle = {};
    particle.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
    particle.color = ConvertToColorRGBA32(m_Modules->initial.startColor.maxColor);
    particle.remainingLifetime = 5.0f;
    particle.startLifetime = 5.0f;
    return particle;
}

void ParticleSystem::Emit(int32_t count)
{
    ParticleSystemEmitParams start = {};
    start.particle = StartParticle();
    Emit(start, count);
}

void ParticleSystem::Emit(const ParticleSystemEmitParams& emitParams, int32_t count)
{
    const int32_t room = kMaxParticles - GetParticleCount();
    if (count <= 0 || room <= 0)
        return;
    const ParticleSystemParticle& given = emitParams.particle;
    ParticleSystemParticle particle = StartParticle();
    if (emitParams.positionSet)
        particle.position = given.position;
    if (emitParams.velocitySet)
        particle.velocity = given.velocity;
    if (emitParams.axisOfRotationSet)
        particle.axisOfRotation = given.axisOfRotation;
    if (emitParams.rotationSet || emitParams.angularVelocitySet)
        particle.flags |= given.flags & 2u;
    if (emitParams.rotationSet)
        particle.rotation = given.rotation;
    if (emitParams.angularVelocitySet)
        particle.angularVelocity = given.angularVelocity;
    if (emitParams.startSizeSet)
    {
        particle.startSize = given.startSize;
        particle.flags |= given.flags & 1u;
    }
    if (emitParams.startColorSet)
        particle.color = given.color;
    if (emitParams.randomSeedSet)
        particle.randomSeed = given.randomSeed;
    if (emitParams.startLifetimeSet)
        particle.remainingLifetime = particle.startLifetime = given.startLifetime;
    AppendParticles(particle, count < room ? count : room);
}

void ParticleSystem::EmitOld(const ParticleSystemParticle& particle)
{
    if (GetParticleCount() < kMaxParticles)
        AppendParticles(particle, 1);
}

void ParticleSystem::AppendParticles(const ParticleSystemParticle& particle, int32_t count)
{
    ParticleSystemParticles& particles = *m_Particles;
    const Vector3f& angular = particle.angularVelocity;
    if (angular.x != 0.0f || angular.y != 0.0f || angular.z != 0.0f)
        particles.AddAngularVelocity();
    if ((particle.flags & kParticleFlag3DRotation) != 0)
        particles.Add3DRotation();
    if ((particle.flags & kParticleFlag3DSize) != 0)
        particles.Add3DSize();
    const Vector3f& axis = particle.axisOfRotation;
    if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f)
        particles.AddAxisOfRotation();
    const size_t first = particles.GetParticleCount();
    particles.SetParticleCount(first + size_t(count));
    for (int32_t i = 0; i < count; ++i)
        particles.SetParticles(&particle, 1, first + size_t(i));
}
