#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"

namespace renderplugin_test
{
std::vector<std::string> s_Calls;

// Answers only onFrameResolved.
class FrameOnlyDelegate : public RenderPluginDelegate
{
    KITS_OBJC_CLASS(FrameOnlyDelegate, RenderPluginDelegate)

public:
    void onFrameResolved() override { s_Calls.push_back("frame"); }
    void didBecomeActive(NSNotification*) override { s_Calls.push_back("frame-only active"); }
    void mainDisplayInited(KestuDisplaySurfaceBase*) override { s_Calls.push_back("frame-only inited"); }
};

// Answers the life cycle and the surface calls.
class FullDelegate : public RenderPluginDelegate
{
    KITS_OBJC_CLASS(FullDelegate, RenderPluginDelegate)

public:
    void mainDisplayInited(KestuDisplaySurfaceBase* surface) override
    {
        RenderPluginDelegate::mainDisplayInited(surface);
        s_Calls.push_back("full inited");
    }
    void onFrameResolved() override { s_Calls.push_back("full frame"); }
    void didBecomeActive(NSNotification*) override { s_Calls.push_back("full active"); }
};

void SetUpFrameOnly(kits::objc::Class* cls)
{
    // The base answers mainDisplayInited:; this class removes nothing, it only adds.
    AddRenderPluginDelegateMethods(cls, {"onFrameResolved"});
}

void SetUpFull(kits::objc::Class* cls)
{
    AddRenderPluginDelegateMethods(cls, {"onFrameResolved", "didBecomeActive:"});
}

KITS_OBJC_IMPLEMENT_CLASS(FrameOnlyDelegate, &SetUpFrameOnly)
KITS_OBJC_IMPLEMENT_CLASS(FullDelegate, &SetUpFull)
}

using namespace renderplugin_test;

TEST(RenderPluginDelegate, ArrayDelegateForwardsOnlyWhatEachAnswers)
{
    kits::sim::Reset();
    s_Calls.clear();
    kits::Ref<FrameOnlyDelegate> frameOnly = kits::New<FrameOnlyDelegate>();
    kits::Ref<FullDelegate> full = kits::New<FullDelegate>();
    kits::Ref<RenderPluginArrayDelegate> array = kits::New<RenderPluginArrayDelegate>();
    array->setDelegateArray(kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{frameOnly, full}).get());
    auto* surface = reinterpret_cast<KestuDisplaySurfaceBase*>(0x1234);

    array->mainDisplayInited(surface);
    EXPECT_EQ(surface, array->mainDisplaySurface());
    EXPECT_EQ(surface, full->mainDisplaySurface());
    array->onFrameResolved();
    array->onAfterMainDisplaySurfaceRecreate();
    // The array delegate listens to the life cycle itself and forwards it.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillTerminateNotification, nullptr);

    const std::vector<std::string> expected = {"frame-only inited", "full inited", "frame", "full frame", "full active", "full active"};
    EXPECT_EQ(expected, s_Calls);
    // The full delegate registered itself once (through its own mainDisplayInited:) and hears
    // the activation directly too; the frame-only one answers no life-cycle selector.
    EXPECT_FALSE(frameOnly->respondsToSelector("didBecomeActive:"));
    EXPECT_TRUE(array->respondsToSelector("willTerminate:"));
    EXPECT_FALSE(array->respondsToSelector("didFinishLaunching:"));
    kits::sim::Reset();
}
