#include "Runtime/ParticleSystem/ParticleSystem.h"
#include <algorithm>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemProcedural.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemSimulate.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystem, 198, .initialize = &ParticleSystem::InitializeClass, .cleanup = &ParticleSystem::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

double ParticleClockNow()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

namespace
{
ParticleSystem::CompletePendingUpdateObserver s_CompletePendingUpdateObserver = nullptr;
ParticleSystem::ScriptPlaybackObserver s_ScriptPlaybackObserver = nullptr;
ParticleSystem::PostUpdateObserver s_PostUpdateObserver = nullptr;
int32_t s_TRSInterest = -1;
int32_t s_HierarchyInterest = -1;

ParticleSystem* ParticleSystemOfTransform(Transform& transform)
{
    return transform.GetGameObjectPtr() != nullptr ? transform.GetGameObject().QueryComponent<ParticleSystem>() : nullptr;
}

bool ListsSystem(const dynamic_array<ParticleSystem*>& systems, const ParticleSystem* system)
{
    return std::find(systems.begin(), systems.end(), system) != systems.end();
}

// Depth first, each transform before its children, children in order; without children the
// transform alone. The stack keeps deep hierarchies off the native stack.
template<class Function>
void WalkParticleHierarchy(Transform& root, bool withChildren, Function visit)
{
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        visit(*transform);
        if (!withChildren)
            continue;
        for (int i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(&transform->GetChild(i));
    }
}

// A loaded scene's systems get a whole update at once.
void UpdateAllAfterSceneIntegrated(int32_t, void*, int32_t)
{
    ParticleSystemUpdateAllNow();
}

void PropagatePlayOnAwakeOfChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index])
            ParticleSystem::PropagatePlayOnAwake(*transform);
}
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
    , m_Particles(ParticleSystemParticles::Create(MemLabelIdentifier::Particles))
    , m_ReadOnlyState(KESTU_NEW(ParticleSystemReadOnlyState, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles))
    , m_State(KESTU_NEW(ParticleSystemState, MemLabelIdentifier::Particles))
    , m_Modules(ParticleSystemModules::Create(MemLabelIdentifier::Particles))
{
    m_Particles->SetSharedModules(m_Modules);
}

ParticleSystem::~ParticleSystem()
{
    KESTU_DELETE(m_State, MemLabelIdentifier::Particles);
    KESTU_DELETE(m_ReadOnlyState, MemLabelIdentifier::Particles);
    // The last reference (this one, or a render job's) destroys the modules with the particles.
    m_Particles->Release();
}

void ParticleSystem::InitializeClass()
{
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");
    CreateForceFieldRegistry();
    CreateParticleSystemManager();
    RegisterShapeMeshMessages();
    ParticleSystemPropertyBinding::InitializeBinding();
    g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_ParticleSystemBeginUpdateAll] = &ParticleSystemBeginUpdateAll;
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ParticleSystemEndUpdateAll] = &ParticleSystemEndUpdateAll;
    GlobalCallbacks::Get().afterSceneIntegrated.Register(&UpdateAllAfterSceneIntegrated);
    GlobalCallbacks::Get().lightCulling.RegisterOnce(&AddParticleSystemLights);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_TRSInterest == -1)
        s_TRSInterest = dispatch->RegisterSystem("gParticleSystemTRSInterest",
            (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) | (1u << TransformChangeDispatch::kInterestedInGlobalRotation) |
                (1u << TransformChangeDispatch::kInterestedInGlobalScale));
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && s_HierarchyInterest == -1)
        s_HierarchyInterest = dispatch->RegisterSystemForType("gParticleSystemHierarchyInterest", TypeOf<ParticleSystem>(),
            TransformHierarchyChangeDispatch::kInterestedInChildHierarchy, &PropagatePlayOnAwakeOfChanged);
}

