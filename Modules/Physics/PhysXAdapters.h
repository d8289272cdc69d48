// The engine's adapters for a 3D physics library: memory, error reports, task dispatch onto the
// engine's jobs, a completion task, and the character controller's filter and hit report. This
// build attaches no such library: at load the global filter and hit report exist, the engine's
// start-up creates the combined adapter object and the shared task object (label Physics) and
// its shutdown frees them, and nothing hands them to a library.
#pragma once
#include <atomic>
#include <cstdint>
#include "Modules/Physics/PhysXInterfaces.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    // 16-byte aligned, label Physics; the library's type name, file and line are not kept.
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class ErrorStream : public physx::PxErrorCallback
{
public:
    // The formatted text is cut to this many bytes, its terminator included.
    static constexpr size_t kMessageBufferSize = 10240;

    // Debug and performance warnings are dropped, and every report while the shared task
    // suppresses them (unless the physics manager lets them through). The rest is logged as an
    // error "[Physics.PhysX] <message>" with the library's file and line; debug information is
    // first logged as a plain log.
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    // One engine job that runs the task, then releases it.
    void submitTask(physx::PxBaseTask& task) override;
    // The job workers and the calling thread.
    uint32_t getWorkerCount() const override;
};

class CompletionTask : public physx::PxLightCpuTask
{
public:
    CompletionTask() = default;
    void run() override { m_Done = true; }
    const char* getName() const override { return "Completion Task"; }

    bool IsDone() const { return m_Done; }

private:
    bool m_Done = false;
};

class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    // The two controllers collide unless their game objects' layers, or the layers in their
    // first shapes' filter data, are set apart in the physics manager's matrix.
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    struct Hit
    {
        void* target;
        Vector3f point;
        Vector3f normal;
        Vector3f direction;
        float length;
    };

    ControllerHitReport();
    // A record when the moving controller's game object handles "OnControllerColliderHit".
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}
    ~ControllerHitReport() override = default;

    const dynamic_array<Hit>& GetHits() const { return m_Hits; }

private:
    void Record(const physx::PxControllerHit& hit, void* target);

    dynamic_array<Hit> m_Hits;
};

// The combined adapter object: one allocation for the three library-wide callbacks.
struct PhysicsAdapters
{
    ErrorStream errorStream;
    PhysxJobDispatcher dispatcher;
    NovodexAllocator allocator;
};

// The shared task object: the completion task with what travels beside it.
struct PhysicsSharedTask
{
    PhysicsSharedTask();

    CompletionTask completionTask;
    HashMap<int32_t, int32_t> map;
    ScriptingGCHandle handles[2];
    int32_t counters[3] = {};
    // While set, library reports are dropped (unless the manager lets them through). Nothing in
    // this build sets it.
    std::atomic<bool> suppressReports{false};
};

// Made by the engine's start-up, freed by its shutdown; null outside.
PhysicsAdapters* GetPhysicsAdapters();
PhysicsSharedTask* GetPhysicsSharedTask();
// The start-up and shutdown steps themselves.
void CreatePhysicsAdapterStatics();
void DestroyPhysicsAdapterStatics();

// The global filter and hit report, built at load.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
