// Toolbars and their bar button items. An item sends its action (a selector with one argument,
// the item) to its target when tapped; a custom item shows its view in the toolbar.
#pragma once
#include <string>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/UIKit/UIView.h"

enum UIBarButtonSystemItem : NSInteger
{
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemFlexibleSpace = 5,
};

class UIBarButtonItem : public NSObject
{
    KITS_OBJC_CLASS(UIBarButtonItem, NSObject)

public:
    // The target is not retained.
    static kits::Ref<UIBarButtonItem> initWithBarButtonSystemItem(NSInteger item, NSObject* target, const char* action);
    static kits::Ref<UIBarButtonItem> initWithCustomView(UIView* view);

    // -1 for a custom item.
    NSInteger systemItem() const { return m_SystemItem; }
    UIView* customView() const { return m_CustomView.get(); }
    NSObject* target() const { return m_Target; }
    const std::string& action() const { return m_Action; }
    // The tap: the action goes to the target with this item; false without either.
    bool sendAction();

private:
    NSInteger m_SystemItem = -1;
    kits::Ref<UIView> m_CustomView;
    NSObject* m_Target = nullptr;
    std::string m_Action;
};

class UIToolbar : public UIView
{
    KITS_OBJC_CLASS(UIToolbar, UIView)

public:
    UIToolbar() = default;
    explicit UIToolbar(CGRect frame) : UIView(frame) {}
    NSArray* items() const { return m_Items.get(); }
    // The custom items' views become the toolbar's subviews.
    void setItems(NSArray* items);

private:
    kits::Ref<NSArray> m_Items;
};
