#include <gtest/gtest.h>
#include "Kits/AVKit/AVKit.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/UIKit/UIScreen.h"

namespace
{
// Records the dismissals it is asked to animate.
class DismissalDelegate : public NSObject
{
    KITS_OBJC_CLASS(DismissalDelegate, NSObject)

public:
    std::vector<bool> beingDismissed;
};
KITS_OBJC_IMPLEMENT_CLASS(DismissalDelegate, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "animationControllerForDismissedController:",
        std::function<NSObject*(kits::objc::Object*, UIViewController*)>([](kits::objc::Object* self, UIViewController* dismissed) -> NSObject* {
            static_cast<DismissalDelegate*>(self)->beingDismissed.push_back(dismissed->isBeingDismissed());
            return nullptr;
        }));
})

class KitsAVKit : public foundationtest::SimulatorTest
{
};
}

TEST_F(KitsAVKit, ThePlayerControllerKeepsItsSettingsAndLayer)
{
    kits::Ref<AVPlayerViewController> controller = kits::New<AVPlayerViewController>();
    EXPECT_TRUE(controller->showsPlaybackControls());
    EXPECT_TRUE(controller->allowsPictureInPicturePlayback());
    EXPECT_EQ(AVLayerVideoGravityResizeAspect, controller->videoGravity());
    controller->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(nullptr);
    controller->setPlayer(player.get());
    EXPECT_EQ(player.get(), controller->playerLayer()->player());
    EXPECT_EQ(AVLayerVideoGravityResizeAspectFill, controller->playerLayer()->videoGravity());
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.width, controller->view()->bounds().size.width);
}

// Methods put into the class's table at run time answer the orientation and status-bar questions.
TEST_F(KitsAVKit, ReplacedOrientationAndStatusBarMethodsAnswer)
{
    kits::Ref<AVPlayerViewController> controller = kits::New<AVPlayerViewController>();
    const UIInterfaceOrientationMask plain = controller->supportedInterfaceOrientations();
    EXPECT_FALSE(controller->prefersStatusBarHidden());
    kits::objc::Class* cls = AVPlayerViewController::staticClass();
    cls->addMethod("supportedInterfaceOrientations",
        std::any(std::function<UIInterfaceOrientationMask(kits::objc::Object*)>([](kits::objc::Object*) { return UIInterfaceOrientationMaskLandscapeLeft; })));
    cls->addMethod("prefersStatusBarHidden", std::any(std::function<bool(kits::objc::Object*)>([](kits::objc::Object*) { return true; })));
    EXPECT_EQ(UIInterfaceOrientationMaskLandscapeLeft, controller->supportedInterfaceOrientations());
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    cls->removeMethod("supportedInterfaceOrientations");
    cls->removeMethod("prefersStatusBarHidden");
    EXPECT_EQ(plain, controller->supportedInterfaceOrientations());
}

// A presented controller is being presented while it appears; dismissing it asks its
// transitioning delegate for the animator while it is being dismissed.
TEST_F(KitsAVKit, DismissalAsksTheTransitioningDelegate)
{
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    kits::Ref<UIViewController> root = kits::New<UIViewController>();
    window->setRootViewController(root.get());
    window->makeKeyAndVisible();
    kits::Ref<AVPlayerViewController> controller = kits::New<AVPlayerViewController>();
    kits::Ref<DismissalDelegate> delegate = kits::New<DismissalDelegate>();
    controller->setTransitioningDelegate(delegate.get());
    root->presentViewController(controller.get(), false, nullptr);
    EXPECT_EQ(controller.get(), root->presentedViewController());
    EXPECT_FALSE(controller->isBeingPresented());
    controller->dismissViewControllerAnimated(false, nullptr);
    EXPECT_EQ(std::vector<bool>{true}, delegate->beingDismissed);
    EXPECT_FALSE(controller->isBeingDismissed());
    EXPECT_EQ(nullptr, root->presentedViewController());
}
