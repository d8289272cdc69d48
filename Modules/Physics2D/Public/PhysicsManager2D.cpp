#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Box2D/b2ContactManager.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

using physics2d::TurnAboutZ;
using physics2d::ZAngle;

namespace
{
// Steps shorter than this leave nothing to interpolate (2^-23).
constexpr float kMinimumInterpolationStep = 1.1920929e-7f;
// Job schedule flag 1: high priority.
constexpr uint32_t kPoseJobFlags = 1;

uint64_t Bit(int32_t system)
{
    return system >= 0 ? uint64_t(1) << system : 0;
}

bool IsFinitePose(const kb2::b2Body& body)
{
    return std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y) && std::isfinite(body.GetAngle());
}

// Previous-pose job: the current pose becomes the previous one before the world moves.
void CopyPreviousPoses(void* userData, uint32_t job)
{
    const PoseJobs& jobs = *static_cast<const PoseJobs*>(userData);
    const JobRange& range = jobs.ranges[job];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        BodyPoseRecord* record = jobs.records[i];
        if (record == nullptr || !record->owner->m_Simulated)
            continue;
        record->hasPreviousPose = record->owner->m_Interpolate != Rigidbody2D::kInterpolateNone;
        if (record->hasPreviousPose)
            record->previous = record->current;
    }
}

bool Presents(const BodyPoseRecord& record)
{
    const Rigidbody2D& owner = *record.owner;
    return owner.m_Simulated && owner.m_Interpolate != Rigidbody2D::kInterpolateNone && record.hasPreviousPose && owner.GetBody() != nullptr &&
           owner.GetBody()->IsAwake();
}

// Interpolation job: the presented pose between (or beyond) the previous and current poses.
void InterpolatePoses(void* userData, uint32_t job)
{
    const PoseJobs& jobs = *static_cast<const PoseJobs*>(userData);
    const JobRange& range = jobs.ranges[job];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        BodyPoseRecord* record = jobs.records[i];
        if (record == nullptr || !Presents(*record))
            continue;
        const BodyPose& previous = record->previous;
        const BodyPose& current = record->current;
        if (record->owner->m_Interpolate == Rigidbody2D::kInterpolate)
        {
            record->presented.position = Vector3f(jobs.t * current.position.x + (1.0f - jobs.t) * previous.position.x,
                jobs.t * current.position.y + (1.0f - jobs.t) * previous.position.y, previous.position.z);
            record->presented.rotation = SlerpQuaternion(previous.rotation, current.rotation, jobs.t);
        }
        else
        {
            // Extrapolated bodies keep the last simulated rotation.
            const Vector2f velocity = record->owner->ReadVelocity();
            record->presented.position = Vector3f(current.position.x + jobs.elapsed * velocity.x, current.position.y + jobs.elapsed * velocity.y,
                previous.position.z);
            record->presented.rotation = current.rotation;
        }
    }
}
} // namespace

double physics2d::FixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedTime() : 0.0;
}

float physics2d::FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

// --- PhysicsScene2D

PhysicsScene2D::PhysicsScene2D(PhysicsSceneHandle2D handle, MemLabelId label)
    : m_InterpolationList(label), m_Handle(handle), m_Label(label)
{
}

PhysicsScene2D::~PhysicsScene2D()
{
    DestroyWorld();
}

void PhysicsScene2D::CreateWorld(const Vector2f& gravity)
{
    m_World = KESTU_NEW(kb2::b2World, m_Label, b2Vec2(gravity.x, gravity.y));
    m_Contacts = KESTU_NEW(PhysicsContacts2D, m_Label);
    m_ContactListener = KESTU_NEW(WorldContactListener2D, m_Label, *m_Contacts);
    m_ContactFilter = KESTU_NEW(WorldContactFilter2D, m_Label, *this);
    m_World->SetContactListener(m_ContactListener);
    m_World->SetContactFilter(m_ContactFilter);
    kb2::b2BodyDef ground;
    ground.type = kb2::b2_staticBody;
    ground.awake = false;
    m_GroundBody = m_World->CreateBody(ground);
}

