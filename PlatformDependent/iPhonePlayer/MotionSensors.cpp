#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include <cstring>
#include "Kits/Foundation/NSRunLoop.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
// The shell's motion manager and the queue created beside it.
struct MotionShellState
{
    kits::Ref<CMMotionManager> manager;
    kits::Ref<NSOperationQueue> queue;
    float gyroUpdateInterval = 0.0f;
};
MotionShellState s_MotionShell;

struct AccelerationQueue
{
    Mutex mutex;
    AccelerationEvent events[kMaxAccelerationEvents];
    uint32_t count = 0;
    float last[3] = {0, 0, 0};
    double lastTime = 0.0;
    uint32_t frameOfLastPush = 0;
};
AccelerationQueue s_AccelerationQueue;

GyroState s_GyroState = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}};

constexpr double kMotionHalfSqrt2 = 0.70710677;

CMQuaternion MotionHamiltonProduct(const CMQuaternion& a, const CMQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The main view's content orientation, as the view last reported it.
int32_t MotionContentOrientation()
{
    return GetIPhoneScreenState().orientation;
}

void StoreCompensated(void (*setter)(float, float, float), int32_t orientation, double x, double y, double z)
{
    float fx = float(x), fy = float(y);
    CompensateForOrientation(orientation, fx, fy);
    setter(fx, fy, float(z));
}

void WriteMotionFloats(uint8_t* event, const double* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float value = float(values[i]);
        memcpy(event + kInputStateEventHeaderSize + 4 * i, &value, 4);
    }
}

void SendVectorState(uint8_t* event, double x, double y, double z, double time)
{
    const double values[3] = {x, y, z};
    WriteMotionFloats(event, values, 3);
    SetEventTime(event, time);
    QueueEvent(reinterpret_cast<InputEventHeader*>(event));
}

// The registry may already be gone when the backend shuts down.
void RemoveMotionDevice(int32_t deviceId)
{
    if (GetInputDeviceRegistry() != nullptr)
        RemoveDevice(deviceId, -1.0);
}

int32_t RegisterMotionDevice(const char* type, InputDeviceCallbacks* callbacks, uint8_t* state, uint32_t size, uint32_t format)
{
    InputDeviceDescription description;
    description.interfaceName = "iOS";
    description.type = type;
    const int32_t id = RegisterDeviceWithDescription(description, callbacks);
    memset(state, 0, size);
    WriteStateHeader(state, size, id, 0.0, format);
    return id;
}
}

void CompensateForOrientation(int32_t orientation, float& x, float& y)
{
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2: x = -ox; y = -oy; break;
        case 3: x = -oy; y = ox; break;
        case 4: x = oy; y = -ox; break;
        default: break;
    }
}

CMQuaternion CompensateAttitude(int32_t orientation, CMQuaternion q)
{
    switch (orientation)
    {
        case 2: return MotionHamiltonProduct(q, {0, 0, 1, 0});
        case 3: return MotionHamiltonProduct(q, {0, 0, kMotionHalfSqrt2, -kMotionHalfSqrt2});
        case 4: return MotionHamiltonProduct(q, {0, 0, -kMotionHalfSqrt2, -kMotionHalfSqrt2});
        default: return q;
    }
}

void StartMotionSensors()
{
    MotionShellState& shell = s_MotionShell;
    const bool existed = shell.manager.get() != nullptr;
    if (!existed)
    {
        shell.queue = kits::New<NSOperationQueue>();
        shell.manager = kits::New<CMMotionManager>();
    }
    CMMotionManager* manager = shell.manager.get();
    if (IsGyroscopeSupportEnabled())
    {
        if (manager->isGyroAvailable())
        {
            manager->startGyroUpdates();
            manager->setGyroUpdateInterval(shell.gyroUpdateInterval);
        }
        if (manager->isDeviceMotionAvailable())
        {
            manager->startDeviceMotionUpdates();
            manager->setDeviceMotionUpdateInterval(shell.gyroUpdateInterval);
        }
    }
    if (existed)
        return;
    const int32_t frequency = KestuGetAccelerometerFrequency();
    if (manager->isAccelerometerAvailable() && frequency >= 1)
    {
        manager->setAccelerometerUpdateInterval(1.0 / frequency);
        manager->startAccelerometerUpdates();
    }
}

