#include <cmath>
#include "Kits/CoreMotion/CMMotionManager.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"

using touchtest::NewInputField;
using touchtest::NewInputSettings;
using touchtest::TakeRegistryEvents;
using touchtest::TouchInputTest;

namespace
{
void RunMotionMainQueue()
{
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0).get());
}

class MotionSensorsLegacy : public TouchInputTest
{
protected:
    void TearDown() override
    {
        StopMotionSensors();
        SetGyroscopeSupport(false);
        ClearAccelerationEvents();
        TouchInputTest::TearDown();
    }
};

class MotionSensorsNewInput : public touchtest::NewInputTest
{
};
}

TEST(MotionSensors, CompensatesVectorsAndAttitudeForTheContentOrientation)
{
    const float s = 0.70710677f;
    struct Case
    {
        int32_t orientation;
        float x, y;
        CMQuaternion attitude; // of the identity
    } cases[] = {
        {1, 1, 2, {0, 0, 0, 1}},
        {2, -1, -2, {0, 0, 1, 0}},
        {3, -2, 1, {0, 0, s, -s}},
        {4, 2, -1, {0, 0, -s, -s}},
        {5, 1, 2, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        float x = 1, y = 2;
        CompensateForOrientation(c.orientation, x, y);
        EXPECT_FLOAT_EQ(c.x, x);
        EXPECT_FLOAT_EQ(c.y, y);
        const CMQuaternion q = CompensateAttitude(c.orientation, {0, 0, 0, 1});
        EXPECT_NEAR(c.attitude.x, q.x, 1e-6);
        EXPECT_NEAR(c.attitude.y, q.y, 1e-6);
        EXPECT_NEAR(c.attitude.z, q.z, 1e-6);
        EXPECT_NEAR(c.attitude.w, q.w, 1e-6);
    }
    // The attitude is multiplied on the right: q ⊗ r, not r ⊗ q.
    const CMQuaternion q = CompensateAttitude(2, {1, 0, 0, 0});
    EXPECT_NEAR(0.0, q.x, 1e-6);
    EXPECT_NEAR(-1.0, q.y, 1e-6);
    EXPECT_NEAR(0.0, q.z, 1e-6);
    EXPECT_NEAR(0.0, q.w, 1e-6);
}

TEST_F(MotionSensorsLegacy, LandscapeLeftStoresTheTurnedAcceleration)
{
    NewInputSettings settings{false, false, 60};
    // The queue keeps its last sample time for the process, across input resets and the
    // simulator's clock: a sample one frame earlier at the same time makes the delta 0 here.
    AddAccelerationEvent(0, 0, 0, 10.0);
    ProcessTouchesForFrame();
    GetIPhoneScreenState().orientation = 3;
    StartMotionSensors();
    kits::coremotion::DeliverAccelerometer({1, 0, 0}, 10.0);
    PollAccelerometer();
    ASSERT_EQ(1u, GetAccelerationEventCount());
    AccelerationEvent event;
    ASSERT_TRUE(GetAccelerationEvent(0, event));
    EXPECT_FLOAT_EQ(0.0f, event.x);
    EXPECT_FLOAT_EQ(1.0f, event.y);
    EXPECT_FLOAT_EQ(0.0f, event.z);
    EXPECT_FLOAT_EQ(0.0f, event.timeDelta);
    EXPECT_FALSE(GetAccelerationEvent(1, event));
}

TEST_F(MotionSensorsLegacy, StartsTheAccelerometerOnceAndOnlyWithAFrequency)
{
    {
        NewInputSettings settings{false, false, 0};
        StartMotionSensors();
        kits::coremotion::DeliverAccelerometer({1, 0, 0}, 10.0);
        PollAccelerometer();
        EXPECT_EQ(0u, GetAccelerationEventCount());
        StopMotionSensors();
    }
    NewInputSettings settings{false, false, 50};
    StartMotionSensors();
    StartMotionSensors();
    // The first start's manager is kept and its accelerometer not restarted.
    ASSERT_NE(nullptr, GetShellMotionManager());
    EXPECT_EQ(1, GetShellMotionManager()->accelerometerStartCount());
    EXPECT_NEAR(0.02, GetShellMotionManager()->accelerometerUpdateInterval(), 1e-9);
    kits::coremotion::DeliverAccelerometer({0, 0, 1}, 11.0);
    PollAccelerometer();
    EXPECT_EQ(1u, GetAccelerationEventCount());
}

TEST_F(MotionSensorsLegacy, QueueHoldsTheSamplesSinceTheFrameStepAndTheNewestWhenFull)
{
    AddAccelerationEvent(1, 0, 0, 1.0);
    AddAccelerationEvent(2, 0, 0, 1.25);
    ASSERT_EQ(2u, GetAccelerationEventCount());
    AccelerationEvent event;
    GetAccelerationEvent(1, event);
    EXPECT_FLOAT_EQ(0.25f, event.timeDelta);

    ProcessTouchesForFrame();
    AddAccelerationEvent(3, 0, 0, 1.5);
    ASSERT_EQ(1u, GetAccelerationEventCount());
    GetAccelerationEvent(0, event);
    EXPECT_FLOAT_EQ(3.0f, event.x);

    // Without frame steps the queue keeps the 120 newest.
    for (int i = 0; i < 130; ++i)
        AddAccelerationEvent(float(100 + i), 0, 0, 2.0 + i);
    ASSERT_EQ(kMaxAccelerationEvents, GetAccelerationEventCount());
    GetAccelerationEvent(0, event);
    EXPECT_FLOAT_EQ(110.0f, event.x);
    GetAccelerationEvent(kMaxAccelerationEvents - 1, event);
    EXPECT_FLOAT_EQ(229.0f, event.x);
    float x, y, z;
    GetLastAcceleration(x, y, z);
    EXPECT_FLOAT_EQ(229.0f, x);

    ClearAccelerationEvents();
    EXPECT_EQ(0u, GetAccelerationEventCount());
    GetLastAcceleration(x, y, z);
    EXPECT_FLOAT_EQ(0.0f, x);
}

TEST_F(MotionSensorsLegacy, GyroscopeAndMotionAreTurnedAndStored)
{
    NewInputSettings settings{false, false, 60};
    SetGyroscopeSupport(true);
    GetIPhoneScreenState().orientation = 2;
    StartMotionSensors();
    EXPECT_TRUE(ShellIsGyroAvailable());
    kits::coremotion::DeliverGyro({1, 2, 3}, 5.0);
    kits::coremotion::DeviceMotionSample sample;
    sample.gravity = {0, -1, 0};
    sample.userAcceleration = {0.5, 0, 0};
    sample.rotationRate = {0, 0, 4};
    kits::coremotion::DeliverDeviceMotion(sample, 5.0);
    PollGyroscopeAndMotion();
    const GyroState& gyro = GetGyroState();
    EXPECT_FLOAT_EQ(-1.0f, gyro.rotationRate[0]);
    EXPECT_FLOAT_EQ(-2.0f, gyro.rotationRate[1]);
    EXPECT_FLOAT_EQ(3.0f, gyro.rotationRate[2]);
    EXPECT_FLOAT_EQ(4.0f, gyro.rotationRateUnbiased[2]);
    EXPECT_FLOAT_EQ(1.0f, gyro.gravity[1]);
    EXPECT_FLOAT_EQ(-0.5f, gyro.userAcceleration[0]);
    EXPECT_FLOAT_EQ(1.0f, gyro.attitude[2]);
    EXPECT_FLOAT_EQ(0.0f, gyro.attitude[3]);
    StopMotionSensors();
    EXPECT_FALSE(ShellIsGyroAvailable());
}

TEST_F(MotionSensorsNewInput, CommandsEnableQueryAndSetTheFrequency)
{
    using namespace iphone::NewInput;
    ASSERT_NE(nullptr, context->accelerometerDevice);
    AccelerometerDevice& device = *context->accelerometerDevice;
    uint8_t active = 7;
    EXPECT_EQ(1, device.DeviceCommand(kMotionCommandQueryEnabled, &active, 1));
    EXPECT_EQ(0, active);

    float frequency = 50.0f;
    EXPECT_EQ(-1, device.DeviceCommand(kMotionCommandSampleFrequency, &frequency, 2));
    EXPECT_DOUBLE_EQ(0.0, context->motionManager->accelerometerUpdateInterval());
    EXPECT_EQ(1, device.DeviceCommand(kMotionCommandSampleFrequency, &frequency, 4));
    EXPECT_NEAR(0.02, context->motionManager->accelerometerUpdateInterval(), 1e-9);
    EXPECT_EQ(-1, device.DeviceCommand(kMotionCommandQueryEnabled, &active, 4));
    EXPECT_EQ(-1, device.DeviceCommand(MakeInputFourCC('X', 'X', 'X', 'X'), nullptr, 0));

    // Nothing is sent before ENBL or after DSBL.
    kits::coremotion::DeliverAccelerometer({1, 2, 3}, 3.0);
    RunMotionMainQueue();
    EXPECT_TRUE(TakeRegistryEvents().empty());
    EXPECT_EQ(1, device.DeviceCommand(kMotionCommandEnable, nullptr, 0));
    EXPECT_EQ(1, device.DeviceCommand(kMotionCommandQueryEnabled, &active, 1));
    EXPECT_EQ(1, active);
    kits::coremotion::DeliverAccelerometer({1, 2, 3}, 3.0);
    RunMotionMainQueue();
    auto events = TakeRegistryEvents();
    ASSERT_EQ(1u, events.size());
    ASSERT_EQ(36u, events[0].size());
    EXPECT_EQ(kInputEventState, NewInputField<uint32_t>(events[0], 0));
    EXPECT_EQ(uint16_t(device.GetDeviceId()), NewInputField<uint16_t>(events[0], 6));
    EXPECT_EQ(kInputFormatAccelerometer, NewInputField<uint32_t>(events[0], 20));
    // Raw values, no orientation compensation.
    EXPECT_FLOAT_EQ(1.0f, NewInputField<float>(events[0], 24));
    EXPECT_FLOAT_EQ(3.0f, NewInputField<float>(events[0], 32));
    EXPECT_EQ(1, device.DeviceCommand(kMotionCommandDisable, nullptr, 0));
    kits::coremotion::DeliverAccelerometer({1, 2, 3}, 4.0);
    RunMotionMainQueue();
    EXPECT_TRUE(TakeRegistryEvents().empty());
}

TEST_F(MotionSensorsNewInput, MotionDeviceQueuesLinearAccelerationAttitudeAndGravityAtOneTime)
{
    using namespace iphone::NewInput;
    ASSERT_NE(nullptr, context->motionDevice);
    ASSERT_NE(nullptr, context->gyroscopeDevice);
    MotionDevice& device = *context->motionDevice;
    ASSERT_EQ(1, device.DeviceCommand(kMotionCommandEnable, nullptr, 0));
    kits::coremotion::DeviceMotionSample sample;
    sample.userAcceleration = {0.1, 0.2, 0.3};
    sample.attitude = {0.5, 0.5, 0.5, 0.5};
    sample.gravity = {0, 0, -1};
    kits::coremotion::DeliverDeviceMotion(sample, 2.0);
    RunMotionMainQueue();
    auto events = TakeRegistryEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kInputFormatLinearAcceleration, NewInputField<uint32_t>(events[0], 20));
    EXPECT_EQ(uint16_t(device.GetLinearAccelerationDeviceId()), NewInputField<uint16_t>(events[0], 6));
    EXPECT_EQ(kInputFormatAttitude, NewInputField<uint32_t>(events[1], 20));
    ASSERT_EQ(40u, events[1].size());
    EXPECT_FLOAT_EQ(0.5f, NewInputField<float>(events[1], 36));
    EXPECT_EQ(kInputFormatGravity, NewInputField<uint32_t>(events[2], 20));
    EXPECT_FLOAT_EQ(-1.0f, NewInputField<float>(events[2], 32));
    const double time = NewInputField<double>(events[0], 12);
    EXPECT_EQ(time, NewInputField<double>(events[1], 12));
    EXPECT_EQ(time, NewInputField<double>(events[2], 12));
    EXPECT_NE(basic_string::npos, GetInputDeviceRegistry()->GetDeviceDescription(device.GetAttitudeDeviceId()).find("\"type\":\"Attitude\""));
}