void PhysicsScene2D::DestroyWorld()
{
    SyncJobGroupHandle(m_PoseJobs.handle);
    if (m_World == nullptr)
        return;
    for (kb2::b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (kb2::b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
                collider->ForgetFixtures();
        }
        if (Rigidbody2D* owner = static_cast<Rigidbody2D*>(body->GetUserData()))
            owner->ForgetBody();
    }
    for (List<Rigidbody2D>& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.clear();
    m_World->SetContactListener(nullptr);
    m_World->SetContactFilter(nullptr);
    KESTU_DELETE(m_ContactListener, m_Label);
    KESTU_DELETE(m_ContactFilter, m_Label);
    KESTU_DELETE(m_Contacts, m_Label);
    m_ContactListener = nullptr;
    m_ContactFilter = nullptr;
    m_Contacts = nullptr;
    KESTU_DELETE(m_World, m_Label);
    m_World = nullptr;
    m_GroundBody = nullptr;
}

bool PhysicsScene2D::IsWorldEmpty() const
{
    if (m_World == nullptr)
        return true;
    return m_World->GetBodyCount() == 1 && m_GroundBody != nullptr && m_GroundBody->GetFixtureCount() == 0 && m_GroundBody->GetJointList() == nullptr;
}

// --- PhysicsManager2D

namespace
{
LazyStaticObject s_Manager(MemLabelIdentifier::Physics2D);

// Made by the engine's initialisation, so that the interface is there once the runtime runs.
void CreatePhysicsManager2D(void*)
{
    SetModuleInterface<IPhysics2D>(s_Manager.Create<PhysicsManager2D>());
}

void DestroyPhysicsManager2D(void*)
{
    SetModuleInterface<IPhysics2D>(nullptr);
    s_Manager.Destroy<PhysicsManager2D>();
}

InitCleanupCallback s_ManagerCallbacks(&CreatePhysicsManager2D, &DestroyPhysicsManager2D, 0);
} // namespace

PhysicsManager2D* GetPhysicsManager2D()
{
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    return physics != nullptr ? physics->GetPhysicsManager2D() : nullptr;
}

void Physics2DFixedUpdate()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    if (WasWorldPlayingAtPlayerLoopStart())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void Physics2DUpdate()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr && WasWorldPlayingAtPlayerLoopStart())
        manager->DynamicUpdate();
}

PhysicsManager2D::PhysicsManager2D()
    : m_ColliderInterestCounts(MemLabelIdentifier::Physics2D), m_Scenes(MemLabelIdentifier::Physics2D),
      m_ChangedTransforms(MemLabelIdentifier::Physics2D), m_ChangedMasks(MemLabelIdentifier::Physics2D)
{
}

PhysicsManager2D::~PhysicsManager2D()
{
    UnregisterCallbacks();
    for (auto& entry : m_Scenes)
        KESTU_DELETE(entry.value, MemLabelIdentifier::Physics2D);
    m_Scenes.Clear();
}

void PhysicsManager2D::RegisterCallbacks()
{
    if (m_DefaultPhysicsSceneHandle != kInvalidPhysicsSceneHandle2D)
        return;
    GlobalCallbacks::Get().afterSceneObjectsDestroyed.Register(&OnAllScenesUnloaded);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&ReleaseCollision2DCache);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        typedef TransformChangeDispatch D;
        m_RigidbodyTransformChangeSystemHandle_T =
            dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_T", 1u << D::kInterestedInGlobalTranslation);
        m_RigidbodyTransformChangeSystemHandle_R =
            dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_R", 1u << D::kInterestedInGlobalRotation);
        m_RigidbodyTransformChangeSystemHandle_S = dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_S", 1u << D::kInterestedInGlobalScale);
        m_RigidbodyTransformChangeSystemHandle_Anim =
            dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_Anim", 1u << D::kInterestedInAnimation);
        m_ColliderTransformChangeSystemHandle_TRS = dispatch->RegisterSystem("m_ColliderTransformChangeSystemHandle_TRS",
            (1u << D::kInterestedInGlobalTranslation) | (1u << D::kInterestedInGlobalRotation) | (1u << D::kInterestedInGlobalScale));
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
    {
        m_RigidbodyTransformChangeParentHierarchy = hierarchy->RegisterSystem("m_RigidbodyTransformChangeParentHierarchy",
            TransformHierarchyChangeDispatch::kInterestedInParent, &OnRigidbodyParentChanged);
        m_ColliderTransformChangeParentHierarchy = hierarchy->RegisterSystem("m_ColliderTransformChangeParentHierarchy",
            TransformHierarchyChangeDispatch::kInterestedInParent, &OnColliderParentChanged);
    }
    m_DefaultPhysicsSceneHandle = CreatePhysicsScene();
}

