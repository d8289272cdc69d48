#include <gtest/gtest.h>
#include <vector>
#include "Kits/CoreMotion/CMMotionManager.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
class KitsCoreMotion : public testing::Test
{
protected:
    void SetUp() override { kits::sim::Reset(); }
    void TearDown() override { kits::sim::Reset(); }
};
}

TEST_F(KitsCoreMotion, PullModeKeepsTheLatestSampleOnlyWhileTheSensorRuns)
{
    kits::Ref<CMMotionManager> manager = kits::New<CMMotionManager>();
    kits::coremotion::DeliverAccelerometer({1, 2, 3}, 1.0);
    EXPECT_EQ(nullptr, manager->accelerometerData()); // not started yet

    manager->startAccelerometerUpdates();
    EXPECT_TRUE(manager->isAccelerometerActive());
    EXPECT_EQ(nullptr, manager->accelerometerData()); // no sample since the start
    kits::coremotion::DeliverAccelerometer({1, 2, 3}, 1.5);
    kits::coremotion::DeliverAccelerometer({4, 5, 6}, 2.0);
    ASSERT_NE(nullptr, manager->accelerometerData());
    EXPECT_EQ(4.0, manager->accelerometerData()->acceleration().x);
    EXPECT_EQ(6.0, manager->accelerometerData()->acceleration().z);
    EXPECT_EQ(2.0, manager->accelerometerData()->timestamp());
    // Other sensors are untouched by an accelerometer sample.
    EXPECT_EQ(nullptr, manager->gyroData());
    EXPECT_EQ(nullptr, manager->deviceMotion());

    manager->stopAccelerometerUpdates();
    EXPECT_FALSE(manager->isAccelerometerActive());
    kits::coremotion::DeliverAccelerometer({7, 8, 9}, 3.0);
    EXPECT_EQ(2.0, manager->accelerometerData()->timestamp()); // the last sample stays

    manager->startAccelerometerUpdates();
    EXPECT_EQ(2, manager->accelerometerStartCount());
}

TEST_F(KitsCoreMotion, PushModeRunsTheHandlerOnTheQueueOrAtOnceWithoutOne)
{
    kits::Ref<CMMotionManager> manager = kits::New<CMMotionManager>();
    std::vector<double> gyroRates;
    manager->startGyroUpdatesToQueue(NSOperationQueue::mainQueue(), [&](CMGyroData* data) { gyroRates.push_back(data->rotationRate().y); });
    kits::coremotion::DeliverGyro({0, 0.5, 0}, 1.0);
    kits::coremotion::DeliverGyro({0, 0.75, 0}, 1.1);
    EXPECT_TRUE(gyroRates.empty()); // on the queue's next turn
    ASSERT_NE(nullptr, manager->gyroData());
    EXPECT_EQ(0.75, manager->gyroData()->rotationRate().y);
    kits::sim::RunDue();
    // Each handler call keeps its own sample.
    EXPECT_EQ((std::vector<double>{0.5, 0.75}), gyroRates);

    std::vector<CMDeviceMotion*> motions;
    CMQuaternion attitude = {0, 0, 0, 1};
    manager->startDeviceMotionUpdatesToQueue(nullptr, [&](CMDeviceMotion* motion) {
        motions.push_back(motion);
        attitude = motion->attitude()->quaternion();
    });
    kits::coremotion::DeviceMotionSample sample;
    sample.attitude = {0.5, 0.5, 0.5, 0.5};
    sample.gravity = {0, -1, 0};
    sample.userAcceleration = {0.25, 0, 0};
    sample.rotationRate = {0, 0, 2};
    kits::coremotion::DeliverDeviceMotion(sample, 4.0);
    ASSERT_EQ(1u, motions.size());
    EXPECT_EQ(0.5, attitude.x);
    const CMDeviceMotion* stored = manager->deviceMotion();
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(-1.0, stored->gravity().y);
    EXPECT_EQ(0.25, stored->userAcceleration().x);
    EXPECT_EQ(2.0, stored->rotationRate().z);
    EXPECT_EQ(4.0, stored->timestamp());

    // Stopping drops the handler: a queued call already made still runs, no new one is made.
    manager->stopGyroUpdates();
    kits::coremotion::DeliverGyro({0, 1, 0}, 1.2);
    kits::sim::RunDue();
    EXPECT_EQ(2u, gyroRates.size());
}

TEST_F(KitsCoreMotion, MissingSensorsNeverStartAndResetRestoresThem)
{
    kits::coremotion::SetSensorsAvailable(false, true, false);
    kits::Ref<CMMotionManager> manager = kits::New<CMMotionManager>();
    EXPECT_FALSE(manager->isAccelerometerAvailable());
    EXPECT_TRUE(manager->isGyroAvailable());
    EXPECT_FALSE(manager->isDeviceMotionAvailable());
    manager->startAccelerometerUpdates();
    manager->startDeviceMotionUpdates();
    EXPECT_FALSE(manager->isAccelerometerActive());
    EXPECT_FALSE(manager->isDeviceMotionActive());
    EXPECT_EQ(0, manager->accelerometerStartCount());
    kits::coremotion::DeliverAccelerometer({1, 0, 0}, 1.0);
    EXPECT_EQ(nullptr, manager->accelerometerData());

    kits::sim::Reset();
    EXPECT_TRUE(manager->isAccelerometerAvailable());
    EXPECT_TRUE(manager->isDeviceMotionAvailable());
}

TEST_F(KitsCoreMotion, AReleasedManagerGetsNoMoreSamples)
{
    int calls = 0;
    {
        kits::Ref<CMMotionManager> manager = kits::New<CMMotionManager>();
        manager->startAccelerometerUpdatesToQueue(nullptr, [&](CMAccelerometerData*) { ++calls; });
        kits::coremotion::DeliverAccelerometer({1, 0, 0}, 1.0);
    }
    kits::coremotion::DeliverAccelerometer({1, 0, 0}, 2.0);
    EXPECT_EQ(1, calls);
}