TEST_F(MotionSensorsLegacy, MissingSensorsGiveNoNewInputDevices)
{
    NewInputSettings settings{true, false};
    kits::coremotion::SetSensorsAvailable(true, false, false);
    InitNewInputSystem();
    NewInputContext* context = GetNewInputContext();
    ASSERT_NE(nullptr, context);
    EXPECT_NE(nullptr, context->accelerometerDevice);
    EXPECT_EQ(nullptr, context->gyroscopeDevice);
    EXPECT_EQ(nullptr, context->motionDevice);
    ShutdownNewInputSystem();
    kits::coremotion::SetSensorsAvailable(true, true, true);
}

TEST_F(MotionSensorsLegacy, TheSensorsStartOnlyForTheLegacyInput)
{
    for (const bool disableOldInput : {true, false})
    {
        NewInputSettings settings{false, disableOldInput};
        InitNewInputSystem();
        EXPECT_EQ(!disableOldInput, GetShellMotionManager() != nullptr) << disableOldInput;
        ShutdownNewInputSystem();
    }
}

TEST_F(MotionSensorsLegacy, TheShellReportsSamplesThroughTheEngineInterface)
{
    KestuReportAcceleration(1, 2, 3, 4.5);
    AccelerationEvent event;
    ASSERT_TRUE(GetAccelerationEvent(GetAccelerationEventCount() - 1, event));
    float x, y, z;
    GetLastAcceleration(x, y, z);
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(2.0f, y);
    EXPECT_EQ(3.0f, z);
    KestuReportGyroRotationRate(1, 2, 3);
    KestuReportGyroRotationRateUnbiased(4, 5, 6);
    KestuReportGravity(7, 8, 9);
    KestuReportUserAcceleration(10, 11, 12);
    KestuReportAttitude(0.5f, 0.5f, 0.5f, 0.5f);
    const GyroState& state = GetGyroState();
    EXPECT_EQ(3.0f, state.rotationRate[2]);
    EXPECT_EQ(6.0f, state.rotationRateUnbiased[2]);
    EXPECT_EQ(9.0f, state.gravity[2]);
    EXPECT_EQ(12.0f, state.userAcceleration[2]);
    EXPECT_EQ(0.5f, state.attitude[3]);
}