void PhysicsManager2D::UnregisterCallbacks()
{
    GlobalCallbacks::Get().afterSceneObjectsDestroyed.Unregister(&OnAllScenesUnloaded);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseCollision2DCache);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        for (int32_t* handle : {&m_RigidbodyTransformChangeSystemHandle_T, &m_RigidbodyTransformChangeSystemHandle_R,
                 &m_RigidbodyTransformChangeSystemHandle_S, &m_RigidbodyTransformChangeSystemHandle_Anim, &m_ColliderTransformChangeSystemHandle_TRS})
            dispatch->UnregisterSystem(*handle);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
    {
        hierarchy->UnregisterSystem(m_RigidbodyTransformChangeParentHierarchy);
        hierarchy->UnregisterSystem(m_ColliderTransformChangeParentHierarchy);
    }
    if (m_DefaultPhysicsSceneHandle != kInvalidPhysicsSceneHandle2D)
        DestroyPhysicsScene(m_DefaultPhysicsSceneHandle);
    m_DefaultPhysicsSceneHandle = kInvalidPhysicsSceneHandle2D;
}

uint64_t PhysicsManager2D::GetChangeSystemsMask() const
{
    return Bit(m_RigidbodyTransformChangeSystemHandle_T) | Bit(m_RigidbodyTransformChangeSystemHandle_R) |
           Bit(m_RigidbodyTransformChangeSystemHandle_S) | Bit(m_RigidbodyTransformChangeSystemHandle_Anim) |
           Bit(m_ColliderTransformChangeSystemHandle_TRS);
}

// --- Scenes

PhysicsSceneHandle2D PhysicsManager2D::CreatePhysicsScene()
{
    const PhysicsSceneHandle2D handle = m_NextSceneHandle++;
    PhysicsScene2D* scene = KESTU_NEW(PhysicsScene2D, MemLabelIdentifier::Physics2D, handle, MemLabelIdentifier::Physics2D);
    // Before the settings are loaded a world has no gravity; their load gives it.
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    scene->CreateWorld(settings != nullptr ? settings->m_Gravity : Vector2f());
    m_Scenes.Insert(handle, scene);
    return handle;
}

void PhysicsManager2D::DestroyPhysicsScene(PhysicsSceneHandle2D handle)
{
    auto it = m_Scenes.Find(handle);
    if (it == m_Scenes.end())
        return;
    PhysicsScene2D* scene = it->value;
    m_Scenes.Erase(it);
    KESTU_DELETE(scene, MemLabelIdentifier::Physics2D);
}

PhysicsScene2D* PhysicsManager2D::GetPhysicsScene(PhysicsSceneHandle2D handle) const
{
    auto it = m_Scenes.Find(handle);
    return it != m_Scenes.end() ? it->value : nullptr;
}

PhysicsSceneHandle2D PhysicsManager2D::GetPhysicsSceneHandle(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    return scene != nullptr ? scene->GetPhysicsScene2D() : 0;
}

PhysicsScene2D* PhysicsManager2D::GetPhysicsScene(const GameObject& gameObject) const
{
    return GetPhysicsScene(const_cast<PhysicsManager2D*>(this)->GetPhysicsSceneHandle(gameObject));
}

void PhysicsManager2D::RecreateEmptyWorlds()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->m_Gravity : Vector2f();
    for (auto& entry : m_Scenes)
    {
        PhysicsScene2D& scene = *entry.value;
        if (!scene.IsWorldEmpty())
            continue;
        scene.DestroyWorld();
        scene.CreateWorld(gravity);
    }
}

void PhysicsManager2D::OnAllScenesUnloaded()
{
    if (PhysicsManager2D* manager = ::GetPhysicsManager2D())
        manager->RecreateEmptyWorlds();
}

// --- Updates and steps

void PhysicsManager2D::FixedUpdate()
{
    if (!GetPhysics2DSettings().m_AutoSimulation)
        return;
    if (PhysicsScene2D* scene = GetDefaultPhysicsScene())
        Simulate(*scene, physics2d::FixedDeltaTime());
}

