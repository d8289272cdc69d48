// The small UIKit classes: pasteboard, trait collection, screens and their coordinate spaces.
#include <algorithm>
#include <cmath>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIPasteboard.h"
#include "Kits/UIKit/UIScreen.h"

const char* const UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace
{
kits::Ref<UIPasteboard> s_Pasteboard;
// Windows torn down at process exit still ask for the screen.
kits::ProcessRef<UIScreen> s_MainScreen;
std::vector<kits::Ref<UIScreen>> s_OtherScreens;

void AddTraitMethods(kits::objc::Class* cls)
{
    kits::objc::class_addMethod<NSInteger>(cls, "forceTouchCapability", std::function<NSInteger(kits::objc::Object*)>([](kits::objc::Object* self) {
        return NSInteger(static_cast<UITraitCollection*>(self)->forceTouchCapability());
    }));
    kits::objc::class_addMethod<NSInteger>(cls, "displayGamut", std::function<NSInteger(kits::objc::Object*)>([](kits::objc::Object* self) {
        return NSInteger(static_cast<UITraitCollection*>(self)->displayGamut());
    }), [] { return kits::sim::SystemVersionAtLeast(10); });
}

void AddScreenMethods(kits::objc::Class* cls)
{
    kits::sim::AddResetHook([] {
        s_MainScreen.ref = nullptr;
        s_OtherScreens.clear();
    });
    kits::objc::class_addMethod<NSInteger>(cls, "maximumFramesPerSecond", std::function<NSInteger(kits::objc::Object*)>([](kits::objc::Object* self) {
        return static_cast<UIScreen*>(self)->maximumFramesPerSecond();
    }), [] { return kits::sim::SystemVersionAtLeast(10, 3); });
}
}

KITS_OBJC_IMPLEMENT_CLASS(UIPasteboard, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_Pasteboard = nullptr; }); })
KITS_OBJC_IMPLEMENT_CLASS(UITraitCollection, &AddTraitMethods)
KITS_OBJC_IMPLEMENT_CLASS(UIScreenMode, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UICoordinateSpace, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIScreen, &AddScreenMethods)

UIPasteboard* UIPasteboard::generalPasteboard()
{
    if (!s_Pasteboard)
        s_Pasteboard = kits::New<UIPasteboard>();
    return s_Pasteboard.get();
}

UIForceTouchCapability UITraitCollection::forceTouchCapability() const
{
    return kits::sim::GetConfig().forceTouchAvailable ? UIForceTouchCapabilityAvailable : UIForceTouchCapabilityUnavailable;
}

UIDisplayGamut UITraitCollection::displayGamut() const
{
    return kits::sim::GetConfig().displayP3 ? UIDisplayGamutP3 : UIDisplayGamutSRGB;
}

// The interface space's origin sits at the fixed space's (0,0) in portrait, (W,0) in landscape
// right (3), (0,H) in landscape left (4) and (W,H) upside down.
CGPoint UICoordinateSpace::convertPointToCoordinateSpace(CGPoint point, const UICoordinateSpace* other) const
{
    if (m_Screen == nullptr || other == nullptr || other->m_Fixed == m_Fixed)
        return point;
    const CGSize fixed = m_Screen->fixedSize();
    const NSInteger orientation = m_Screen->interfaceOrientation();
    if (!m_Fixed) // interface → fixed
    {
        switch (orientation)
        {
            case UIInterfaceOrientationLandscapeRight: return CGPointMake(fixed.width - point.y, point.x);
            case UIInterfaceOrientationLandscapeLeft: return CGPointMake(point.y, fixed.height - point.x);
            case UIInterfaceOrientationPortraitUpsideDown: return CGPointMake(fixed.width - point.x, fixed.height - point.y);
            default: return point;
        }
    }
    switch (orientation) // fixed → interface
    {
        case UIInterfaceOrientationLandscapeRight: return CGPointMake(point.y, fixed.width - point.x);
        case UIInterfaceOrientationLandscapeLeft: return CGPointMake(fixed.height - point.y, point.x);
        case UIInterfaceOrientationPortraitUpsideDown: return CGPointMake(fixed.width - point.x, fixed.height - point.y);
        default: return point;
    }
}

CGRect UICoordinateSpace::bounds() const
{
    if (m_Screen == nullptr)
        return CGRectZero;
    return m_Fixed ? CGRectMake(0, 0, m_Screen->fixedSize().width, m_Screen->fixedSize().height) : m_Screen->bounds();
}

