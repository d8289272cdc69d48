#include "Kits/UIKit/UIAlertController.h"
#include <algorithm>
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"

KITS_OBJC_IMPLEMENT_CLASS(UIAlertAction, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIAlertController, nullptr)

kits::Ref<UIAlertAction> UIAlertAction::actionWithTitle(const char* title, UIAlertActionStyle style, Handler handler)
{
    kits::Ref<UIAlertAction> action = kits::New<UIAlertAction>();
    action->m_Title = title != nullptr ? title : "";
    action->m_Style = style;
    action->m_Handler = std::move(handler);
    return action;
}

kits::Ref<UIAlertController> UIAlertController::alertControllerWithTitle(const char* title, const char* message, UIAlertControllerStyle style)
{
    kits::Ref<UIAlertController> alert = kits::New<UIAlertController>();
    alert->m_Title = title != nullptr ? title : "";
    alert->m_Message = message != nullptr ? message : "";
    alert->m_Style = style;
    return alert;
}

void UIAlertController::addAction(UIAlertAction* action)
{
    if (action != nullptr)
        m_Actions.push_back(kits::Ref<UIAlertAction>(action));
}

namespace
{
void CollectAlerts(UIViewController* controller, std::vector<UIAlertController*>& alerts)
{
    for (UIViewController* c = controller; c != nullptr; c = c->presentedViewController())
    {
        if (UIAlertController* alert = kits::Cast<UIAlertController>(c))
            alerts.push_back(alert);
    }
}
}

void UIAlertController::viewDidAppear(bool)
{
    // The simulator's auto-dismiss answers with the first action on the next turn.
    if (!kits::sim::GetConfig().alertAutoDismiss || m_Actions.empty())
        return;
    kits::Ref<UIAlertController> self(this);
    kits::sim::Schedule(0.0, [self] {
        if (self->presentingViewController() != nullptr && !self->actions().empty())
            kits::uikit::TapAlertAction(self->actions().front()->title().c_str());
    });
}

namespace kits::uikit
{
std::vector<UIAlertController*> PresentedAlerts()
{
    std::vector<UIAlertController*> alerts;
    for (UIWindow* window : UIApplication::sharedApplication()->windows())
        CollectAlerts(window->rootViewController(), alerts);
    return alerts;
}

bool TapAlertAction(const char* title)
{
    std::vector<UIAlertController*> alerts = PresentedAlerts();
    for (size_t i = alerts.size(); i-- > 0;)
    {
        kits::Ref<UIAlertController> alert(alerts[i]);
        for (const kits::Ref<UIAlertAction>& action : alert->actions())
        {
            if (title == nullptr || action->title() != title)
                continue;
            kits::Ref<UIAlertAction> keep = action;
            alert->dismissViewControllerAnimated(true, nullptr);
            if (keep->handler())
                keep->handler()(keep.get());
            return true;
        }
    }
    return false;
}
}