void ParticleSystem::CleanupClass()
{
    GlobalCallbacks::Get().afterSceneIntegrated.Unregister(&UpdateAllAfterSceneIntegrated);
    GlobalCallbacks::Get().lightCulling.Unregister(&AddParticleSystemLights);
    if (g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_ParticleSystemBeginUpdateAll] == &ParticleSystemBeginUpdateAll)
        g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_ParticleSystemBeginUpdateAll] = nullptr;
    if (g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ParticleSystemEndUpdateAll] == &ParticleSystemEndUpdateAll)
        g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ParticleSystemEndUpdateAll] = nullptr;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(s_TRSInterest);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(s_HierarchyInterest);
    s_TRSInterest = -1;
    s_HierarchyInterest = -1;
    DestroyParticleSystemManager();
    ParticleSystemPropertyBinding::CleanupBinding();
    DestroyForceFieldRegistry();
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.SetVersion(6);
    const int32_t cullingModeBefore = m_ReadOnlyState->cullingMode;
    const int32_t simulationSpaceBefore = m_ReadOnlyState->moveWithTransform;
    const int32_t scalingModeBefore = m_ReadOnlyState->scalingMode;
    m_ReadOnlyState->Transfer(transfer);
    ParticleSystemModules& modules = *m_Modules;
    transfer.Transfer(modules.initial, "InitialModule");
    transfer.Transfer(modules.shape, "ShapeModule");
    transfer.Transfer(modules.emission, "EmissionModule");
    transfer.Transfer(modules.size, "SizeModule");
    transfer.Transfer(modules.rotation, "RotationModule");
    transfer.Transfer(modules.color, "ColorModule");
    transfer.Transfer(modules.uv, "UVModule");
    transfer.Transfer(modules.velocity, "VelocityModule");
    transfer.Transfer(modules.inheritVelocity, "InheritVelocityModule");
    transfer.Transfer(modules.force, "ForceModule");
    transfer.Transfer(modules.externalForces, "ExternalForcesModule");
    transfer.Transfer(modules.clampVelocity, "ClampVelocityModule");
    transfer.Transfer(modules.noise, "NoiseModule");
    transfer.Transfer(modules.sizeBySpeed, "SizeBySpeedModule");
    transfer.Transfer(modules.rotationBySpeed, "RotationBySpeedModule");
    transfer.Transfer(modules.colorBySpeed, "ColorBySpeedModule");
    transfer.Transfer(modules.collision, "CollisionModule");
    transfer.Transfer(modules.trigger, "TriggerModule");
    transfer.Transfer(modules.sub, "SubModule");
    transfer.Transfer(modules.lights, "LightsModule");
    transfer.Transfer(modules.trail, "TrailModule");
    transfer.Transfer(modules.customData, "CustomDataModule");
    if constexpr (TransferFunction::IsReading())
        FixUpAfterRead(transfer, cullingModeBefore, simulationSpaceBefore, scalingModeBefore);
}

template<class TransferFunction>
void ParticleSystem::FixUpAfterRead(TransferFunction& transfer, int32_t cullingModeBefore, int32_t simulationSpaceBefore, int32_t scalingModeBefore)
{
    ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    ParticleSystemState& state = *m_State;
    state.procedural = IsProcedural(*this);
    state.explicitParticles = true;
    if (settings.scalingMode != scalingModeBefore || settings.moveWithTransform != simulationSpaceBefore)
        state.transformSettingsChanged = true;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1) && m_Modules->initial.legacyInheritVelocity > 0.0f)
        {
            m_Modules->inheritVelocity.enabled = true;
            m_Modules->inheritVelocity.curve.Initialize(kMinMaxCurveScalar, m_Modules->initial.legacyInheritVelocity);
        }
        if (transfer.IsVersionSmallerOrEqual(5))
            settings.cullingMode = state.procedural ? kCullingPauseAndCatchup : kCullingAlwaysSimulate;
    }
    // Read as always simulating where it was not: a culled system leaves its culled state at once.
    if (cullingModeBefore != kCullingAlwaysSimulate && settings.cullingMode == kCullingAlwaysSimulate && state.culled)
        OnBecameVisible(*this);
}

void ParticleSystem::CleanupBeforeDestroy()
{
    Kestu::Component::CleanupBeforeDestroy();
    // A destroyed system must not stay in the manager's list.
    CompletePendingUpdate(true);
    RemoveFromPlayingList();
    UnlinkMeshUser(m_Modules->shape);
}

