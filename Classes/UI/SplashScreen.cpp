#include "Classes/UI/SplashScreen.h"
#include <cstdio>
#include <cstring>
#include "Classes/Kestu/DisplayManager.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIStoryboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
kits::Ref<SplashScreen> s_SplashView;
kits::Ref<UIViewController> s_SplashController;
kits::Ref<ActivityIndicator> s_ActivityIndicator;
// Set by create:.
bool s_SplashRotates = false;
bool s_SplashUsesDefaultLaunchScreen = false;
NSInteger s_SplashFixedOrientation = 1;
int s_SplashIdiom = 0;

void ResetSplashScreenState()
{
    s_SplashView = nullptr;
    s_SplashController = nullptr;
    s_ActivityIndicator = nullptr;
    s_SplashRotates = false;
    s_SplashUsesDefaultLaunchScreen = false;
    s_SplashFixedOrientation = 1;
    s_SplashIdiom = 0;
}

// The Info.plist launch storyboard name without its extension, when the bundle holds it compiled.
kits::Ref<NSString> SplashLaunchStoryboardInBundle()
{
    const NSString* name = kits::Cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UILaunchStoryboardName"));
    if (name == nullptr)
        return nullptr;
    kits::Ref<NSString> base = name->stringByDeletingPathExtension();
    if (!NSBundle::mainBundle()->pathForResource(base->utf8().c_str(), "storyboardc"))
        return nullptr;
    return base;
}

bool SplashHasPortrait(const OrientationMask& mask)
{
    return mask.portrait || mask.portraitUpsideDown;
}

bool SplashHasLandscape(const OrientationMask& mask)
{
    return mask.landscapeLeft || mask.landscapeRight;
}

kits::Ref<UIImage> SplashFindLaunchImage(const std::vector<std::string>& candidates)
{
    for (const std::string& name : candidates)
    {
        if (kits::Ref<UIImage> image = UIImage::imageNamed(name.c_str()))
            return image;
    }
    for (const std::string& name : candidates)
    {
        if (kits::Ref<UIImage> image = UIImage::imageNamed(name.c_str()))
            return image;
        if (kits::Ref<NSString> path = NSBundle::mainBundle()->pathForResource(name.c_str(), "png"))
        {
            if (kits::Ref<UIImage> image = UIImage::imageWithContentsOfFile(path->utf8().c_str()))
                return image;
        }
    }
    return nullptr;
}
}

