#include "Kits/UIKit/UIToolbar.h"

KITS_OBJC_IMPLEMENT_CLASS(UIBarButtonItem, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIToolbar, nullptr)

kits::Ref<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(NSInteger item, NSObject* target, const char* action)
{
    kits::Ref<UIBarButtonItem> button = kits::New<UIBarButtonItem>();
    button->m_SystemItem = item;
    button->m_Target = target;
    button->m_Action = action != nullptr ? action : "";
    return button;
}

kits::Ref<UIBarButtonItem> UIBarButtonItem::initWithCustomView(UIView* view)
{
    kits::Ref<UIBarButtonItem> button = kits::New<UIBarButtonItem>();
    button->m_CustomView = kits::Ref<UIView>(view);
    return button;
}

bool UIBarButtonItem::sendAction()
{
    if (m_Target == nullptr || m_Action.empty())
        return false;
    kits::Ref<UIBarButtonItem> keep(this);
    kits::objc::objc_msgSend<void>(m_Target, m_Action.c_str(), static_cast<kits::objc::Object*>(this));
    return true;
}

void UIToolbar::setItems(NSArray* items)
{
    if (m_Items)
    {
        for (const kits::Ref<NSObject>& object : m_Items->objects())
        {
            UIBarButtonItem* item = kits::Cast<UIBarButtonItem>(object.get());
            if (item != nullptr && item->customView() != nullptr && item->customView()->superview() == this)
                item->customView()->removeFromSuperview();
        }
    }
    m_Items = kits::Ref<NSArray>(items);
    if (!m_Items)
        return;
    for (const kits::Ref<NSObject>& object : m_Items->objects())
    {
        UIBarButtonItem* item = kits::Cast<UIBarButtonItem>(object.get());
        if (item != nullptr && item->customView() != nullptr)
            addSubview(item->customView());
    }
}