bool PhysicsManager2D::SimulateFromScript(PhysicsSceneHandle2D handle, float step)
{
    if (handle == m_DefaultPhysicsSceneHandle && GetPhysics2DSettings().m_AutoSimulation)
    {
        WarningString("Physics2D.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling this function therefore the simulation was not run.");
        return false;
    }
    PhysicsScene2D* scene = GetPhysicsScene(handle);
    if (scene == nullptr)
    {
        WarningString("Physics2D.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.");
        return false;
    }
    return Simulate(*scene, step);
}

bool PhysicsManager2D::Simulate(PhysicsScene2D& scene, float step)
{
    if (scene.IsWorldEmpty())
        return true;
    if (step < 0.0f)
    {
        WarningString("2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (scene.m_InStep)
    {
        WarningString("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    scene.m_InStep = true;
    ++scene.m_StepCount;
    SyncTransforms();
    scene.m_LastSimulationTime = physics2d::FixedTime();
    scene.m_LastStep = step;

    const Physics2DSettings& settings = GetPhysics2DSettings();
    RunPoseJobs(scene, &CopyPreviousPoses);
    scene.GetContacts()->NextStep();
    scene.GetWorld()->Step(step, settings.m_VelocityIterations, settings.m_PositionIterations);
    SyncJobGroupHandle(scene.m_PoseJobs.handle);

    if (scene.m_DepthOrderChanged)
    {
        scene.m_InterpolationList.clear();
        scene.m_InterpolationList.reserve_exact(size_t(std::max(scene.GetWorld()->GetBodyCount() - 1, 0)));
    }
    WriteBack(scene);
    scene.m_DepthOrderChanged = false;
    // The write-back's own Transform writes must not come back at the next sync.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->HasChanges(GetChangeSystemsMask());
    // Scripts hear of contacts only while the world plays; the in-step flag covers their calls.
    scene.GetContacts()->ReportContacts(nullptr, IsWorldPlaying());
    scene.m_InStep = false;
    return true;
}

void PhysicsManager2D::RunPoseJobs(PhysicsScene2D& scene, void (*job)(void*, uint32_t))
{
    PoseJobs& jobs = scene.m_PoseJobs;
    SyncJobGroupHandle(jobs.handle);
    const int32_t length = int32_t(scene.m_InterpolationList.size());
    jobs.records = scene.m_InterpolationList.data();
    jobs.rangeCount = 0;
    if (length == 0)
        return;
    const int32_t perJob = GetPhysics2DSettings().m_JobOptions.m_InterpolationPosesPerJob;
    if (!IsJobQueueCreated())
    {
        jobs.ranges[0] = JobRange{0, length, 1};
        jobs.rangeCount = 1;
        job(&jobs, 0);
        return;
    }
    const int32_t jobCount = std::min(CalculateJobCountForRangeCapped(length, std::max(perJob, 1)), PoseJobs::kMaxRanges);
    jobs.rangeCount = BuildJobRanges(jobs.ranges, length, jobCount);
    ScheduleJobForEach(jobs.handle, job, &jobs, uint32_t(jobs.rangeCount), nullptr, kPoseJobFlags);
}

void PhysicsManager2D::WriteBack(PhysicsScene2D& scene)
{
    for (int32_t depth = 0; depth < PhysicsScene2D::kDepthListCount; ++depth)
    {
        List<Rigidbody2D>& list = scene.m_DepthLists[depth];
        for (ListNode<Rigidbody2D>* node = list.First(); node != list.End(); node = node->GetNext())
        {
            Rigidbody2D& body = *node->GetData();
            WriteBackBody(body, depth);
            body.EndMovePosition();
            body.EndMoveRotation();
            BodyPoseRecord& record = body.GetPoseRecord();
            if (scene.m_DepthOrderChanged && body.m_Interpolate != Rigidbody2D::kInterpolateNone)
            {
                record.listIndex = int32_t(scene.m_InterpolationList.size());
                scene.m_InterpolationList.push_back(&record);
            }
        }
    }
}

void PhysicsManager2D::WriteBackBody(Rigidbody2D& body, int32_t depth)
{
    kb2::b2Body* b2 = body.GetBody();
    Transform* transform = GetTransformOfObject(&body);
    if (!body.m_Simulated || b2 == nullptr || transform == nullptr)
        return;
    Rigidbody2D* parent = body.GetParentBody();
    const bool qualifies = parent != nullptr || (body.IsStaticType() && depth > 0) || b2->IsAwake();
    if (!qualifies)
        return;
    BodyPoseRecord& record = body.GetPoseRecord();
    const bool parentAwake = parent != nullptr && parent->GetBody() != nullptr && parent->GetBody()->IsAwake();
    if (body.m_BodyType == Rigidbody2D::kKinematic && parentAwake)
    {
        // Follows its Transform, which the parent's write-back has just moved.
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        b2->SetTransform(b2Vec2(position.x, position.y), ZAngle(rotation));
        b2->SetAwake(true);
        record.current = BodyPose{position, rotation};
        record.presented = record.current;
        return;
    }
    if (!IsFinitePose(*b2))
        body.ResetBodyPose();
    const Vector3f position(b2->GetPosition().x, b2->GetPosition().y, transform->GetPosition().z);
    const Quaternionf held = transform->GetRotation();
    const Quaternionf rotation = TurnAboutZ(held, b2->GetAngle() - ZAngle(held));
    transform->SetPositionAndRotation(position, rotation);
    record.current = BodyPose{position, rotation};
    record.presented = record.current;
}

void PhysicsManager2D::DynamicUpdate()
{
    PhysicsScene2D* scene = GetDefaultPhysicsScene();
    if (scene == nullptr || scene->IsWorldEmpty() || !(scene->m_LastStep >= kMinimumInterpolationStep) || scene->m_InterpolationList.empty())
        return;
    SyncTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const float elapsed = float((time != nullptr ? time->GetCurTime() : 0.0) - scene->m_LastSimulationTime);
    PoseJobs& jobs = scene->m_PoseJobs;
    jobs.elapsed = elapsed;
    jobs.t = elapsed < 0.0f ? 0.0f : std::min(elapsed / scene->m_LastStep, 1.0f);
    RunPoseJobs(*scene, &InterpolatePoses);
    SyncJobGroupHandle(jobs.handle);

    for (BodyPoseRecord* record : scene->m_InterpolationList)
    {
        if (record == nullptr || !Presents(*record))
            continue;
        if (Transform* transform = GetTransformOfObject(record->owner))
            transform->SetPositionAndRotation(record->presented.position, record->presented.rotation);
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->HasChanges(GetChangeSystemsMask());
}

// --- Transform changes

void PhysicsManager2D::AutoSyncTransforms()
{
    // Without settings yet, their default: no automatic sync (nothing is made for the question).
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings != nullptr && settings->m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager2D::SetAutoSyncTransforms(bool on)
{
    GetPhysics2DSettings().m_AutoSyncTransforms = on;
}

bool PhysicsManager2D::GetAutoSyncTransforms()
{
    return GetPhysics2DSettings().m_AutoSyncTransforms;
}

void PhysicsManager2D::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    const uint64_t rigidbodySystems = Bit(m_RigidbodyTransformChangeSystemHandle_T) | Bit(m_RigidbodyTransformChangeSystemHandle_R) |
                                      Bit(m_RigidbodyTransformChangeSystemHandle_S) | Bit(m_RigidbodyTransformChangeSystemHandle_Anim);
    m_ChangedTransforms.clear();
    m_ChangedMasks.clear();
    dispatch->GetAndClearChangedTransformsWithMasks(rigidbodySystems, m_ChangedTransforms, m_ChangedMasks);
    for (size_t i = 0; i < m_ChangedTransforms.size(); ++i)
    {
        const TransformAccess& access = m_ChangedTransforms[i];
        if (Transform* transform = access.hierarchy->transforms[access.index])
            SyncRigidbody(*transform, m_ChangedMasks[i]);
    }
    // Colliders rebuild when their pose relative to their body changed.
    m_ChangedTransforms.clear();
    m_ChangedMasks.clear();
    dispatch->GetAndClearChangedTransformsWithMasks(Bit(m_ColliderTransformChangeSystemHandle_TRS), m_ChangedTransforms, m_ChangedMasks);
    for (const TransformAccess& access : m_ChangedTransforms)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(i);
            if (component.Is<Collider2D>())
                static_cast<Collider2D&>(component).SyncTransform();
        }
    }
}

void PhysicsManager2D::SyncRigidbody(Transform& transform, uint64_t mask)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    Rigidbody2D* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
    kb2::b2Body* b2 = body != nullptr ? body->GetBody() : nullptr;
    if (b2 == nullptr)
        return;
    BodyPoseRecord& record = body->GetPoseRecord();
    const bool animated = (mask & Bit(m_RigidbodyTransformChangeSystemHandle_Anim)) != 0 && b2->GetType() != kb2::b2_staticBody;
    const bool translated = (mask & Bit(m_RigidbodyTransformChangeSystemHandle_T)) != 0;
    const bool rotated = (mask & Bit(m_RigidbodyTransformChangeSystemHandle_R)) != 0;
    if (!translated && !rotated)
        return;
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    // A Transform still showing the pose the interpolation wrote was not moved.
    bool moved = translated;
    if (moved && body->m_Interpolate == Rigidbody2D::kInterpolate && record.hasPreviousPose)
        moved = std::fabs(position.x - record.presented.position.x) > kMoveTolerance || std::fabs(position.y - record.presented.position.y) > kMoveTolerance;
    record.presented = BodyPose{position, rotation};
    if (!moved && !rotated)
        return;
    const b2Vec2 target = moved ? b2Vec2(position.x, position.y) : b2->GetPosition();
    const float angle = rotated ? ZAngle(rotation) : b2->GetAngle();
    b2->SetTransform(target, angle);
    body->ResyncColliders();
    body->UpdateConstraints(false);
    if (animated)
        return;
    record.hasPreviousPose = false;
    record.current = record.presented;
    record.previous = record.presented;
    // A translation inside the tolerance still ends the pending move, as any translation does.
    if (translated)
        body->EndMovePosition();
    if (rotated)
        body->EndMoveRotation();
}

void PhysicsManager2D::AddRigidbodyInterest(Rigidbody2D& body)
{
    SetRigidbodyInterest(body, true);
}

void PhysicsManager2D::RemoveRigidbodyInterest(Rigidbody2D& body)
{
    SetRigidbodyInterest(body, false);
}

void PhysicsManager2D::SetRigidbodyInterest(Rigidbody2D& body, bool interested)
{
    Transform* transform = GetTransformOfObject(&body);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (transform == nullptr || dispatch == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    for (int32_t system : {m_RigidbodyTransformChangeSystemHandle_T, m_RigidbodyTransformChangeSystemHandle_R, m_RigidbodyTransformChangeSystemHandle_S,
             m_RigidbodyTransformChangeSystemHandle_Anim})
    {
        if (system >= 0)
            dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr(); hierarchy != nullptr && m_RigidbodyTransformChangeParentHierarchy >= 0)
        hierarchy->SetSystemInterested(*access.hierarchy, access.index, m_RigidbodyTransformChangeParentHierarchy, interested);
}

void PhysicsManager2D::AddColliderInterest(GameObject& gameObject)
{
    int32_t& count = m_ColliderInterestCounts.FindOrInsert(gameObject.GetInstanceID());
    Transform* transform = gameObject.QueryTransform();
    if (++count != 1 || transform == nullptr)
        return;
    SetColliderInterest(*transform, true);
}

void PhysicsManager2D::SetColliderInterest(Transform& transform, bool interested)
{
    const TransformAccess access = transform.GetTransformAccess();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && m_ColliderTransformChangeSystemHandle_TRS >= 0)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, m_ColliderTransformChangeSystemHandle_TRS, interested);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr(); hierarchy != nullptr && m_ColliderTransformChangeParentHierarchy >= 0)
        hierarchy->SetSystemInterested(*access.hierarchy, access.index, m_ColliderTransformChangeParentHierarchy, interested);
}

