#include "Modules/Physics/PhysXAdapters.h"

#include <cstdio>
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
// The line the debug-information log carries, as the library's build reports it.
constexpr int32_t kDebugInfoLine = 190;

LazyStaticObject s_Adapters(MemLabelIdentifier::Physics);
LazyStaticObject s_SharedTask(MemLabelIdentifier::Physics);
InitCleanupCallback s_AdapterStatics([](void*) { CreatePhysicsAdapterStatics(); }, [](void*) { DestroyPhysicsAdapterStatics(); });

ControllerFilterCallback s_ControllerFilter;
ControllerHitReport s_ControllerHitReport;

GameObject* ControllerGameObject(const physx::PxController& controller)
{
    const Kestu::Component* component = static_cast<const Kestu::Component*>(controller.getUserData());
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

// The layer in the filter data of the controller's first shape; -1 without one.
int32_t ControllerShapeLayer(const physx::PxController& controller)
{
    const physx::PxRigidActor* actor = controller.getActor();
    physx::PxShape* shape = nullptr;
    if (actor == nullptr || actor->getShapes(&shape, 1, 0) != 1 || shape == nullptr)
        return -1;
    return static_cast<int32_t>(shape->getSimulationFilterData().word0 & 0xFFu);
}

void RunLibraryTask(void* userData)
{
    physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Physics, size, 16);
}

void NovodexAllocator::deallocate(void* ptr)
{
    KESTU_FREE(MemLabelIdentifier::Physics, ptr);
}

void ErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    const PhysicsSharedTask* shared = GetPhysicsSharedTask();
    if (shared != nullptr && shared->suppressReports.load(std::memory_order_relaxed))
    {
        const PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr || !manager->m_ReportSuppressedErrors)
            return;
    }
    char text[kMessageBufferSize];
    snprintf(text, sizeof(text), "[Physics.PhysX] %s", message != nullptr ? message : "");
    text[kMessageBufferSize - 1] = '\0';
    if (code == physx::PxErrorCode::eDEBUG_INFO)
        DebugStringToFile(text, kLogModeLog, "", kDebugInfoLine);
    DebugStringToFile(text, kLogModeError, file != nullptr ? file : "", line);
}

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    GetJobQueue().ScheduleJob(&RunLibraryTask, &task, JobGroupHandle(), 0);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    return GetJobQueueWorkerCount() + 1;
}

bool ControllerFilterCallback::filter(const physx::PxController& a, const physx::PxController& b)
{
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return true;
    const GameObject* gameObjectA = ControllerGameObject(a);
    const GameObject* gameObjectB = ControllerGameObject(b);
    if (gameObjectA != nullptr && gameObjectB != nullptr &&
        manager->GetIgnoreLayerCollision(static_cast<int32_t>(gameObjectA->GetLayer()), static_cast<int32_t>(gameObjectB->GetLayer())))
        return false;
    const int32_t layerA = ControllerShapeLayer(a);
    const int32_t layerB = ControllerShapeLayer(b);
    if (layerA < 0 || layerB < 0)
        return true;
    return !manager->GetIgnoreLayerCollision(layerA, layerB);
}

ControllerHitReport::ControllerHitReport()
    : m_Hits(MemLabelIdentifier::Physics)
{
}

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    Record(hit, hit.shape);
}

void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    Record(hit, hit.other);
}

void ControllerHitReport::Record(const physx::PxControllerHit& hit, void* target)
{
    if (hit.controller == nullptr)
        return;
    const GameObject* gameObject = ControllerGameObject(*hit.controller);
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
        return;
    Hit& record = m_Hits.push_back();
    record.target = target;
    record.point = Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y), static_cast<float>(hit.worldPos.z));
    record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    record.direction = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
    record.length = hit.length;
}

PhysicsSharedTask::PhysicsSharedTask()
    : map(MemLabelIdentifier::Physics)
{
}

PhysicsAdapters* GetPhysicsAdapters()
{
    return s_Adapters.Get<PhysicsAdapters>();
}

PhysicsSharedTask* GetPhysicsSharedTask()
{
    return s_SharedTask.Get<PhysicsSharedTask>();
}

void CreatePhysicsAdapterStatics()
{
    s_Adapters.Create<PhysicsAdapters>();
    s_SharedTask.Create<PhysicsSharedTask>();
}

void DestroyPhysicsAdapterStatics()
{
    s_SharedTask.Destroy<PhysicsSharedTask>();
    s_Adapters.Destroy<PhysicsAdapters>();
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    return s_ControllerFilter;
}

ControllerHitReport& GetControllerHitReport()
{
    return s_ControllerHitReport;
}
