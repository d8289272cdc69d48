// The callback interfaces through which a 3D physics library would talk to the engine, declared
// by the engine itself: this build attaches no such library, so only the operations the
// engine's adapters implement or call are here.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace physx
{
struct PxErrorCode
{
    enum Enum : int32_t
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
    };
};

// Four words of a shape's simulation filter; the engine keeps the layer in word 0's low byte and
// the collider reference in words 2 and 3.
struct PxFilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
};

struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct PxVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class PxShape
{
public:
    virtual PxFilterData getSimulationFilterData() const = 0;

protected:
    virtual ~PxShape() = default;
};

class PxRigidActor
{
public:
    virtual uint32_t getNbShapes() const = 0;
    virtual uint32_t getShapes(PxShape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const = 0;

protected:
    virtual ~PxRigidActor() = default;
};

class PxController
{
public:
    virtual PxRigidActor* getActor() const = 0;
    virtual void* getUserData() const = 0;

protected:
    virtual ~PxController() = default;
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    virtual void release() = 0;
};

// A task the library releases once its references drop to zero, then it continues with its
// continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    void addReference() override { ++mRefCount; }
    void removeReference() override { --mRefCount; }
    int32_t getReference() const override { return mRefCount.load(); }
    void release() override
    {
        if (mCont != nullptr)
            mCont->removeReference();
    }

protected:
    void* mTm = nullptr;
    PxBaseTask* mCont = nullptr;
    std::atomic<int32_t> mRefCount{0};
};

class PxCpuDispatcher
{
public:
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() = default;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() = default;
};
} // namespace physx