void ParticleSystem::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    constexpr int32_t kPostLoadModeAnimated = 16;
    if (mode == kPostLoadModeDefault || mode == kPostLoadModeAnimated || !IsActiveInHierarchy())
        return;
    const uint32_t seed = m_ReadOnlyState->randomSeed;
    m_Modules->initial.ReseedRandom(*m_ReadOnlyState);
    m_Modules->shape.AwakeFromLoad(*this, seed);
    m_Modules->collision.ReseedRandom(*this);
    m_Modules->lights.Seed(seed);
    m_Modules->force.SeedRandom(seed);
    m_Modules->noise.ResetScroll();
    ParticleSystemState& state = *m_State;
    state.largestExplicitSize = 0.0f;
    state.explicitParticles = false;
    state.explicit3DRotation = false;
    state.explicit3DSize = false;
    if (IsWorldPlaying() && m_ReadOnlyState->playOnAwake)
        Play(true);
    if (GetParticleCount() > 0 || IsAlive())
        AddToPlayingList();
}

void ParticleSystem::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    m_ReadOnlyState->CheckConsistency();
    m_Modules->shape.CheckConsistency();
    m_Modules->emission.CheckConsistency(m_ReadOnlyState->lengthInSec);
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::SmartReset()
{
    Kestu::Component::SmartReset();
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->QueryComponent<ParticleSystemRenderer>() == nullptr)
    {
        basic_string error(MemLabelIdentifier::TempAlloc);
        AddComponent(*gameObject, TypeOf<ParticleSystemRenderer>(), nullptr, &error);
        if (!error.empty())
            LogStringMsg("%s", error.c_str());
    }
    m_ReadOnlyState->Reset();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_ReadOnlyState->randomSeed = manager->NextRandomSeed();
    ParticleSystemModules& modules = *m_Modules;
    IParticleSystemProperties* const inStoredOrder[] = {&modules.initial, &modules.shape, &modules.emission, &modules.size, &modules.rotation,
        &modules.color, &modules.uv, &modules.velocity, &modules.inheritVelocity, &modules.force, &modules.externalForces, &modules.clampVelocity,
        &modules.noise, &modules.sizeBySpeed, &modules.rotationBySpeed, &modules.colorBySpeed, &modules.collision, &modules.trigger, &modules.sub,
        &modules.lights, &modules.trail, &modules.customData};
    for (IParticleSystemProperties* module : inStoredOrder)
        module->Reset();
}

void ParticleSystem::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    CompletePendingUpdate(true);
    ParticleSystemState& state = *m_State;
    state.restartOnPlay = true;
    state.stopEmitting = true;
    state.stoppedAt = ParticleClockNow();
    StopAndClear();
    RemoveFromPlayingList();
    SetTransformInterest(false);
}

bool ParticleSystem::IsActiveInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void ParticleSystem::AppendSubEmitters(dynamic_array<ParticleSystem*>& systems) const
{
    const SubModule& sub = m_Modules->sub;
    const size_t first = systems.size();
    systems.resize_uninitialized(first + sub.GetSubEmitterCount());
    uint64_t counts[5];
    systems.resize_uninitialized(first + sub.GetSubEmitters(systems.data() + first, nullptr, nullptr, counts));
}

void ParticleSystem::Play(bool allowPrewarm)
{
    if (!IsActiveInHierarchy())
        return;
    ParticleSystemState& state = *m_State;
    if (state.isSubEmitter)
    {
        if (state.playState == kParticleSystemPlaying)
            return;
        state.playState = kParticleSystemPlaying;
        state.restartOnPlay = true;
        state.transformSettingsChanged = true;
        AddToPlayingList();
        return;
    }
    const bool restart = state.restartOnPlay;
    if (restart)
    {
        state.playState = kParticleSystemPlaying;
        state.time = 0.0f;
        state.loopCount = 0;
        state.explicitParticles = false;
        state.explicit3DRotation = false;
        state.explicit3DSize = false;
        state.procedural = IsProcedural(*this);
        state.timeOwed = 0.0f;
        ReseedRandom();
        // A prewarmed system starts without a delay (its settings' check makes it 0).
        if (!(m_ReadOnlyState->prewarm && allowPrewarm))
            ComputeStartDelay();
        ReserveCapacity(*this);
        if (allowPrewarm)
        {
            PrewarmOnPlay(*this);
            // A prewarm that failed left the system stopped and cleared.
            if (state.playState == kParticleSystemStopped)
                return;
        }
    }
    if (!IsActiveInHierarchy())
        return;
    state.playState = kParticleSystemPlaying;
    state.stopEmitting = false;
    state.resetEmitterPosition = true;
    SetTransformInterest(true);
    UpdateTransformState(*this);
    AddToPlayingList();
}

