#include "Classes/PluginBase/RenderPluginDelegate.h"
#include <cstring>
#include <functional>
#include "Kits/UIKit/UIApplication.h"

namespace
{
using kits::objc::Object;

struct LifeCycleSelector
{
    const char* selector;
    const char* const* notification;
};

const LifeCycleSelector kLifeCycleSelectors[] = {
    {"didFinishLaunching:", &UIApplicationDidFinishLaunchingNotification},
    {"didBecomeActive:", &UIApplicationDidBecomeActiveNotification},
    {"willResignActive:", &UIApplicationWillResignActiveNotification},
    {"didEnterBackground:", &UIApplicationDidEnterBackgroundNotification},
    {"willEnterForeground:", &UIApplicationWillEnterForegroundNotification},
    {"willTerminate:", &UIApplicationWillTerminateNotification},
};

typedef void (RenderPluginDelegate::*NotificationMethod)(NSNotification*);

struct NotificationSelector
{
    const char* selector;
    NotificationMethod method;
};

const NotificationSelector kNotificationSelectors[] = {
    {"didFinishLaunching:", &RenderPluginDelegate::didFinishLaunching},
    {"didBecomeActive:", &RenderPluginDelegate::didBecomeActive},
    {"willResignActive:", &RenderPluginDelegate::willResignActive},
    {"didEnterBackground:", &RenderPluginDelegate::didEnterBackground},
    {"willEnterForeground:", &RenderPluginDelegate::willEnterForeground},
    {"willTerminate:", &RenderPluginDelegate::willTerminate},
};

RenderPluginDelegate* Self(Object* self)
{
    return static_cast<RenderPluginDelegate*>(self);
}

void AddMethod(kits::objc::Class* cls, const char* selector)
{
    using kits::objc::class_addMethod;
    if (strcmp(selector, "mainDisplayInited:") == 0)
        class_addMethod(cls, selector, std::function<void(Object*, KestuDisplaySurfaceBase*)>([](Object* self, KestuDisplaySurfaceBase* surface) { Self(self)->mainDisplayInited(surface); }));
    else if (strcmp(selector, "onBeforeMainDisplaySurfaceRecreate:") == 0)
        class_addMethod(cls, selector, std::function<void(Object*, RenderingSurfaceParams*)>([](Object* self, RenderingSurfaceParams* params) { Self(self)->onBeforeMainDisplaySurfaceRecreate(params); }));
    else if (strcmp(selector, "onAfterMainDisplaySurfaceRecreate") == 0)
        class_addMethod(cls, selector, std::function<void(Object*)>([](Object* self) { Self(self)->onAfterMainDisplaySurfaceRecreate(); }));
    else if (strcmp(selector, "onFrameResolved") == 0)
        class_addMethod(cls, selector, std::function<void(Object*)>([](Object* self) { Self(self)->onFrameResolved(); }));
    else
    {
        for (const NotificationSelector& entry : kNotificationSelectors)
        {
            if (strcmp(selector, entry.selector) != 0)
                continue;
            const NotificationMethod method = entry.method;
            class_addMethod(cls, selector, std::function<void(Object*, NSNotification*)>([method](Object* self, NSNotification* notification) { (Self(self)->*method)(notification); }));
        }
    }
}

// Sends the selector to every delegate of the array that answers it.
template<typename... A>
void Forward(NSArray* delegates, const char* selector, A... arguments)
{
    if (delegates == nullptr)
        return;
    kits::Ref<NSArray> keep(delegates);
    for (const kits::Ref<NSObject>& delegate : keep->objects())
    {
        if (delegate && delegate->respondsToSelector(selector))
            kits::objc::objc_msgSend<void, A...>(delegate.get(), selector, arguments...);
    }
}
}

void RegisterLifeCycleListener(NSObject* object)
{
    if (object == nullptr)
        return;
    for (const LifeCycleSelector& entry : kLifeCycleSelectors)
    {
        if (object->respondsToSelector(entry.selector))
            NSNotificationCenter::defaultCenter()->addObserver(object, entry.selector, *entry.notification, nullptr);
    }
}

void AddRenderPluginDelegateMethods(kits::objc::Class* cls, std::initializer_list<const char*> selectors)
{
    for (const char* selector : selectors)
        AddMethod(cls, selector);
}

KITS_OBJC_IMPLEMENT_CLASS(RenderPluginDelegate, [](kits::objc::Class* cls) { AddRenderPluginDelegateMethods(cls, {"mainDisplayInited:"}); })

void RenderPluginDelegate::mainDisplayInited(KestuDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    RegisterLifeCycleListener(this);
}

namespace
{
void SetUpArrayDelegate(kits::objc::Class* cls)
{
    AddRenderPluginDelegateMethods(cls, {"onBeforeMainDisplaySurfaceRecreate:", "onAfterMainDisplaySurfaceRecreate", "onFrameResolved", "didBecomeActive:",
        "willResignActive:", "didEnterBackground:", "willEnterForeground:", "willTerminate:"});
}
}

KITS_OBJC_IMPLEMENT_CLASS(RenderPluginArrayDelegate, &SetUpArrayDelegate)

void RenderPluginArrayDelegate::mainDisplayInited(KestuDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    Forward(m_DelegateArray.get(), "mainDisplayInited:", surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    Forward(m_DelegateArray.get(), "onBeforeMainDisplaySurfaceRecreate:", params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    Forward(m_DelegateArray.get(), "onAfterMainDisplaySurfaceRecreate");
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    Forward(m_DelegateArray.get(), "onFrameResolved");
}

void RenderPluginArrayDelegate::didBecomeActive(NSNotification* notification)
{
    Forward(m_DelegateArray.get(), "didBecomeActive:", notification);
}

void RenderPluginArrayDelegate::willResignActive(NSNotification* notification)
{
    Forward(m_DelegateArray.get(), "willResignActive:", notification);
}

void RenderPluginArrayDelegate::didEnterBackground(NSNotification* notification)
{
    Forward(m_DelegateArray.get(), "didEnterBackground:", notification);
}

void RenderPluginArrayDelegate::willEnterForeground(NSNotification* notification)
{
    Forward(m_DelegateArray.get(), "willEnterForeground:", notification);
}

void RenderPluginArrayDelegate::willTerminate(NSNotification* notification)
{
    Forward(m_DelegateArray.get(), "willTerminate:", notification);
}
