// The delegate through which native rendering plugins learn about the main display's surface,
// its re-creation, resolved frames and the application's life cycle. Subclasses override the
// methods they implement and name their selectors when they register their class
// (AddRenderPluginDelegateMethods), so that callers can ask respondsToSelector; a selector the
// object does not answer is skipped.
#pragma once
#include <initializer_list>
#include "Classes/PluginBase/LifeCycleListener.h"
#include "Kits/Foundation/NSCollections.h"

struct KestuDisplaySurfaceBase;
struct RenderingSurfaceParams;

class RenderPluginDelegate : public NSObject
{
    KITS_OBJC_CLASS(RenderPluginDelegate, NSObject)

public:
    // Keeps the surface (not owned) and registers the object as a life-cycle listener.
    virtual void mainDisplayInited(KestuDisplaySurfaceBase* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    virtual void didFinishLaunching(NSNotification* notification) {}
    virtual void didBecomeActive(NSNotification* notification) {}
    virtual void willResignActive(NSNotification* notification) {}
    virtual void didEnterBackground(NSNotification* notification) {}
    virtual void willEnterForeground(NSNotification* notification) {}
    virtual void willTerminate(NSNotification* notification) {}

    KestuDisplaySurfaceBase* mainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    KestuDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

// Adds the named selectors of the protocol ("onFrameResolved", "didBecomeActive:", ...) to a
// delegate class, each calling the virtual method of the same name.
void AddRenderPluginDelegateMethods(kits::objc::Class* cls, std::initializer_list<const char*> selectors);

// Fans every call out to the delegates of its array that answer it, in array order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
    KITS_OBJC_CLASS(RenderPluginArrayDelegate, RenderPluginDelegate)

public:
    NSArray* delegateArray() const { return m_DelegateArray.get(); }
    void setDelegateArray(NSArray* delegates) { m_DelegateArray = kits::Ref<NSArray>(delegates); }

    void mainDisplayInited(KestuDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(NSNotification* notification) override;
    void willResignActive(NSNotification* notification) override;
    void didEnterBackground(NSNotification* notification) override;
    void willEnterForeground(NSNotification* notification) override;
    void willTerminate(NSNotification* notification) override;

private:
    kits::Ref<NSArray> m_DelegateArray;
};