void ParticleSystem::Stop(bool stopEmittingOnly)
{
    ParticleSystemState& state = *m_State;
    state.restartOnPlay = true;
    state.stopEmitting = true;
    state.stoppedAt = ParticleClockNow();
    if (!stopEmittingOnly || m_Particles->GetParticleCount() == 0)
        StopAndClear();
}

void ParticleSystem::StopAndClear()
{
    Clear();
    ParticleSystemState& state = *m_State;
    if (state.stopEmitting)
        state.playState = kParticleSystemStopped;
    state.procedural = IsProcedural(*this);
}

void ParticleSystem::Clear()
{
    m_Particles->SetParticleCount(0);
    m_Modules->lights.RecycleLights();
    ClearTriggerEventLists(*m_Particles);
    if (m_Particles->AreParticleFlagsEnabled())
    {
        m_Particles->SetParticleFlagsEnabled(false);
        m_Particles->SetParticleFlagsEnabled(true);
    }
    ParticleSystemState& state = *m_State;
    state.culledAt = 0.0;
    state.stoppedAt = 0.0;
    state.ringBufferIndex = 0;
}

void ParticleSystem::EnsurePlaying()
{
    ParticleSystemState& state = *m_State;
    if (state.playState != kParticleSystemPlaying)
    {
        state.playState = kParticleSystemPlaying;
        state.stopEmitting = true;
        state.resetEmitterPosition = true;
        if (state.restartOnPlay && !state.isSubEmitter)
            ReseedRandom();
        SetTransformInterest(true);
        UpdateTransformState(*this);
        state.procedural = IsProcedural(*this);
    }
    AddToPlayingList();
}

bool ParticleSystem::IsAlive() const
{
    const ParticleSystemState& state = *m_State;
    if (state.culled)
    {
        const double now = ParticleClockNow();
        const double lifetime = m_Modules->initial.startLifetime.scalar;
        if (!m_ReadOnlyState->looping && now - state.culledAt + state.time > m_ReadOnlyState->lengthInSec + lifetime)
            return false;
        if (state.stopEmitting && now - state.stoppedAt > lifetime)
            return false;
    }
    return state.playState == kParticleSystemPlaying;
}

void ParticleSystem::ComputeStartDelay()
{
    const MinMaxCurve& delay = m_ReadOnlyState->startDelay;
    Rand random(m_ReadOnlyState->randomSeed);
    // Constants, and the curves at time 0 (two of either mixed by the random value).
    m_State->startDelayLeft = delay.Evaluate(0.0f, random.GetFloat());
}

float ParticleSystem::ConsumeStartDelay(float step)
{
    float& delay = m_State->startDelayLeft;
    if (!(delay > 0.0f))
        return step;
    delay -= step;
    const float left = delay > 0.0f ? 0.0f : -delay;
    delay = std::max(delay, 0.0f);
    return left;
}

void ParticleSystem::ReseedRandom()
{
    dynamic_array<ParticleSystem*> systems(MemLabelIdentifier::TempAlloc);
    systems.push_back(this);
    AppendSubEmitters(systems);
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    for (ParticleSystem* system : systems)
    {
        ParticleSystemReadOnlyState& settings = *system->m_ReadOnlyState;
        if (settings.autoRandomSeed && manager != nullptr)
            settings.randomSeed = manager->NextRandomSeed();
        const uint32_t seed = settings.randomSeed;
        ParticleSystemEmissionState& emission = system->m_State->emission;
        emission.reciprocal = 0.0f;
        emission.carry = 0.0f;
        emission.random.SetSeed(seed);
        ParticleSystemModules& modules = *system->m_Modules;
        modules.initial.ReseedRandom(settings);
        modules.shape.ResetSeed(seed);
        modules.collision.ReseedRandom(settings);
        modules.lights.Seed(seed);
        modules.force.SeedRandom(seed);
        modules.noise.ResetScroll();
    }
}

void ParticleSystem::AddToPlayingList()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr || m_PlayingIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& playing = manager->GetPlayingList();
    m_PlayingIndex = int32_t(playing.size());
    playing.push_back(this);
}

