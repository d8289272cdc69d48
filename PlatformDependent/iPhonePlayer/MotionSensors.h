// Accelerometer, gyroscope and device motion on two paths. The legacy path: the shell's one
// motion manager, started with the engine's graphics and polled once per frame before the player
// loop; its samples are turned to the content orientation and kept in the acceleration queue and
// the gyroscope state. The new input path: devices of the input-device registry that push state
// events from the sensors' handlers between an ENBL and a DSBL command. Main thread.
#pragma once
#include <cstdint>
#include "Kits/CoreMotion/CMMotionManager.h"
#include "Runtime/Input/InputDeviceRegistry.h"

struct NewInputContext;

// The shell's side.
void StartMotionSensors();
void StopMotionSensors();
// Gyroscope first, then the accelerometer: once per frame.
void PollGyroscopeAndMotion();
void PollAccelerometer();
// False while there is no motion manager (the engine asks IsGyroAvailable, SystemInfo.h).
bool ShellIsGyroAvailable();
// The shell's motion manager, null outside start and stop.
CMMotionManager* GetShellMotionManager();
// Turns the x and y of a vector to the content orientation (codes 2, 3, 4; others leave it).
void CompensateForOrientation(int32_t orientation, float& x, float& y);
// The attitude turned to the content orientation: q multiplied on the right.
CMQuaternion CompensateAttitude(int32_t orientation, CMQuaternion q);

// The engine's acceleration queue: the samples since the touch table's last frame step, the
// 120 newest at most.
struct AccelerationEvent
{
    float x, y, z;
    float timeDelta; // seconds since the previous sample; 0 for the first
};
constexpr uint32_t kMaxAccelerationEvents = 120;
void AddAccelerationEvent(float x, float y, float z, double timestamp);
void ClearAccelerationEvents();
uint32_t GetAccelerationEventCount();
// False for an index at or past the count.
bool GetAccelerationEvent(uint32_t index, AccelerationEvent& event);
void GetLastAcceleration(float& x, float& y, float& z);

// The engine's gyroscope state (zero vectors and the identity attitude at start).
struct GyroState
{
    float rotationRate[3];
    float rotationRateUnbiased[3];
    float gravity[3];
    float userAcceleration[3];
    float attitude[4];
};
void SetGyroRotationRate(float x, float y, float z);
void SetGyroRotationRateUnbiased(float x, float y, float z);
void SetGyroGravity(float x, float y, float z);
void SetGyroUserAcceleration(float x, float y, float z);
void SetGyroAttitude(float x, float y, float z, float w);
const GyroState& GetGyroState();

// The new input backend's motion devices.
bool CreateMotionDevices(NewInputContext* context);
void DestroyMotionDevices(NewInputContext* context);

namespace iphone::NewInput
{
constexpr uint32_t kMotionCommandDisable = MakeInputFourCC('D', 'S', 'B', 'L');
constexpr uint32_t kMotionCommandEnable = MakeInputFourCC('E', 'N', 'B', 'L');
constexpr uint32_t kMotionCommandQueryEnabled = MakeInputFourCC('Q', 'E', 'N', 'B');
constexpr uint32_t kMotionCommandSampleFrequency = MakeInputFourCC('S', 'M', 'P', 'L');
constexpr uint32_t kVectorStateEventSize = 36;
constexpr uint32_t kAttitudeStateEventSize = 40;

// The commands the three devices share; the sensor's own start, stop and state are virtual.
class SensorDeviceBase : public InputDeviceCallbacks
{
public:
    explicit SensorDeviceBase(CMMotionManager* manager) : m_Manager(manager) {}
    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) override;

protected:
    virtual void StartUpdates() = 0;
    virtual void StopUpdates() = 0;
    virtual bool IsActive() const = 0;
    virtual void SetUpdateInterval(double seconds) = 0;
    kits::Ref<CMMotionManager> m_Manager;
};

// A sensor that reports one vector: its device and the state event it fills.
class VectorSensorDevice : public SensorDeviceBase
{
public:
    explicit VectorSensorDevice(CMMotionManager* manager) : SensorDeviceBase(manager), m_DeviceId(0) {}
    int32_t GetDeviceId() const { return m_DeviceId; }

protected:
    int32_t m_DeviceId;
    alignas(8) uint8_t m_State[kVectorStateEventSize];
};

class AccelerometerDevice : public VectorSensorDevice
{
public:
    explicit AccelerometerDevice(CMMotionManager* manager);
    ~AccelerometerDevice() override;

private:
    void StartUpdates() override;
    void StopUpdates() override;
    bool IsActive() const override;
    void SetUpdateInterval(double seconds) override;
};

class GyroscopeDevice : public VectorSensorDevice
{
public:
    explicit GyroscopeDevice(CMMotionManager* manager);
    ~GyroscopeDevice() override;

private:
    void StartUpdates() override;
    void StopUpdates() override;
    bool IsActive() const override;
    void SetUpdateInterval(double seconds) override;
};

// Gravity, attitude and linear acceleration: three devices, one handler.
class MotionDevice : public SensorDeviceBase
{
public:
    explicit MotionDevice(CMMotionManager* manager);
    ~MotionDevice() override;
    int32_t GetGravityDeviceId() const { return m_GravityId; }
    int32_t GetAttitudeDeviceId() const { return m_AttitudeId; }
    int32_t GetLinearAccelerationDeviceId() const { return m_LinearAccelerationId; }

private:
    void StartUpdates() override;
    void StopUpdates() override;
    bool IsActive() const override;
    void SetUpdateInterval(double seconds) override;
    int32_t m_GravityId, m_AttitudeId, m_LinearAccelerationId;
    alignas(8) uint8_t m_Gravity[kVectorStateEventSize];
    alignas(8) uint8_t m_Attitude[kAttitudeStateEventSize];
    alignas(8) uint8_t m_LinearAcceleration[kVectorStateEventSize];
};
}