void StopMotionSensors()
{
    MotionShellState& shell = s_MotionShell;
    if (CMMotionManager* manager = shell.manager.get())
    {
        manager->stopGyroUpdates();
        manager->stopDeviceMotionUpdates();
        manager->stopAccelerometerUpdates();
    }
    shell.manager = nullptr;
    shell.queue = nullptr;
}

bool ShellIsGyroAvailable()
{
    const CMMotionManager* manager = s_MotionShell.manager.get();
    return manager != nullptr && manager->isGyroAvailable();
}

CMMotionManager* GetShellMotionManager()
{
    return s_MotionShell.manager.get();
}

bool IsGyroAvailable()
{
    return ShellIsGyroAvailable();
}

void PollAccelerometer()
{
    const CMMotionManager* manager = s_MotionShell.manager.get();
    const CMAccelerometerData* data = manager != nullptr ? manager->accelerometerData() : nullptr;
    if (data == nullptr)
        return;
    const CMAcceleration a = data->acceleration();
    float x = float(a.x), y = float(a.y);
    CompensateForOrientation(MotionContentOrientation(), x, y);
    KestuReportAcceleration(x, y, float(a.z), data->timestamp());
}

void PollGyroscopeAndMotion()
{
    const CMMotionManager* manager = s_MotionShell.manager.get();
    if (manager == nullptr)
        return;
    const CMGyroData* gyro = manager->gyroData();
    const CMDeviceMotion* motion = manager->deviceMotion();
    const CMRotationRate rate = gyro != nullptr ? gyro->rotationRate() : CMRotationRate{0, 0, 0};
    const CMRotationRate unbiased = motion != nullptr ? motion->rotationRate() : CMRotationRate{0, 0, 0};
    const CMAcceleration user = motion != nullptr ? motion->userAcceleration() : CMAcceleration{0, 0, 0};
    const CMAcceleration gravity = motion != nullptr ? motion->gravity() : CMAcceleration{0, 0, 0};
    const CMQuaternion attitude = motion != nullptr ? motion->attitude()->quaternion() : CMQuaternion{0, 0, 0, 1};
    const int32_t orientation = MotionContentOrientation();
    StoreCompensated(&KestuReportGyroRotationRate, orientation, rate.x, rate.y, rate.z);
    StoreCompensated(&KestuReportGyroRotationRateUnbiased, orientation, unbiased.x, unbiased.y, unbiased.z);
    StoreCompensated(&KestuReportGravity, orientation, gravity.x, gravity.y, gravity.z);
    StoreCompensated(&KestuReportUserAcceleration, orientation, user.x, user.y, user.z);
    const CMQuaternion q = CompensateAttitude(orientation, attitude);
    KestuReportAttitude(float(q.x), float(q.y), float(q.z), float(q.w));
}

void KestuReportAcceleration(float x, float y, float z, double timestamp)
{
    AddAccelerationEvent(x, y, z, timestamp);
}

void KestuReportGyroRotationRate(float x, float y, float z)
{
    SetGyroRotationRate(x, y, z);
}

void KestuReportGyroRotationRateUnbiased(float x, float y, float z)
{
    SetGyroRotationRateUnbiased(x, y, z);
}

void KestuReportGravity(float x, float y, float z)
{
    SetGyroGravity(x, y, z);
}

void KestuReportUserAcceleration(float x, float y, float z)
{
    SetGyroUserAcceleration(x, y, z);
}

void KestuReportAttitude(float x, float y, float z, float w)
{
    SetGyroAttitude(x, y, z, w);
}

void AddAccelerationEvent(float x, float y, float z, double timestamp)
{
    AccelerationQueue& queue = s_AccelerationQueue;
    MutexLockScope lock(queue.mutex);
    const uint32_t frame = GetTouchFrameCounter();
    if (frame != queue.frameOfLastPush)
        ClearAccelerationEvents();
    const float delta = queue.lastTime > 0.0 ? float(timestamp - queue.lastTime) : 0.0f;
    // Full (the frame counter stands still while the legacy table is off): the oldest goes, so
    // the queue always holds the newest samples.
    if (queue.count == kMaxAccelerationEvents)
    {
        memmove(queue.events, queue.events + 1, sizeof(AccelerationEvent) * (kMaxAccelerationEvents - 1));
        --queue.count;
    }
    queue.events[queue.count++] = {x, y, z, delta};
    queue.last[0] = x;
    queue.last[1] = y;
    queue.last[2] = z;
    queue.lastTime = timestamp;
    queue.frameOfLastPush = frame;
}

