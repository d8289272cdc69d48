#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
constexpr int32_t kUpdateBatchSize = 100;
constexpr const char* kUnexpectedStopAction = "Unexpected ParticleSystemStopAction";
ParticleDestroyRequest s_DestroyRequest = nullptr;

// Reload frames and first countdown by collision quality (high, medium, low).
int32_t CollisionReloadFrames(int32_t quality)
{
    return quality == 2 ? 4 : 0;
}

struct UpdateRecord
{
    ParticleSystem* system;
    ParticleSystemUpdateData* data;
    const JobGroupHandle* parentFence;
    int32_t depth;
};

void UpdateJob(void* userData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
    const uint32_t flags = IsWorldPlaying() ? 0u : uint32_t(kParticleUpdateFixedStep);
    UpdateSystem(*data, flags, data->state->raycastBudget);
    DestroyUpdateData(data);
}

bool NeedsPhysicsQueries(const ParticleSystem& system)
{
    const ParticleSystemModules& modules = system.GetModules();
    return modules.trigger.enabled || (modules.collision.enabled && modules.collision.type == 1);
}

float FrameDeltaTime(const ParticleSystem& system)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return 0.0f;
    return system.GetReadOnlyState().useUnscaledTime ? time->GetUnscaledDeltaTime() : time->GetDeltaTime();
}
}

// The scheduling steps, with access to the systems' fields.
struct ParticleSystemPipeline
{
    static float DeltaTimeFor(const ParticleSystem& system)
    {
        return system.GetState().playState == kParticleSystemPlaying ? FrameDeltaTime(system) : 0.0f;
    }

    // Marks the sub-emitters of system, and theirs when they are not listed themselves; chain
    // holds the systems above, so that a cycle ends the walk.
    static void MarkSubEmitters(ParticleSystem& system, dynamic_array<ParticleSystem*>& chain)
    {
        chain.push_back(&system);
        dynamic_array<ParticleSystem*> subEmitters(MemLabelIdentifier::TempAlloc);
        system.AppendSubEmitters(subEmitters);
        for (ParticleSystem* sub : subEmitters)
        {
            if (std::find(chain.begin(), chain.end(), sub) != chain.end())
                continue;
            ParticleSystemState& state = sub->GetState();
            state.stopEmitting = true;
            state.explicitParticles = true;
            state.isSubEmitter = true;
            if (sub->GetPlayingIndex() < 0)
                MarkSubEmitters(*sub, chain);
        }
        chain.pop_back();
    }

    static UpdateRecord* FindRecord(dynamic_array<UpdateRecord>& records, const ParticleSystem* system)
    {
        for (UpdateRecord& record : records)
            if (record.system == system)
                return &record;
        return nullptr;
    }

    // Records for the sub-emitter tree below records[parent], depth first.
    static void ExtendTree(dynamic_array<UpdateRecord>& records, size_t parent, int32_t depth, dynamic_array<ParticleSystem*>& chain)
    {
        ParticleSystemUpdateData* data = records[parent].data;
        if (data == nullptr)
            return;
        chain.push_back(records[parent].system);
        for (uint64_t i = 0; i < data->subEmitterCount; ++i)
        {
            ParticleSystem* sub = data->subEmitters[i].system;
            if (sub == nullptr)
                continue;
            // A cycle of sub-emitters (or a system naming itself) would recurse for ever.
            if (std::find(chain.begin(), chain.end(), sub) != chain.end())
            {
                data->system->NoteSubEmitterCycle();
                data->subEmitters[i].system = nullptr;
                continue;
            }
            // Scheduled by another parent this frame: reported and waited for below, not run twice.
            if (sub->m_UpdatePending)
                continue;
            if (UpdateRecord* existing = FindRecord(records, sub))
            {
                if (existing->depth >= depth)
                    continue;
                DestroyUpdateData(existing->data);
                existing->data = nullptr;
            }
            ParticleSystemUpdateData* subData = CreateUpdateData(*sub, DeltaTimeFor(*sub), chain.data(), chain.size());
            // The fence lives in the parent system, which outlives the record list.
            records.push_back(UpdateRecord{sub, subData, &records[parent].system->m_UpdateFence, depth});
            const size_t added = records.size() - 1;
            ExtendTree(records, added, depth + 1, chain);
        }
        chain.pop_back();
    }

