#include "Kits/UIKit/UIStoryboard.h"
#include <sys/stat.h>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"

KITS_OBJC_IMPLEMENT_CLASS(UIStoryboard, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "instantiateInitialViewControllerWithCreator:",
        std::function<kits::Ref<UIViewController>(kits::objc::Object*, const UIStoryboard::Creator*)>([](kits::objc::Object* self, const UIStoryboard::Creator* creator) {
            return static_cast<UIStoryboard*>(self)->instantiateInitialViewControllerWithCreator(*creator);
        }),
        [] { return kits::sim::SystemVersionAtLeast(13); });
})
KITS_OBJC_IMPLEMENT_CLASS(UINib, nullptr)

namespace
{
// The interface resource's path in the bundle when it exists with the wanted kind.
std::string InterfaceResourcePath(const char* name, const char* type, NSBundle* bundle, bool folder)
{
    if (name == nullptr || *name == 0)
        return std::string();
    NSBundle* from = bundle != nullptr ? bundle : NSBundle::mainBundle();
    kits::Ref<NSString> path = from->pathForResource(name, type);
    struct stat status;
    if (!path || stat(path->utf8().c_str(), &status) != 0 || S_ISDIR(status.st_mode) != folder)
        return std::string();
    return path->utf8();
}

kits::Ref<UIViewController> PlainInitialViewController()
{
    kits::Ref<UIViewController> controller = kits::New<UIViewController>();
    controller->setView(kits::New<UIView>(UIScreen::mainScreen()->bounds()).get());
    return controller;
}
}

kits::Ref<UIStoryboard> UIStoryboard::storyboardWithName(const char* name, NSBundle* bundle)
{
    std::string path = InterfaceResourcePath(name, "storyboardc", bundle, true);
    if (path.empty())
        return nullptr;
    kits::Ref<UIStoryboard> storyboard = kits::New<UIStoryboard>();
    storyboard->m_Path = std::move(path);
    return storyboard;
}

kits::Ref<UIViewController> UIStoryboard::instantiateInitialViewController() const
{
    return PlainInitialViewController();
}

kits::Ref<UIViewController> UIStoryboard::instantiateInitialViewControllerWithCreator(const Creator& creator) const
{
    kits::Ref<NSBundle> archive = NSBundle::bundleWithPath(m_Path.c_str());
    kits::Ref<NSCoder> coder = kits::New<NSCoder>(archive ? kits::Ref<NSDictionary>(archive->infoDictionary()) : kits::New<NSDictionary>());
    kits::Ref<UIViewController> controller = creator ? creator(coder.get()) : nullptr;
    if (!controller)
        return PlainInitialViewController();
    if (!controller->isViewLoaded())
        controller->setView(kits::New<UIView>(UIScreen::mainScreen()->bounds()).get());
    return controller;
}

kits::Ref<UINib> UINib::nibWithNibName(const char* name, NSBundle* bundle)
{
    std::string path = InterfaceResourcePath(name, "nib", bundle, false);
    if (path.empty())
        return nullptr;
    kits::Ref<UINib> nib = kits::New<UINib>();
    nib->m_Path = std::move(path);
    return nib;
}

kits::Ref<NSArray> UINib::instantiateWithOwner(NSObject*, NSDictionary*) const
{
    std::vector<kits::Ref<NSObject>> objects;
    objects.emplace_back(kits::New<UIView>(UIScreen::mainScreen()->bounds()));
    return kits::New<NSArray>(std::move(objects));
}