void ClearAccelerationEvents()
{
    AccelerationQueue& queue = s_AccelerationQueue;
    MutexLockScope lock(queue.mutex);
    queue.count = 0;
    queue.last[0] = queue.last[1] = queue.last[2] = 0.0f;
}

uint32_t GetAccelerationEventCount()
{
    MutexLockScope lock(s_AccelerationQueue.mutex);
    return s_AccelerationQueue.count;
}

bool GetAccelerationEvent(uint32_t index, AccelerationEvent& event)
{
    MutexLockScope lock(s_AccelerationQueue.mutex);
    if (index >= s_AccelerationQueue.count)
        return false;
    event = s_AccelerationQueue.events[index];
    return true;
}

void GetLastAcceleration(float& x, float& y, float& z)
{
    MutexLockScope lock(s_AccelerationQueue.mutex);
    x = s_AccelerationQueue.last[0];
    y = s_AccelerationQueue.last[1];
    z = s_AccelerationQueue.last[2];
}

void SetGyroRotationRate(float x, float y, float z)
{
    s_GyroState.rotationRate[0] = x; s_GyroState.rotationRate[1] = y; s_GyroState.rotationRate[2] = z;
}

void SetGyroRotationRateUnbiased(float x, float y, float z)
{
    s_GyroState.rotationRateUnbiased[0] = x; s_GyroState.rotationRateUnbiased[1] = y; s_GyroState.rotationRateUnbiased[2] = z;
}

void SetGyroGravity(float x, float y, float z)
{
    s_GyroState.gravity[0] = x; s_GyroState.gravity[1] = y; s_GyroState.gravity[2] = z;
}

void SetGyroUserAcceleration(float x, float y, float z)
{
    s_GyroState.userAcceleration[0] = x; s_GyroState.userAcceleration[1] = y; s_GyroState.userAcceleration[2] = z;
}

void SetGyroAttitude(float x, float y, float z, float w)
{
    s_GyroState.attitude[0] = x; s_GyroState.attitude[1] = y; s_GyroState.attitude[2] = z; s_GyroState.attitude[3] = w;
}

const GyroState& GetGyroState()
{
    return s_GyroState;
}

bool CreateMotionDevices(NewInputContext* context)
{
    using namespace iphone::NewInput;
    context->motionManager = kits::New<CMMotionManager>();
    CMMotionManager* manager = context->motionManager.get();
    if (manager->isAccelerometerAvailable())
        context->accelerometerDevice = KESTU_NEW(AccelerometerDevice, MemLabelIdentifier::Input, manager);
    if (manager->isGyroAvailable())
        context->gyroscopeDevice = KESTU_NEW(GyroscopeDevice, MemLabelIdentifier::Input, manager);
    if (manager->isDeviceMotionAvailable())
        context->motionDevice = KESTU_NEW(MotionDevice, MemLabelIdentifier::Input, manager);
    return true;
}

void DestroyMotionDevices(NewInputContext* context)
{
    if (context->accelerometerDevice != nullptr)
        KESTU_DELETE(context->accelerometerDevice, MemLabelIdentifier::Input);
    if (context->gyroscopeDevice != nullptr)
        KESTU_DELETE(context->gyroscopeDevice, MemLabelIdentifier::Input);
    if (context->motionDevice != nullptr)
        KESTU_DELETE(context->motionDevice, MemLabelIdentifier::Input);
    context->accelerometerDevice = nullptr;
    context->gyroscopeDevice = nullptr;
    context->motionDevice = nullptr;
    context->motionManager = nullptr;
}