    static void ScheduleTree(dynamic_array<UpdateRecord>& records, dynamic_array<JobGroupHandle>& physicsFences, JobBatchScheduler& scheduler, double clockTime)
    {
        dynamic_array<ParticleSystem*> chain(MemLabelIdentifier::TempAlloc);
        ExtendTree(records, 0, 1, chain);
        for (size_t r = 0; r < records.size(); ++r)
        {
            UpdateRecord& record = records[r];
            if (record.data == nullptr)
                continue;
            ParticleSystem& system = *record.system;
            if (r > 0)
            {
                // A sub-emitter only emits what its parent triggers.
                system.EnsurePlaying();
                system.GetState().stopEmitting = true;
                system.GetState().stoppedAt = clockTime;
            }
            ParticleSystemUpdateData& data = *record.data;
            for (uint64_t i = 0; i < data.subEmitterCount; ++i)
            {
                ParticleSystem* sub = data.subEmitters[i].system;
                if (sub == nullptr || !sub->m_UpdatePending)
                    continue;
                ErrorStringObject(kSubEmitterNotChild, system.GetInstanceID());
                sub->m_UpdatePending = false;
                SyncJobGroupHandle(sub->m_UpdateFence);
            }
            const JobGroupHandle dependency = record.parentFence != nullptr ? *record.parentFence : JobGroupHandle();
            system.m_UpdatePending = true;
            scheduler.ScheduleJob(system.m_UpdateFence, &UpdateJob, record.data, dependency);
            // Jobs that query physics are completed before the begin-update returns; the first of
            // the frame has the 2D world take its moved transforms first.
            if (NeedsPhysicsQueries(system))
            {
                if (physicsFences.empty())
                    if (IPhysics2D* physics = GetModuleInterface<IPhysics2D>())
                        physics->AutoSyncTransforms();
                physicsFences.push_back(system.m_UpdateFence);
            }
        }
    }

    static void DistributeRaycastBudget()
    {
        dynamic_array<ParticleSystem*>& playing = GetParticleSystemManager().GetPlayingList();
        dynamic_array<ParticleSystem*> sharing(MemLabelIdentifier::TempAlloc);
        for (ParticleSystem* system : playing)
        {
            const CollisionModule& collision = system->GetModules().collision;
            if (collision.quality != system->m_CollisionQualitySeen)
            {
                system->m_CollisionQualitySeen = collision.quality;
                system->m_CollisionReload = CollisionReloadFrames(collision.quality);
                system->m_CollisionCountdown = CollisionReloadFrames(collision.quality);
            }
            system->m_RaycastBudget = 0;
            const GameObject* gameObject = system->GetGameObjectPtr();
            if (collision.enabled && collision.type == 1 && system->m_CollisionCountdown == 0 && gameObject != nullptr && gameObject->IsActive())
            {
                if (collision.quality == 0)
                    system->m_RaycastBudget = system->GetParticleCount();
                else
                    sharing.push_back(system);
            }
            if (system->m_CollisionCountdown > 0)
                --system->m_CollisionCountdown;
            else
                system->m_CollisionCountdown = system->m_CollisionReload;
        }
        if (sharing.empty())
            return;
        const QualitySettings* quality = GetQualitySettingsPtr();
        dynamic_array<int32_t> counts(sharing.size(), MemLabelIdentifier::TempAlloc);
        dynamic_array<int32_t> budgets(sharing.size(), MemLabelIdentifier::TempAlloc);
        for (size_t i = 0; i < sharing.size(); ++i)
            counts[i] = sharing[i]->GetParticleCount();
        // Without the settings manager, a quality level's default budget.
        ShareRaycastBudget(quality != nullptr ? quality->GetCurrent().particleRaycastBudget : QualitySetting().particleRaycastBudget, counts.data(), budgets.data(), sharing.size());
        for (size_t i = 0; i < sharing.size(); ++i)
            sharing[i]->m_RaycastBudget = budgets[i];
    }

