// Alerts: a controller with a title, a message and actions. Presented alerts are listed for the
// simulator, which taps an action by title: the alert is dismissed, then the action's handler
// runs, as on the device.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Kits/UIKit/UIViewController.h"

enum UIAlertControllerStyle : NSInteger
{
    UIAlertControllerStyleActionSheet = 0,
    UIAlertControllerStyleAlert = 1,
};

enum UIAlertActionStyle : NSInteger
{
    UIAlertActionStyleDefault = 0,
    UIAlertActionStyleCancel = 1,
    UIAlertActionStyleDestructive = 2,
};

class UIAlertAction : public NSObject
{
    KITS_OBJC_CLASS(UIAlertAction, NSObject)

public:
    using Handler = std::function<void(UIAlertAction*)>;
    static kits::Ref<UIAlertAction> actionWithTitle(const char* title, UIAlertActionStyle style, Handler handler);
    const std::string& title() const { return m_Title; }
    UIAlertActionStyle style() const { return m_Style; }
    const Handler& handler() const { return m_Handler; }

private:
    std::string m_Title;
    UIAlertActionStyle m_Style = UIAlertActionStyleDefault;
    Handler m_Handler;
};

class UIAlertController : public UIViewController
{
    KITS_OBJC_CLASS(UIAlertController, UIViewController)

public:
    static kits::Ref<UIAlertController> alertControllerWithTitle(const char* title, const char* message, UIAlertControllerStyle style);
    const std::string& title() const { return m_Title; }
    const std::string& message() const { return m_Message; }
    UIAlertControllerStyle preferredStyle() const { return m_Style; }
    void addAction(UIAlertAction* action);
    const std::vector<kits::Ref<UIAlertAction>>& actions() const { return m_Actions; }
    void viewDidAppear(bool animated) override;

private:
    std::string m_Title;
    std::string m_Message;
    UIAlertControllerStyle m_Style = UIAlertControllerStyleAlert;
    std::vector<kits::Ref<UIAlertAction>> m_Actions;
};

namespace kits::uikit
{
// The alerts on screen, oldest first.
std::vector<UIAlertController*> PresentedAlerts();
// Dismisses the newest alert that has an action of that title, then runs the action's
// handler; false when no alert on screen has one.
bool TapAlertAction(const char* title);
}