KITS_OBJC_IMPLEMENT_CLASS(SplashScreen, [](kits::objc::Class*) { kits::sim::AddResetHook(&ResetSplashScreenState); })
KITS_OBJC_IMPLEMENT_CLASS(SplashScreenController, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(ActivityIndicator, nullptr)

std::vector<std::string> LaunchImageCandidates(int idiom, const OrientationMask& mask, CGSize size, NSInteger orientation, CGFloat scale)
{
    const char* suffix;
    if ((orientation == 1 || orientation == 2) && SplashHasPortrait(mask))
        suffix = "-Portrait";
    else if ((orientation == 3 || orientation == 4) && SplashHasLandscape(mask))
        suffix = "-Landscape";
    else
        suffix = SplashHasPortrait(mask) ? "-Portrait" : "-Landscape";
    const std::string orient = suffix;
    std::vector<std::string> names;
    if (idiom == 1)
    {
        names.push_back("LaunchImage-700" + orient + (scale > 1 ? "@2x" : "") + "~ipad");
        names.push_back("LaunchImage");
        return names;
    }
    const auto sized = [&](double points) { return size.width == points || size.height == points; };
    if (sized(568))
    {
        names.push_back("LaunchImage-700-568h@2x");
        names.push_back("LaunchImage~568h");
    }
    else if (sized(667))
    {
        if (scale < 2)
            names.push_back("LaunchImage-800-667h");
        names.push_back("LaunchImage-800-667h@2x");
        names.push_back("LaunchImage~667h");
    }
    else if (sized(736))
    {
        if (scale < 3)
            names.push_back("LaunchImage-800" + orient + "-736h");
        names.push_back("LaunchImage-800" + orient + "-736h@3x");
        names.push_back("LaunchImage~736h");
    }
    else if (sized(812))
    {
        if (scale < 3)
            names.push_back("LaunchImage-1100" + orient + "-2436h");
        names.push_back("LaunchImage-1100" + orient + "-2436h@3x");
    }
    if (scale > 1)
        names.push_back("LaunchImage@2x");
    names.push_back("LaunchImage");
    return names;
}

// ---- SplashScreen ----

SplashScreen* SplashScreen::Instance()
{
    return s_SplashView.get();
}

void SplashScreen::updateOrientation(NSInteger orientation, OrientationMask mask)
{
    UIScreen* screen = UIScreen::mainScreen();
    const double contentScale = ScreenContentScale(screen);
    const CGRect bounds = this->bounds();
    KestuSetScreenSizeAndOrientation(int32_t(bounds.size.width * contentScale), int32_t(bounds.size.height * contentScale), int32_t(orientation));
    if (SplashLaunchStoryboardInBundle())
        return;
    const char* nibName = s_SplashIdiom == 0 ? "LaunchScreen-iPhone" : s_SplashIdiom == 1 ? "LaunchScreen-iPad" : nullptr;
    if (nibName != nullptr && NSBundle::mainBundle()->pathForResource(nibName, "nib") && s_SplashUsesDefaultLaunchScreen)
    {
        if (!m_XibView)
        {
            kits::Ref<UINib> nib = UINib::nibWithNibName(nibName, nullptr);
            kits::Ref<NSArray> objects = nib ? nib->instantiateWithOwner(nullptr, nullptr) : nullptr;
            UIView* first = objects ? kits::Cast<UIView>(objects->firstObject()) : nullptr;
            if (first != nullptr)
            {
                m_XibView = kits::Ref<UIView>(first);
                addSubview(first);
            }
        }
        return;
    }
    const std::vector<std::string> candidates = LaunchImageCandidates(s_SplashIdiom, mask, screen->bounds().size, orientation, screen->scale());
    kits::Ref<UIImage> image = SplashFindLaunchImage(candidates);
    if (!image)
        return;
    if (m_ImageView)
        m_ImageView->setImage(image.get());
    else
    {
        m_ImageView = kits::New<UIImageView>();
        m_ImageView->setImage(image.get());
        addSubview(m_ImageView.get());
    }
}

void SplashScreen::layoutSubviews()
{
    if (m_XibView)
        m_XibView->setFrame(bounds());
    else if (m_ImageView)
        m_ImageView->setFrame(bounds());
}

void SplashScreen::FreeSubviews()
{
    if (m_ImageView)
        m_ImageView->removeFromSuperview();
    if (m_XibView)
        m_XibView->removeFromSuperview();
    m_ImageView = nullptr;
    m_XibView = nullptr;
}

// ---- SplashScreenController ----

UIViewController* SplashScreenController::Instance()
{
    return s_SplashController.get();
}

void SplashScreenController::create(UIWindow* window)
{
    OrientationMask mask;
    const NSArray* orientations = kits::Cast<NSArray>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UISupportedInterfaceOrientations"));
    // A bundle that lists no orientations asked for none the device lacks: portrait, quietly.
    if (orientations == nullptr)
        mask.portrait = true;
    else
    {
        const auto contains = [orientations](const char* name) {
            for (const kits::Ref<NSObject>& object : orientations->objects())
            {
                const NSString* text = kits::Cast<NSString>(object.get());
                if (text != nullptr && text->utf8() == name)
                    return true;
            }
            return false;
        };
        mask.portrait = contains("UIInterfaceOrientationPortrait");
        mask.portraitUpsideDown = contains("UIInterfaceOrientationPortraitUpsideDown");
        mask.landscapeLeft = contains("UIInterfaceOrientationLandscapeRight");
        mask.landscapeRight = contains("UIInterfaceOrientationLandscapeLeft");
    }
    UIDevice* device = UIDevice::currentDevice();
    s_SplashIdiom = device->respondsToSelector("userInterfaceIdiom") ? int(device->userInterfaceIdiom()) : 0;

    if (!DeviceSupportsUpsideDown())
    {
        mask.portraitUpsideDown = false;
        if (mask.mask() == 0)
        {
            mask.portrait = true;
            puts("This device does not support UpsideDown orientation, so we switched to Portrait.");
        }
    }

    UIScreen* screen = UIScreen::mainScreen();
    const CGSize screenSize = screen->bounds().size;
    s_SplashRotates = s_SplashIdiom != 0 || screenSize.width == 736 || screenSize.height == 736 || kits::sim::SystemVersionAtLeast(11);

    const char* storyboardName = KestuGetLaunchStoryboardName();
    s_SplashUsesDefaultLaunchScreen = storyboardName != nullptr && strcmp(storyboardName, s_SplashIdiom == 0 ? "LaunchScreen-iPhone" : "LaunchScreen-iPad") == 0;
    s_SplashFixedOrientation = s_SplashUsesDefaultLaunchScreen && !SplashHasPortrait(mask) ? 3 : 1;

    s_SplashView = kits::New<SplashScreen>();
    s_SplashView->setFrame(screen->bounds());
    s_SplashView->setContentScaleFactor(screen->scale());
    if (s_SplashRotates)
    {
        s_SplashView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        s_SplashView->setAutoresizesSubviews(true);
    }
    else if (SplashHasPortrait(mask))
    {
        mask.landscapeLeft = false;
        mask.landscapeRight = false;
    }
    if (!s_SplashRotates && s_SplashUsesDefaultLaunchScreen && mask.landscapeRight)
    {
        if (mask.landscapeLeft)
            mask.landscapeRight = false;
        else
            s_SplashFixedOrientation = 4;
    }
    m_SupportedOrientations = mask;

    setView(s_SplashView.get());
    window->setRootViewController(this);
    window->addSubview(s_SplashView.get());
    window->bringSubviewToFront(s_SplashView.get());

    s_SplashView->updateOrientation(ViewControllerOrientation(this), m_SupportedOrientations);

    NSInteger target = s_SplashRotates ? ViewControllerOrientation(this) : s_SplashFixedOrientation;
    if (s_SplashIdiom == 0 && s_SplashRotates && !s_SplashUsesDefaultLaunchScreen &&
        (screenSize.width == 568 || screenSize.height == 568 || screenSize.width == 667 || screenSize.height == 667))
        target = 1;
    ApplyOrientationTransform(this, s_SplashView.get(), target);
}

void SplashScreenController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator)
{
    const NSInteger to = OrientationAfterTransform(ViewControllerOrientation(this), coordinator != nullptr ? coordinator->targetTransform() : CGAffineTransform{0, 0, 0, 0, 0, 0});
    if (s_SplashRotates && s_SplashView)
        s_SplashView->updateOrientation(to, m_SupportedOrientations);
    if (coordinator != nullptr)
    {
        kits::Ref<SplashScreenController> self(this);
        coordinator->animateAlongsideTransition(nullptr, [self](UIViewControllerTransitionCoordinator*) {
            if (!s_SplashRotates && s_SplashView)
                ApplyOrientationTransform(self.get(), s_SplashView.get(), s_SplashFixedOrientation);
        });
    }
    KestuViewControllerBase::viewWillTransitionToSize(size, coordinator);
}