    static void BeginUpdateAll()
    {
        ParticleSystemManager* manager = GetParticleSystemManagerPtr();
        if (manager == nullptr)
            return;
        dynamic_array<ParticleSystem*>& playing = manager->GetPlayingList();
        SyncTransforms(true);
        for (ParticleSystem* system : playing)
        {
            system->CompletePendingUpdate(false);
            system->GetState().isSubEmitter = false;
            if (system->GetGameObjectPtr() == nullptr)
                continue;
            if (ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>())
            {
                const bool trails = system->GetModules().trail.enabled;
                const int32_t materials = renderer->GetMaterialCount();
                if (trails && materials <= 1)
                    renderer->SetMaterialCount(2);
                else if (!trails && materials == 2)
                    renderer->SetMaterialCount(1);
            }
        }
        dynamic_array<ParticleSystem*> chain(MemLabelIdentifier::TempAlloc);
        for (ParticleSystem* system : playing)
            MarkSubEmitters(*system, chain);
        dynamic_array<ParticleSystem*> roots(MemLabelIdentifier::TempAlloc);
        for (ParticleSystem* system : playing)
            if (!system->GetState().isSubEmitter)
                roots.push_back(system);
        DistributeRaycastBudget();
        WaitForRenderJobs();

        for (ParticleSystem* system : playing)
        {
            system->GetState().raycastBudget = system->m_RaycastBudget;
            system->m_SubEmitterCycleSeen = false;
        }
        const TimeManager* time = GetTimeManagerPtr();
        const double clockTime = time != nullptr ? time->GetCurTime() : 0.0;
        JobBatchScheduler scheduler(0, kUpdateBatchSize);
        dynamic_array<JobGroupHandle> physicsFences(MemLabelIdentifier::TempAlloc);
        dynamic_array<UpdateRecord> records(MemLabelIdentifier::TempAlloc);
        for (ParticleSystem* root : roots)
        {
            records.clear();
            records.push_back(UpdateRecord{root, CreateUpdateData(*root, DeltaTimeFor(*root)), nullptr, 0});
            ScheduleTree(records, physicsFences, scheduler, clockTime);
        }
        scheduler.KickJobs();
        // A cycle gone from a system's sub-emitters is reported again should it come back.
        for (ParticleSystem* system : playing)
            system->m_SubEmitterCycleReported = system->m_SubEmitterCycleSeen;
        for (size_t i = physicsFences.size(); i-- > 0;)
            SyncJobGroupHandle(physicsFences[i]);
        FinishPhysicsQueries();
    }

    // The forces the finished jobs' particles put on 2D bodies, handed to the 2D world for its
    // next step.
    static void FinishPhysicsQueries()
    {
        for (ParticleSystem* system : GetParticleSystemManager().GetPlayingList())
        {
            if (system->m_UpdatePending || system->GetState().colliderForces.empty())
                continue;
            if (system->GetModules().collision.collisionMode == kCollisionMode2D)
                CollisionModule::ApplyColliderForces(system->GetState());
            else
                system->GetState().colliderForces.clear();
        }
    }

    static void EndUpdateAll()
    {
        ParticleSystemManager* manager = GetParticleSystemManagerPtr();
        if (manager == nullptr)
            return;
        dynamic_array<ParticleSystem*>& playing = manager->GetPlayingList();
        for (size_t i = 0; i < playing.size();)
        {
            ParticleSystem* system = playing[i];
            system->CompletePendingUpdate(false);
            // Culled by its post-update: another system moved into slot i.
            if (i >= playing.size() || playing[i] != system)
                continue;
            ParticleSystemState& state = system->GetState();
            if (system->GetParticleCount() > 0 || !state.stopEmitting)
            {
                ++i;
                continue;
            }
            state.playState = kParticleSystemStopped;
            // The last system moves into slot i, which is looked at again.
            system->RemoveFromPlayingList();
            // Nothing left to draw: the renderer leaves the scene until the system updates again.
            if (GameObject* gameObject = system->GetGameObjectPtr())
                if (ParticleSystemRenderer* renderer = gameObject->QueryComponent<ParticleSystemRenderer>())
                    renderer->SetVisibleInScene(false);
            const int32_t action = system->GetReadOnlyState().stopAction;
            if (action == kStopActionNone || state.isSubEmitter || !IsWorldPlaying())
                continue;
            GameObject* gameObject = system->GetGameObjectPtr();
            if (gameObject == nullptr)
                continue;
            switch (action)
            {
                case kStopActionDisable:
                    gameObject->Deactivate(kNormalDeactivate);
                    break;
                case kStopActionDestroy:
                    if (s_DestroyRequest != nullptr)
                        s_DestroyRequest(gameObject, -100.0f);
                    break;
                case kStopActionCallback:
                    gameObject->SendMessageAny(kOnParticleSystemStopped, nullptr);
                    break;
                default:
                    ErrorStringObject(kUnexpectedStopAction, system->GetInstanceID());
                    break;
            }
        }
    }