void ParticleSystem::RemoveFromPlayingList()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr || m_PlayingIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& playing = manager->GetPlayingList();
    const int32_t index = m_PlayingIndex;
    m_PlayingIndex = -1;
    // An index of a list that is gone (a manager made anew) is no entry.
    if (size_t(index) >= playing.size() || playing[index] != this)
        return;
    ParticleSystem* last = playing.back();
    playing[index] = last;
    if (last != this)
        last->m_PlayingIndex = index;
    playing.pop_back();
}

void ParticleSystem::SetTransformInterest(bool interested)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    // Each dispatch on its own: a transform may keep one interest and not the other.
    if (hierarchyDispatch != nullptr && s_HierarchyInterest >= 0 &&
        hierarchyDispatch->GetSystemInterested(*access.hierarchy, access.index, s_HierarchyInterest) != interested)
        hierarchyDispatch->SetSystemInterested(*access.hierarchy, access.index, s_HierarchyInterest, interested);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch != nullptr && s_TRSInterest >= 0 && dispatch->GetSystemInterested(*access.hierarchy, access.index, s_TRSInterest) != interested)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, s_TRSInterest, interested);
}

int32_t ParticleSystem::GetTransformInterestSystem()
{
    return s_TRSInterest;
}

void ParticleSystem::PlayHierarchy(Transform& root, bool withChildren)
{
    dynamic_array<ParticleSystem*> subEmitters(MemLabelIdentifier::TempAlloc);
    WalkParticleHierarchy(root, withChildren, [&subEmitters](Transform& transform) {
        ParticleSystem* system = ParticleSystemOfTransform(transform);
        if (system == nullptr)
            return;
        if (system->IsActiveInHierarchy())
            system->AppendSubEmitters(subEmitters);
        if (ListsSystem(subEmitters, system))
        {
            // Its parent plays it.
            system->CompletePendingUpdate(false);
            system->SetTransformInterest(true);
            return;
        }
        if (s_ScriptPlaybackObserver != nullptr)
            s_ScriptPlaybackObserver(*system, true);
        system->CompletePendingUpdate(true);
        system->Play(true);
    });
}

void ParticleSystem::StopHierarchy(Transform& root, bool withChildren, int32_t stopBehaviour)
{
    dynamic_array<ParticleSystem*> subEmitters(MemLabelIdentifier::TempAlloc);
    WalkParticleHierarchy(root, withChildren, [&subEmitters, stopBehaviour](Transform& transform) {
        ParticleSystem* system = ParticleSystemOfTransform(transform);
        if (system == nullptr)
            return;
        const size_t first = subEmitters.size();
        system->AppendSubEmitters(subEmitters);
        if (stopBehaviour == kStopEmittingAndClear)
        {
            for (size_t i = first; i < subEmitters.size(); ++i)
            {
                subEmitters[i]->CompletePendingUpdate(true);
                subEmitters[i]->Stop(false);
            }
        }
        if (ListsSystem(subEmitters, system))
            return;
        if (s_ScriptPlaybackObserver != nullptr)
            s_ScriptPlaybackObserver(*system, false);
        system->CompletePendingUpdate(stopBehaviour == kStopEmittingAndClear);
        system->Stop(stopBehaviour == kStopEmitting);
    });
}

void ParticleSystem::PropagatePlayOnAwake(Transform& transform)
{
    ParticleSystem* system = ParticleSystemOfTransform(transform);
    if (system == nullptr)
        return;
    const bool playOnAwake = system->m_ReadOnlyState->playOnAwake;
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    for (int i = transform.GetChildrenCount(); i-- > 0;)
        pending.push_back(&transform.GetChild(i));
    while (!pending.empty())
    {
        Transform* child = pending.back();
        pending.pop_back();
        ParticleSystem* childSystem = ParticleSystemOfTransform(*child);
        if (childSystem == nullptr)
            continue;
        childSystem->m_ReadOnlyState->playOnAwake = playOnAwake;
        for (int i = child->GetChildrenCount(); i-- > 0;)
            pending.push_back(&child->GetChild(i));
    }
}

void ParticleSystem::SetSimulationSpeed(float speed)
{
    m_ReadOnlyState->simulationSpeed = ParticleSystemModule::ClampToRange(speed, 0.0f, 100.0f);
}