void PhysicsManager2D::RemoveColliderInterest(GameObject& gameObject)
{
    auto it = m_ColliderInterestCounts.Find(gameObject.GetInstanceID());
    if (it == m_ColliderInterestCounts.end())
        return;
    if (--it->value > 0)
        return;
    m_ColliderInterestCounts.Erase(it);
    if (Transform* transform = gameObject.QueryTransform())
        SetColliderInterest(*transform, false);
}

// --- Depth lists and parents

void PhysicsManager2D::AddToDepthList(PhysicsScene2D& scene, Rigidbody2D& body)
{
    Transform* transform = GetTransformOfObject(&body);
    const int32_t depth = transform != nullptr ? std::min(transform->GetDepth(), kMaxDepth) : 0;
    scene.m_DepthLists[depth].PushBack(body.GetDepthNode());
    scene.m_DepthOrderChanged = true;
}

void PhysicsManager2D::RemoveFromDepthList(PhysicsScene2D& scene, Rigidbody2D& body)
{
    body.GetDepthNode().Unlink();
    BodyPoseRecord& record = body.GetPoseRecord();
    if (record.listIndex >= 0 && size_t(record.listIndex) < scene.m_InterpolationList.size() &&
        scene.m_InterpolationList[size_t(record.listIndex)] == &record)
        scene.m_InterpolationList[size_t(record.listIndex)] = nullptr;
    record.listIndex = -1;
    scene.m_DepthOrderChanged = true;
}

