#include <gtest/gtest.h>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/QuartzCore/CADisplayLink.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"

namespace
{
class TickTarget : public NSObject
{
    KITS_OBJC_CLASS(TickTarget, NSObject)

public:
    int ticks = 0;
    double lastTimestamp = 0;
};
KITS_OBJC_IMPLEMENT_CLASS(TickTarget, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "tick:", std::function<void(kits::objc::Object*, CADisplayLink*)>([](kits::objc::Object* self, CADisplayLink* link) {
        ++static_cast<TickTarget*>(self)->ticks;
        static_cast<TickTarget*>(self)->lastTimestamp = link->timestamp();
    }));
})

class KitsDisplayLink : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
        m_Target = kits::New<TickTarget>();
        m_Link = CADisplayLink::displayLinkWithTarget(m_Target.get(), "tick:");
    }
    void TearDown() override { m_Link->invalidate(); }

    int TicksInOneSecond(const char* mode = NSDefaultRunLoopMode)
    {
        m_Link->addToRunLoop(NSRunLoop::currentRunLoop(), mode);
        const int before = m_Target->ticks;
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(1.0).get());
        return m_Target->ticks - before;
    }

    kits::Ref<TickTarget> m_Target;
    kits::Ref<CADisplayLink> m_Link;
};

TEST_F(KitsDisplayLink, OneVirtualSecondGivesTheFrameRate)
{
    const struct
    {
        NSInteger preferred;
        int ticks;
        NSInteger interval;
    } cases[] = {{60, 60, 1}, {30, 30, 2}, {0, 60, 1}, {20, 20, 3}, {120, 60, 1}};
    for (const auto& c : cases)
    {
        m_Link->setPreferredFramesPerSecond(c.preferred);
        EXPECT_EQ(c.interval, m_Link->frameInterval()) << c.preferred;
        EXPECT_EQ(c.ticks, TicksInOneSecond()) << c.preferred;
    }
    EXPECT_DOUBLE_EQ(kits::sim::Uptime(), m_Target->lastTimestamp);
    EXPECT_DOUBLE_EQ(1.0 / 60.0, m_Link->duration());
}

TEST_F(KitsDisplayLink, APausedLinkGivesNoTicksAndAnInvalidatedOneLetsGo)
{
    m_Link->setPaused(true);
    EXPECT_EQ(0, TicksInOneSecond());
    m_Link->setPaused(false);
    EXPECT_EQ(60, TicksInOneSecond());
    const int32_t count = m_Target->retainCount();
    m_Link->invalidate();
    EXPECT_EQ(count - 1, m_Target->retainCount());
    EXPECT_EQ(0u, kits::sim::PendingCount());
}

TEST_F(KitsDisplayLink, CommonModesFireInsideRunUntilDate)
{
    EXPECT_EQ(60, TicksInOneSecond(NSRunLoopCommonModes));
}

TEST_F(KitsDisplayLink, PreferredFramesPerSecondIsMissingOnVersion9AndCanBeAdded)
{
    kits::sim::GetConfig().systemVersion = "9.3";
    EXPECT_FALSE(m_Link->respondsToSelector("setPreferredFramesPerSecond:"));
    // The shell's start-up hook: 60 ÷ fps in single precision, truncated, as the frame interval.
    kits::objc::Class* cls = CADisplayLink::staticClass();
    ASSERT_TRUE(kits::objc::class_addMethod(cls, "setPreferredFramesPerSecond:", std::function<void(kits::objc::Object*, NSInteger)>([](kits::objc::Object* self, NSInteger fps) {
        kits::objc::objc_msgSend<void, NSInteger>(self, "setFrameInterval:", NSInteger(60.0f / float(fps)));
    })));
    kits::objc::objc_msgSend<void, NSInteger>(m_Link.get(), "setPreferredFramesPerSecond:", 20);
    EXPECT_EQ(3, m_Link->frameInterval());
    EXPECT_EQ(20, TicksInOneSecond());
    kits::sim::GetConfig().systemVersion = "14.4";
    EXPECT_TRUE(m_Link->respondsToSelector("preferredFramesPerSecond"));
    cls->removeMethod("setPreferredFramesPerSecond:");
}
}
