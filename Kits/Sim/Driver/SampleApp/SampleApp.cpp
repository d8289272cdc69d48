// A minimal application on the simulator: a delegate that makes a window with a root
// controller, counts display-link frames while active and prints what happens to it.
#include <cmath>
#include <cstdio>
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/QuartzCore/CADisplayLink.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UITouch.h"
#include "Kits/UIKit/UIViewController.h"

namespace
{
class SampleView : public UIView
{
    KITS_OBJC_CLASS(SampleView, UIView)

public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, UIEvent*) override { Print("touchesBegan", touches); }
    void touchesMoved(const UITouchSet& touches, UIEvent*) override { Print("touchesMoved", touches); }
    void touchesEnded(const UITouchSet& touches, UIEvent*) override { Print("touchesEnded", touches); }

private:
    void Print(const char* what, const UITouchSet& touches)
    {
        for (UITouch* touch : touches)
        {
            const CGPoint p = touch->locationInView(this);
            printf("-> %s %g,%g\n", what, p.x, p.y);
        }
    }
};
KITS_OBJC_IMPLEMENT_CLASS(SampleView, nullptr)

class SampleRootController : public UIViewController
{
    KITS_OBJC_CLASS(SampleRootController, UIViewController)

public:
    void loadView() override
    {
        kits::Ref<SampleView> view = kits::New<SampleView>(UIScreen::mainScreen()->bounds());
        setView(view.get());
    }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override
    {
        const CGAffineTransform t = coordinator->targetTransform();
        printf("-> viewWillTransitionToSize %gx%g rotation %ld\n", size.width, size.height, std::lround(std::atan2(t.b, t.a) * 180 / M_PI));
        coordinator->animateAlongsideTransition(nullptr, [](UIViewControllerTransitionCoordinator*) {
            printf("-> transition completed, screen %gx%g\n", UIScreen::mainScreen()->bounds().size.width, UIScreen::mainScreen()->bounds().size.height);
        });
    }
};
KITS_OBJC_IMPLEMENT_CLASS(SampleRootController, nullptr)

class KitsSampleAppDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(KitsSampleAppDelegate, UIApplicationDelegate)

public:
    bool applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        puts("-> willFinishLaunching");
        return true;
    }
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        puts("-> didFinishLaunching");
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setRootViewController(kits::New<SampleRootController>().get());
        m_Window->makeKeyAndVisible();
        m_Link = CADisplayLink::displayLinkWithTarget(this, "tick:");
        m_Link->addToRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
        return true;
    }
    void applicationDidBecomeActive(UIApplication*) override
    {
        m_Active = true;
        puts("-> didBecomeActive");
    }
    void applicationWillResignActive(UIApplication*) override
    {
        m_Active = false;
        printf("-> willResignActive after %d frames\n", m_Frames);
    }
    void applicationDidEnterBackground(UIApplication*) override { puts("-> didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication*) override { puts("-> willEnterForeground"); }
    void applicationDidReceiveMemoryWarning(UIApplication*) override { puts("-> didReceiveMemoryWarning"); }
    void applicationWillTerminate(UIApplication*) override
    {
        printf("-> willTerminate after %d frames\n", m_Frames);
        m_Link->invalidate();
    }
    UIWindow* window() const override { return m_Window.get(); }

    void tick(CADisplayLink*)
    {
        if (!m_Active)
            return;
        ++m_Frames;
        kits::sim::NoteFrame();
    }

private:
    kits::Ref<UIWindow> m_Window;
    kits::Ref<CADisplayLink> m_Link;
    bool m_Active = false;
    int m_Frames = 0;
};

void AddDelegateMethods(kits::objc::Class* cls)
{
    kits::objc::class_addMethod(cls, "tick:", std::function<void(kits::objc::Object*, CADisplayLink*)>([](kits::objc::Object* self, CADisplayLink* link) {
        static_cast<KitsSampleAppDelegate*>(self)->tick(link);
    }));
}
KITS_OBJC_IMPLEMENT_CLASS(KitsSampleAppDelegate, &AddDelegateMethods)
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    kits::sim::ApplyArguments(argc, argv);
    const int status = UIApplicationMain(argc, argv, nullptr, "KitsSampleAppDelegate");
    printf("-> exit %d\n", status);
    return status;
}