    static bool ReportsMovesToRenderer(const ParticleSystem& system)
    {
        const GameObject* gameObject = system.GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (transform == nullptr || dispatch == nullptr || gameObject->QueryComponent<ParticleSystemRenderer>() == nullptr)
            return false;
        const TransformAccess access = transform->GetTransformAccess();
        return access.hierarchy != nullptr && dispatch->GetSystemInterested(*access.hierarchy, access.index, ParticleSystem::GetTransformInterestSystem());
    }

    // Systems that follow another transform, or whose transform settings or emitter position
    // changed, get their transform state anew. Without the particle renderer's transform-change
    // update every playing system does.
    static void SyncTransforms(bool refresh)
    {
        RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
        const uint64_t systemBit = GetTRSInterestMask();
        const bool rendererTracksTransforms =
            updates != nullptr && systemBit != 0 && (updates->GetEntry(kRendererParticleSystem).systemMask & systemBit) != 0;
        if (rendererTracksTransforms)
            updates->UpdateRendererType(GetRendererScene(), kRendererParticleSystem);
        for (ParticleSystem* system : GetParticleSystemManager().GetPlayingList())
        {
            ParticleSystemState& state = system->GetState();
            // The renderer's update hands a moved transform to a system with a renderer whose
            // transform reports its moves.
            const bool tracked = rendererTracksTransforms && ReportsMovesToRenderer(*system);
            if (tracked && !FollowsAnotherTransform(*system) && !state.resetEmitterPosition && !state.transformSettingsChanged)
                continue;
            UpdateTransformState(*system);
            if (refresh)
                state.transformSettingsChanged = false;
        }
    }
};

void ParticleSystemBeginUpdateAll()
{
    ParticleSystemPipeline::BeginUpdateAll();
}

void ParticleSystemEndUpdateAll()
{
    ParticleSystemPipeline::EndUpdateAll();
}

void ParticleSystemUpdateAllNow()
{
    ParticleSystemPipeline::BeginUpdateAll();
    ParticleSystemPipeline::EndUpdateAll();
}

void DistributeRaycastBudget()
{
    if (GetParticleSystemManagerPtr() != nullptr)
        ParticleSystemPipeline::DistributeRaycastBudget();
}

void ShareRaycastBudget(int64_t budget, const int32_t* particleCounts, int32_t* budgets, size_t count)
{
    if (count == 0)
        return;
    const int64_t share = std::max<int64_t>(budget / int64_t(count), 0);
    for (size_t i = 0; i < count; ++i)
    {
        budgets[i] = int32_t(std::clamp<int64_t>(std::min<int64_t>(share, particleCounts[i]), 0, INT32_MAX));
        budget = std::max<int64_t>(budget - budgets[i], 0);
    }
    for (size_t i = 0; i < count; ++i)
    {
        const int64_t extra = std::max<int64_t>(std::min<int64_t>(int64_t(particleCounts[i]) - budgets[i], budget), 0);
        budgets[i] += int32_t(extra);
        budget -= extra;
    }
}

void ReleaseRenderJobNodes(bool wait)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    AtomicNode* node = manager->GetRenderJobHandles().PopAll();
    while (node != nullptr)
    {
        ParticleJobHandleNode* entry = static_cast<ParticleJobHandleNode*>(node);
        node = node->Next();
        if (wait)
            SyncJobGroupHandle(entry->handle);
        entry->handle.Clear();
        FreeMemoryNoThrow(entry, MemLabelIdentifier::TempJobAlloc);
    }
}

void WaitForRenderJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    if (const uint32_t fence = manager->GetRenderFence(); fence != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnCPUFence(fence);
        manager->SetRenderFence(0);
    }
    ReleaseRenderJobNodes(true);
}

void PushRenderJob(JobGroupHandle handle)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleJobHandleNode* node = KESTU_NEW(ParticleJobHandleNode, MemLabelIdentifier::TempJobAlloc);
    node->handle = handle;
    manager->GetRenderJobHandles().Push(node);
}

void SetRenderFence(uint32_t fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetRenderFence(fence);
}

ParticleDestroyRequest SetParticleDestroyRequest(ParticleDestroyRequest request)
{
    const ParticleDestroyRequest previous = s_DestroyRequest;
    s_DestroyRequest = request;
    return previous;
}
