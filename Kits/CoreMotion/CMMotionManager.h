// The motion sensors: accelerometer, gyroscope and fused device motion. The simulator decides
// which sensors exist and feeds samples; a manager that runs a sensor keeps its latest sample
// and hands each one to its handler on the handler's operation queue. Main thread.
#pragma once
#include <functional>
#include "Kits/Foundation/NSObject.h"

class NSOperationQueue;

struct CMAcceleration
{
    double x, y, z;
};
struct CMRotationRate
{
    double x, y, z;
};
struct CMQuaternion
{
    double x, y, z, w;
};

// Samples carry their time as system uptime seconds.
class CMLogItem : public NSObject
{
    KITS_OBJC_CLASS(CMLogItem, NSObject)

public:
    NSTimeInterval timestamp() const { return m_Timestamp; }
    NSTimeInterval m_Timestamp = 0;
};

class CMAccelerometerData : public CMLogItem
{
    KITS_OBJC_CLASS(CMAccelerometerData, CMLogItem)

public:
    CMAcceleration acceleration() const { return m_Acceleration; }
    CMAcceleration m_Acceleration = {0, 0, 0};
};

class CMGyroData : public CMLogItem
{
    KITS_OBJC_CLASS(CMGyroData, CMLogItem)

public:
    CMRotationRate rotationRate() const { return m_RotationRate; }
    CMRotationRate m_RotationRate = {0, 0, 0};
};

class CMAttitude : public NSObject
{
    KITS_OBJC_CLASS(CMAttitude, NSObject)

public:
    CMQuaternion quaternion() const { return m_Quaternion; }
    CMQuaternion m_Quaternion = {0, 0, 0, 1};
};

class CMDeviceMotion : public CMLogItem
{
    KITS_OBJC_CLASS(CMDeviceMotion, CMLogItem)

public:
    CMDeviceMotion();
    CMAttitude* attitude() const { return m_Attitude.get(); }
    CMRotationRate rotationRate() const { return m_RotationRate; }
    CMAcceleration gravity() const { return m_Gravity; }
    CMAcceleration userAcceleration() const { return m_UserAcceleration; }

    kits::Ref<CMAttitude> m_Attitude;
    CMRotationRate m_RotationRate = {0, 0, 0};
    CMAcceleration m_Gravity = {0, 0, 0};
    CMAcceleration m_UserAcceleration = {0, 0, 0};
};

typedef std::function<void(CMAccelerometerData*)> CMAccelerometerHandler;
typedef std::function<void(CMGyroData*)> CMGyroHandler;
typedef std::function<void(CMDeviceMotion*)> CMDeviceMotionHandler;

class CMMotionManager : public NSObject
{
    KITS_OBJC_CLASS(CMMotionManager, NSObject)

public:
    ~CMMotionManager() override;

    bool isAccelerometerAvailable() const;
    bool isGyroAvailable() const;
    bool isDeviceMotionAvailable() const;

    bool isAccelerometerActive() const { return m_AccelerometerActive; }
    bool isGyroActive() const { return m_GyroActive; }
    bool isDeviceMotionActive() const { return m_DeviceMotionActive; }

    NSTimeInterval accelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void setAccelerometerUpdateInterval(NSTimeInterval interval) { m_AccelerometerInterval = interval; }
    NSTimeInterval gyroUpdateInterval() const { return m_GyroInterval; }
    void setGyroUpdateInterval(NSTimeInterval interval) { m_GyroInterval = interval; }
    NSTimeInterval deviceMotionUpdateInterval() const { return m_DeviceMotionInterval; }
    void setDeviceMotionUpdateInterval(NSTimeInterval interval) { m_DeviceMotionInterval = interval; }

    // Pull mode: the latest sample is kept, null until one arrives while the sensor runs.
    void startAccelerometerUpdates();
    void startGyroUpdates();
    void startDeviceMotionUpdates();
    // Push mode: as pull mode, plus the handler runs on the queue for every sample.
    void startAccelerometerUpdatesToQueue(NSOperationQueue* queue, CMAccelerometerHandler handler);
    void startGyroUpdatesToQueue(NSOperationQueue* queue, CMGyroHandler handler);
    void startDeviceMotionUpdatesToQueue(NSOperationQueue* queue, CMDeviceMotionHandler handler);
    void stopAccelerometerUpdates();
    void stopGyroUpdates();
    void stopDeviceMotionUpdates();

    CMAccelerometerData* accelerometerData() const { return m_AccelerometerData.get(); }
    CMGyroData* gyroData() const { return m_GyroData.get(); }
    CMDeviceMotion* deviceMotion() const { return m_DeviceMotion.get(); }

    // How often the accelerometer was started (simulator and tests).
    int accelerometerStartCount() const { return m_AccelerometerStarts; }

private:
    friend struct CMMotionSimulator;
    bool m_AccelerometerActive = false;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
    NSTimeInterval m_AccelerometerInterval = 0;
    NSTimeInterval m_GyroInterval = 0;
    NSTimeInterval m_DeviceMotionInterval = 0;
    int m_AccelerometerStarts = 0;
    kits::Ref<NSOperationQueue> m_AccelerometerQueue, m_GyroQueue, m_DeviceMotionQueue;
    CMAccelerometerHandler m_AccelerometerHandler;
    CMGyroHandler m_GyroHandler;
    CMDeviceMotionHandler m_DeviceMotionHandler;
    kits::Ref<CMAccelerometerData> m_AccelerometerData;
    kits::Ref<CMGyroData> m_GyroData;
    kits::Ref<CMDeviceMotion> m_DeviceMotion;
};

// The simulator's side: which sensors the device has (all by default) and the samples it
// delivers to every manager whose sensor runs.
namespace kits::coremotion
{
void SetSensorsAvailable(bool accelerometer, bool gyro, bool deviceMotion);
void DeliverAccelerometer(CMAcceleration acceleration, NSTimeInterval timestamp);
void DeliverGyro(CMRotationRate rate, NSTimeInterval timestamp);
struct DeviceMotionSample
{
    CMQuaternion attitude = {0, 0, 0, 1};
    CMRotationRate rotationRate = {0, 0, 0};
    CMAcceleration gravity = {0, 0, 0};
    CMAcceleration userAcceleration = {0, 0, 0};
};
void DeliverDeviceMotion(const DeviceMotionSample& sample, NSTimeInterval timestamp);
}