void PhysicsManager2D::RefreshParentBody(Rigidbody2D& body, const Rigidbody2D* skip)
{
    Rigidbody2D* parent = nullptr;
    Transform* transform = GetTransformOfObject(&body);
    if (!body.IsStaticType() && transform != nullptr)
    {
        for (Transform* above = transform->GetParent(); above != nullptr && parent == nullptr; above = above->GetParent())
        {
            GameObject* gameObject = above->GetGameObjectPtr();
            Rigidbody2D* candidate = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
            if (candidate != skip)
                parent = candidate;
        }
    }
    body.SetParentBody(parent);
}

void PhysicsManager2D::OnRigidbodyParentChanged(const TransformAccess* transforms, uint32_t count)
{
    PhysicsManager2D* manager = ::GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Kestu::Component* component = gameObject != nullptr ? gameObject->QueryComponentByExactType(TypeOf<Rigidbody2D>()) : nullptr;
        if (component == nullptr)
            continue;
        Rigidbody2D& body = *static_cast<Rigidbody2D*>(component);
        manager->RefreshParentBody(body, nullptr);
        body.UpdateDepth();
        body.GetPoseRecord().hasPreviousPose = false;
    }
}

void PhysicsManager2D::OnColliderParentChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        // The first enabled collider speaks for its game object.
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(c);
            if (component.Is<Collider2D>() && component.GetEnabled())
            {
                static_cast<Collider2D&>(component).ReattachToBody();
                break;
            }
        }
    }
}

