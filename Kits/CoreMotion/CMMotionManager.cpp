#include "Kits/CoreMotion/CMMotionManager.h"
#include <algorithm>
#include <vector>
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
struct MotionKitState
{
    bool accelerometer = true;
    bool gyro = true;
    bool deviceMotion = true;
    std::vector<CMMotionManager*> managers;
};

MotionKitState& MotionKit()
{
    static MotionKitState s_State;
    return s_State;
}

void SetUpMotionManagerClass(kits::objc::Class*)
{
    kits::sim::AddResetHook([] {
        MotionKitState& state = MotionKit();
        state.accelerometer = state.gyro = state.deviceMotion = true;
    });
}

void TrackManager(CMMotionManager* manager)
{
    std::vector<CMMotionManager*>& managers = MotionKit().managers;
    if (std::find(managers.begin(), managers.end(), manager) == managers.end())
        managers.push_back(manager);
}

template<typename Data, typename Handler>
void DeliverTo(NSOperationQueue* queue, const Handler& handler, Data* data)
{
    if (!handler)
        return;
    kits::Ref<Data> held(data);
    Handler copy = handler;
    if (queue != nullptr)
        queue->addOperationWithBlock([held, copy] { copy(held.get()); });
    else
        copy(data);
}
}

KITS_OBJC_IMPLEMENT_CLASS(CMLogItem, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CMAccelerometerData, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CMGyroData, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CMAttitude, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CMDeviceMotion, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CMMotionManager, &SetUpMotionManagerClass)

CMDeviceMotion::CMDeviceMotion() : m_Attitude(kits::New<CMAttitude>())
{
}

CMMotionManager::~CMMotionManager()
{
    std::vector<CMMotionManager*>& managers = MotionKit().managers;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

bool CMMotionManager::isAccelerometerAvailable() const { return MotionKit().accelerometer; }
bool CMMotionManager::isGyroAvailable() const { return MotionKit().gyro; }
bool CMMotionManager::isDeviceMotionAvailable() const { return MotionKit().deviceMotion; }

void CMMotionManager::startAccelerometerUpdates() { startAccelerometerUpdatesToQueue(nullptr, nullptr); }
void CMMotionManager::startGyroUpdates() { startGyroUpdatesToQueue(nullptr, nullptr); }
void CMMotionManager::startDeviceMotionUpdates() { startDeviceMotionUpdatesToQueue(nullptr, nullptr); }

void CMMotionManager::startAccelerometerUpdatesToQueue(NSOperationQueue* queue, CMAccelerometerHandler handler)
{
    if (!isAccelerometerAvailable())
        return;
    m_AccelerometerActive = true;
    ++m_AccelerometerStarts;
    m_AccelerometerQueue = kits::Ref<NSOperationQueue>(queue);
    m_AccelerometerHandler = std::move(handler);
    TrackManager(this);
}

void CMMotionManager::startGyroUpdatesToQueue(NSOperationQueue* queue, CMGyroHandler handler)
{
    if (!isGyroAvailable())
        return;
    m_GyroActive = true;
    m_GyroQueue = kits::Ref<NSOperationQueue>(queue);
    m_GyroHandler = std::move(handler);
    TrackManager(this);
}

void CMMotionManager::startDeviceMotionUpdatesToQueue(NSOperationQueue* queue, CMDeviceMotionHandler handler)
{
    if (!isDeviceMotionAvailable())
        return;
    m_DeviceMotionActive = true;
    m_DeviceMotionQueue = kits::Ref<NSOperationQueue>(queue);
    m_DeviceMotionHandler = std::move(handler);
    TrackManager(this);
}

void CMMotionManager::stopAccelerometerUpdates()
{
    m_AccelerometerActive = false;
    m_AccelerometerHandler = nullptr;
    m_AccelerometerQueue = kits::Ref<NSOperationQueue>();
}

void CMMotionManager::stopGyroUpdates()
{
    m_GyroActive = false;
    m_GyroHandler = nullptr;
    m_GyroQueue = kits::Ref<NSOperationQueue>();
}

void CMMotionManager::stopDeviceMotionUpdates()
{
    m_DeviceMotionActive = false;
    m_DeviceMotionHandler = nullptr;
    m_DeviceMotionQueue = kits::Ref<NSOperationQueue>();
}

struct CMMotionSimulator
{
    static void Accelerometer(CMMotionManager* manager, CMAcceleration acceleration, NSTimeInterval timestamp)
    {
        if (!manager->m_AccelerometerActive)
            return;
        kits::Ref<CMAccelerometerData> data = kits::New<CMAccelerometerData>();
        data->m_Acceleration = acceleration;
        data->m_Timestamp = timestamp;
        manager->m_AccelerometerData = data;
        DeliverTo(manager->m_AccelerometerQueue.get(), manager->m_AccelerometerHandler, data.get());
    }
    static void Gyro(CMMotionManager* manager, CMRotationRate rate, NSTimeInterval timestamp)
    {
        if (!manager->m_GyroActive)
            return;
        kits::Ref<CMGyroData> data = kits::New<CMGyroData>();
        data->m_RotationRate = rate;
        data->m_Timestamp = timestamp;
        manager->m_GyroData = data;
        DeliverTo(manager->m_GyroQueue.get(), manager->m_GyroHandler, data.get());
    }
    static void DeviceMotion(CMMotionManager* manager, const kits::coremotion::DeviceMotionSample& sample, NSTimeInterval timestamp)
    {
        if (!manager->m_DeviceMotionActive)
            return;
        kits::Ref<CMDeviceMotion> data = kits::New<CMDeviceMotion>();
        data->m_Attitude->m_Quaternion = sample.attitude;
        data->m_RotationRate = sample.rotationRate;
        data->m_Gravity = sample.gravity;
        data->m_UserAcceleration = sample.userAcceleration;
        data->m_Timestamp = timestamp;
        manager->m_DeviceMotion = data;
        DeliverTo(manager->m_DeviceMotionQueue.get(), manager->m_DeviceMotionHandler, data.get());
    }
};

namespace kits::coremotion
{
void SetSensorsAvailable(bool accelerometer, bool gyro, bool deviceMotion)
{
    MotionKitState& state = MotionKit();
    state.accelerometer = accelerometer;
    state.gyro = gyro;
    state.deviceMotion = deviceMotion;
}

// Copies of the list: a handler may create or release managers.
void DeliverAccelerometer(CMAcceleration acceleration, NSTimeInterval timestamp)
{
    for (CMMotionManager* manager : std::vector<CMMotionManager*>(MotionKit().managers))
        CMMotionSimulator::Accelerometer(manager, acceleration, timestamp);
}

void DeliverGyro(CMRotationRate rate, NSTimeInterval timestamp)
{
    for (CMMotionManager* manager : std::vector<CMMotionManager*>(MotionKit().managers))
        CMMotionSimulator::Gyro(manager, rate, timestamp);
}

void DeliverDeviceMotion(const DeviceMotionSample& sample, NSTimeInterval timestamp)
{
    for (CMMotionManager* manager : std::vector<CMMotionManager*>(MotionKit().managers))
        CMMotionSimulator::DeviceMotion(manager, sample, timestamp);
}
}