namespace iphone::NewInput
{
int64_t SensorDeviceBase::DeviceCommand(uint32_t code, void* buffer, int32_t size)
{
    switch (code)
    {
        case kMotionCommandDisable:
            StopUpdates();
            return 1;
        case kMotionCommandEnable:
            StartUpdates();
            return 1;
        case kMotionCommandQueryEnabled:
            if (size != 1 || buffer == nullptr)
                return -1;
            *static_cast<uint8_t*>(buffer) = IsActive() ? 1 : 0;
            return 1;
        case kMotionCommandSampleFrequency:
        {
            if (size != 4 || buffer == nullptr)
                return -1;
            float frequency;
            memcpy(&frequency, buffer, 4);
            SetUpdateInterval(1.0 / frequency);
            return 1;
        }
        default:
            return -1;
    }
}

// Registered by the final class: the registry may send commands to the device at once.
AccelerometerDevice::AccelerometerDevice(CMMotionManager* manager) : VectorSensorDevice(manager)
{
    m_DeviceId = RegisterMotionDevice("Accelerometer", this, m_State, kVectorStateEventSize, kInputFormatAccelerometer);
}

AccelerometerDevice::~AccelerometerDevice()
{
    RemoveMotionDevice(m_DeviceId);
    m_Manager->stopAccelerometerUpdates();
}

void AccelerometerDevice::StartUpdates()
{
    m_Manager->startAccelerometerUpdatesToQueue(NSOperationQueue::mainQueue(), [this](CMAccelerometerData* data) {
        const CMAcceleration a = data->acceleration();
        SendVectorState(m_State, a.x, a.y, a.z, ToInputEventTime(data->timestamp()));
    });
}

void AccelerometerDevice::StopUpdates() { m_Manager->stopAccelerometerUpdates(); }
bool AccelerometerDevice::IsActive() const { return m_Manager->isAccelerometerActive(); }
void AccelerometerDevice::SetUpdateInterval(double seconds) { m_Manager->setAccelerometerUpdateInterval(seconds); }

GyroscopeDevice::GyroscopeDevice(CMMotionManager* manager) : VectorSensorDevice(manager)
{
    m_DeviceId = RegisterMotionDevice("Gyroscope", this, m_State, kVectorStateEventSize, kInputFormatGyroscope);
}

GyroscopeDevice::~GyroscopeDevice()
{
    RemoveMotionDevice(m_DeviceId);
    m_Manager->stopGyroUpdates();
}

void GyroscopeDevice::StartUpdates()
{
    m_Manager->startGyroUpdatesToQueue(NSOperationQueue::mainQueue(), [this](CMGyroData* data) {
        const CMRotationRate r = data->rotationRate();
        SendVectorState(m_State, r.x, r.y, r.z, ToInputEventTime(data->timestamp()));
    });
}

void GyroscopeDevice::StopUpdates() { m_Manager->stopGyroUpdates(); }
bool GyroscopeDevice::IsActive() const { return m_Manager->isGyroActive(); }
void GyroscopeDevice::SetUpdateInterval(double seconds) { m_Manager->setGyroUpdateInterval(seconds); }

MotionDevice::MotionDevice(CMMotionManager* manager) : SensorDeviceBase(manager)
{
    m_GravityId = RegisterMotionDevice("Gravity", this, m_Gravity, kVectorStateEventSize, kInputFormatGravity);
    m_AttitudeId = RegisterMotionDevice("Attitude", this, m_Attitude, kAttitudeStateEventSize, kInputFormatAttitude);
    m_LinearAccelerationId = RegisterMotionDevice("LinearAcceleration", this, m_LinearAcceleration, kVectorStateEventSize, kInputFormatLinearAcceleration);
}

MotionDevice::~MotionDevice()
{
    RemoveMotionDevice(m_GravityId);
    RemoveMotionDevice(m_AttitudeId);
    RemoveMotionDevice(m_LinearAccelerationId);
    m_Manager->stopDeviceMotionUpdates();
}

void MotionDevice::StartUpdates()
{
    m_Manager->startDeviceMotionUpdatesToQueue(NSOperationQueue::mainQueue(), [this](CMDeviceMotion* motion) {
        const double time = ToInputEventTime(motion->timestamp());
        const CMAcceleration user = motion->userAcceleration();
        SendVectorState(m_LinearAcceleration, user.x, user.y, user.z, time);
        const CMQuaternion q = motion->attitude()->quaternion();
        const double attitude[4] = {q.x, q.y, q.z, q.w};
        WriteMotionFloats(m_Attitude, attitude, 4);
        SetEventTime(m_Attitude, time);
        QueueEvent(reinterpret_cast<InputEventHeader*>(m_Attitude));
        const CMAcceleration gravity = motion->gravity();
        SendVectorState(m_Gravity, gravity.x, gravity.y, gravity.z, time);
    });
}

void MotionDevice::StopUpdates() { m_Manager->stopDeviceMotionUpdates(); }
bool MotionDevice::IsActive() const { return m_Manager->isDeviceMotionActive(); }
void MotionDevice::SetUpdateInterval(double seconds) { m_Manager->setDeviceMotionUpdateInterval(seconds); }
}