// --- Bodies and gravity

Vector2f PhysicsManager2D::GetRigidbodyVelocity(Rigidbody2D& body)
{
    return body.GetVelocity();
}

bool PhysicsManager2D::IsRigidbodyKinematic(Rigidbody2D& body)
{
    return body.m_BodyType == Rigidbody2D::kKinematic;
}

ScriptingObjectPtr PhysicsManager2D::CreateCollision2D(const void* pairCopy)
{
    return pairCopy != nullptr ? ::CreateCollision2D(*static_cast<const ContactPairCopy2D*>(pairCopy)) : nullptr;
}

void PhysicsManager2D::UpdateContactsOutsidePlay(PhysicsSceneHandle2D handle)
{
    PhysicsScene2D* scene = GetPhysicsScene(handle);
    kb2::b2World* world = scene != nullptr ? scene->GetWorld() : nullptr;
    if (world == nullptr || world->IsLocked() || IsWorldPlaying() || !GetPhysics2DSettings().m_AutoSimulation)
        return;
    while (kb2::b2Contact* contact = world->GetContactList())
        world->GetContactManager().Destroy(contact);
}

void PhysicsManager2D::SetGravity(const Vector2f& gravity)
{
    const bool pulls = gravity.x != 0.0f || gravity.y != 0.0f;
    for (auto& entry : m_Scenes)
    {
        kb2::b2World* world = entry.value->GetWorld();
        if (world == nullptr)
            continue;
        world->SetGravity(b2Vec2(gravity.x, gravity.y));
        if (!pulls)
            continue;
        for (kb2::b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        {
            if (body->GetType() == kb2::b2_dynamicBody && body->m_gravityScale != 0.0f)
                body->SetAwake(true);
        }
    }
}