UIScreen::UIScreen()
{
    m_CoordinateSpace = kits::New<UICoordinateSpace>(this, false);
    m_FixedSpace = kits::New<UICoordinateSpace>(this, true);
}

void UIScreen::applyConfiguration()
{
    const kits::sim::Config& config = kits::sim::GetConfig();
    m_FixedSize = CGSizeMake(config.screenWidth, config.screenHeight);
    m_Scale = config.screenScale;
    m_NativeScale = config.screenNativeScale;
    m_Mode = kits::New<UIScreenMode>(CGSizeMake(std::round(m_FixedSize.width * m_NativeScale), std::round(m_FixedSize.height * m_NativeScale)));
}

kits::Ref<UIScreen> UIScreen::screenWithSize(CGSize points, CGFloat scale)
{
    kits::Ref<UIScreen> screen = kits::New<UIScreen>();
    screen->m_FixedSize = points;
    screen->m_Scale = scale;
    screen->m_NativeScale = scale;
    screen->m_Mode = kits::New<UIScreenMode>(CGSizeMake(std::round(points.width * scale), std::round(points.height * scale)));
    return screen;
}

UIScreen* UIScreen::mainScreen()
{
    if (!s_MainScreen.ref)
    {
        s_MainScreen.ref = kits::New<UIScreen>();
        s_MainScreen.ref->applyConfiguration();
    }
    return s_MainScreen.ref.get();
}

std::vector<UIScreen*> UIScreen::screens()
{
    std::vector<UIScreen*> screens = {mainScreen()};
    for (const kits::Ref<UIScreen>& screen : s_OtherScreens)
        screens.push_back(screen.get());
    return screens;
}

kits::Ref<UITraitCollection> UIScreen::traitCollection() const
{
    return kits::New<UITraitCollection>();
}

CGRect UIScreen::bounds() const
{
    if (UIInterfaceOrientationIsLandscape(m_InterfaceOrientation))
        return CGRectMake(0, 0, m_FixedSize.height, m_FixedSize.width);
    return CGRectMake(0, 0, m_FixedSize.width, m_FixedSize.height);
}

NSInteger UIScreen::maximumFramesPerSecond() const
{
    const int32_t rate = kits::sim::GetConfig().maximumFramesPerSecond;
    return rate > 0 ? rate : 60;
}

namespace kits::uikit
{
void ConnectScreen(UIScreen* screen)
{
    if (screen == nullptr || screen == UIScreen::mainScreen())
        return;
    if (std::find(s_OtherScreens.begin(), s_OtherScreens.end(), kits::Ref<UIScreen>(screen)) != s_OtherScreens.end())
        return;
    s_OtherScreens.push_back(kits::Ref<UIScreen>(screen));
    NSNotificationCenter::defaultCenter()->postNotificationName(UIScreenDidConnectNotification, screen);
}

void DisconnectScreen(UIScreen* screen)
{
    auto it = std::find(s_OtherScreens.begin(), s_OtherScreens.end(), kits::Ref<UIScreen>(screen));
    if (it == s_OtherScreens.end())
        return;
    kits::Ref<UIScreen> keep = *it;
    s_OtherScreens.erase(it);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIScreenDidDisconnectNotification, screen);
}

int InterfaceAngleDegrees(NSInteger orientation)
{
    switch (orientation)
    {
        case UIInterfaceOrientationLandscapeRight: return 90;
        case UIInterfaceOrientationPortraitUpsideDown: return 180;
        case UIInterfaceOrientationLandscapeLeft: return 270;
        default: return 0;
    }
}

CGAffineTransform TransformBetween(NSInteger from, NSInteger to)
{
    int degrees = (InterfaceAngleDegrees(to) - InterfaceAngleDegrees(from) + 360) % 360;
    if (degrees > 180)
        degrees -= 360;
    if (degrees == 0)
        return CGAffineTransformIdentity;
    // Exact quarter turns: no rounding noise in the components.
    switch (degrees)
    {
        case 90: return CGAffineTransform{0, 1, -1, 0, 0, 0};
        case -90: return CGAffineTransform{0, -1, 1, 0, 0, 0};
        default: return CGAffineTransform{-1, 0, 0, -1, 0, 0};
    }
}
}