void ParticleSystem::SetStartDelayScalar(float delay)
{
    MinMaxCurve& curve = m_ReadOnlyState->startDelay;
    curve.scalar = delay;
    ClampMinMaxCurveScalarsToRange(curve, 0.0f, ParticleSystemModule::kNoUpperBound);
    ComputeStartDelay();
}

void ParticleSystem::SetCompletePendingUpdateObserverForTesting(CompletePendingUpdateObserver observer)
{
    s_CompletePendingUpdateObserver = observer;
}

void ParticleSystem::SetScriptPlaybackObserverForTesting(ScriptPlaybackObserver observer)
{
    s_ScriptPlaybackObserver = observer;
}

void ParticleSystem::SetPendingUpdate(JobGroupHandle fence)
{
    CompletePendingUpdate(false);
    m_UpdateFence = fence;
    m_UpdatePending = true;
}

void ParticleSystem::EnsureMeshParticleArrays()
{
    if (!m_Particles->UsesAxisOfRotation())
        m_Particles->AddAxisOfRotation();
}

void ParticleSystem::CompletePendingUpdate(bool waitForRenderJobs)
{
    if (s_CompletePendingUpdateObserver != nullptr)
        s_CompletePendingUpdateObserver(*this, waitForRenderJobs);
    if (m_UpdatePending)
    {
        m_UpdatePending = false;
        SyncJobGroupHandle(m_UpdateFence);
        const TimeManager* time = GetTimeManagerPtr();
        const float dt = time == nullptr ? 0.0f : (m_ReadOnlyState->useUnscaledTime ? time->GetUnscaledDeltaTime() : time->GetDeltaTime());
        if (dt != 0.0f)
            PostUpdate();
    }
    if (waitForRenderJobs)
        WaitForRenderJobs();
}

void ParticleSystem::PostUpdate()
{
    if (s_PostUpdateObserver != nullptr)
        s_PostUpdateObserver(*this);
    // Scripts answering the messages may destroy this system: it is looked up again after.
    const int32_t id = GetInstanceID();
    const ParticleSystemModules& modules = *m_Modules;
    if (modules.collision.enabled && modules.collision.collisionMessages)
    {
        SendCollisionMessages(*this, *m_Particles);
        if (InstanceIDMapFind(id) != this)
            return;
    }
    if (modules.trigger.enabled)
    {
        SendTriggerMessage(*this, *m_Particles);
        if (InstanceIDMapFind(id) != this)
            return;
    }
    ClearTriggerEventLists(*m_Particles);
    // On the main thread: the bounds read the renderer's settings.
    UpdateBounds(*this);
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        if (ParticleSystemRenderer* renderer = gameObject->QueryComponent<ParticleSystemRenderer>())
        {
            // A renderer no camera sees may let the system pause.
            if (!m_State->culled && !renderer->IsVisible())
                OnBecameInvisible(*this);
            // It renders again (it left the scene when the system stopped empty) and takes the
            // new bounds at its next update, before culling.
            renderer->SetVisibleInScene(true);
        }
    }
    if (!IsAlive())
        SetTransformInterest(false);
    const Matrix4x4f& emitter = m_State->emitterMatrix;
    m_State->previousEmitterPosition = Vector3f(emitter.Get(0, 3), emitter.Get(1, 3), emitter.Get(2, 3));
}

void ParticleSystem::NoteSubEmitterCycle()
{
    if (!m_SubEmitterCycleReported)
        ErrorStringObject(kSubEmitterNotChild, GetInstanceID());
    m_SubEmitterCycleReported = true;
    m_SubEmitterCycleSeen = true;
}

void ParticleSystem::SetPostUpdateObserverForTesting(PostUpdateObserver observer)
{
    s_PostUpdateObserver = observer;
}

ParticleSystemParticle ParticleSystem::GetParticle(int32_t index) const
{
    ParticleSystemParticle particle;
    m_Particles->GetParticle(size_t(index), particle);
    return particle;
}

void ParticleSystem::Emit(int32_t count)
{
    EmitCount(*this, count);
}

void ParticleSystem::Emit(const ParticleSystemEmitParams& emitParams, int32_t count)
{
    EmitWithParameters(*this, emitParams, count);
}

void ParticleSystem::EmitOld(const ParticleSystemParticle& particle)
{
    EmitParticleRecord(*this, particle);
}
