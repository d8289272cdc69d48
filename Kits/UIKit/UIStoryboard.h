// Interface files of the bundle. A compiled storyboard is a "<name>.storyboardc" folder whose
// initial view controller has a plain view the size of the main screen; its "Info.plist" (optional)
// is the archive the creator's coder reads. A nib is a "<name>.nib" file whose one top-level object
// is a plain view. Missing resources give null.
#pragma once
#include <functional>
#include <string>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSCoder.h"
#include "Kits/UIKit/UIViewController.h"

class UIStoryboard : public NSObject
{
    KITS_OBJC_CLASS(UIStoryboard, NSObject)

public:
    using Creator = std::function<kits::Ref<UIViewController>(NSCoder*)>;

    // Null bundle: the main bundle.
    static kits::Ref<UIStoryboard> storyboardWithName(const char* name, NSBundle* bundle);
    kits::Ref<UIViewController> instantiateInitialViewController() const;
    // From system version 13 on: the creator makes the controller from the archive's coder; a
    // null answer falls back to the plain controller.
    kits::Ref<UIViewController> instantiateInitialViewControllerWithCreator(const Creator& creator) const;
    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
};

class UINib : public NSObject
{
    KITS_OBJC_CLASS(UINib, NSObject)

public:
    static kits::Ref<UINib> nibWithNibName(const char* name, NSBundle* bundle);
    // The top-level objects (owner and options are not used by the nibs here).
    kits::Ref<NSArray> instantiateWithOwner(NSObject* owner, NSDictionary* options) const;
    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
};