// ---- ActivityIndicator ----

ActivityIndicator* ActivityIndicator::Instance()
{
    return s_ActivityIndicator.get();
}

void ActivityIndicator::show(UIView* parent)
{
    m_Parent = parent;
    if (parent != nullptr)
        parent->addSubview(this);
    startAnimating();
}

void ActivityIndicator::layoutSubviews()
{
    if (m_Parent == nullptr)
        return;
    const CGRect bounds = m_Parent->bounds();
    setCenter(CGPointMake(bounds.size.width / 2, bounds.size.height / 2));
}

// ---- C functions ----

void ShowSplashScreen(UIWindow* window)
{
    if (kits::Ref<NSString> name = SplashLaunchStoryboardInBundle())
    {
        kits::Ref<UIStoryboard> storyboard = UIStoryboard::storyboardWithName(name->utf8().c_str(), NSBundle::mainBundle());
        if (storyboard)
        {
            if (storyboard->respondsToSelector("instantiateInitialViewControllerWithCreator:"))
                s_SplashController = storyboard->instantiateInitialViewControllerWithCreator([](NSCoder* coder) -> kits::Ref<UIViewController> {
                    return kits::New<KestuViewControllerStoryboard>(coder);
                });
            else
                s_SplashController = storyboard->instantiateInitialViewController();
            window->setRootViewController(s_SplashController.get());
        }
    }
    else
    {
        kits::Ref<SplashScreenController> controller = kits::New<SplashScreenController>();
        s_SplashController = controller;
        controller->create(window);
    }
    window->makeKeyAndVisible();
}

void HideSplashScreen()
{
    if (s_SplashView)
    {
        s_SplashView->removeFromSuperview();
        s_SplashView->FreeSubviews();
    }
    s_SplashView = nullptr;
    s_SplashController = nullptr;
}

void ShowActivityIndicator(UIView* parent, int style)
{
    if (style < 0 || s_ActivityIndicator)
        return;
    s_ActivityIndicator = kits::New<ActivityIndicator>(NSInteger(style));
    s_ActivityIndicator->setContentScaleFactor(UIScreen::mainScreen()->scale());
    s_ActivityIndicator->show(parent);
}

void HideActivityIndicator()
{
    if (!s_ActivityIndicator)
        return;
    s_ActivityIndicator->stopAnimating();
    s_ActivityIndicator->removeFromSuperview();
    s_ActivityIndicator = nullptr;
}
