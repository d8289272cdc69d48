#include "Classes/Kestu/AVKitVideoPlayback.h"
#include "Classes/KestuAppController.h"
#include "Kits/AVKit/AVKit.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Utilities/Word.h"

namespace
{
kits::Ref<AVKitVideoPlayback> s_CurrentMovie;
// A script asked for a movie that starts on the next run-loop turn.
bool s_MovieAskedFor = false;

UIViewController* MovieRootViewController()
{
    KestuAppController* controller = GetAppControllerInstance();
    return controller != nullptr ? controller->rootViewController() : nullptr;
}

UIViewController* MovieTopMostController()
{
    KestuAppController* controller = GetAppControllerInstance();
    return controller != nullptr ? controller->topMostController() : nullptr;
}

void MovieSetup(kits::objc::Class* cls)
{
    using kits::objc::Object;
    using kits::objc::class_addMethod;
    auto movie = [](Object* self) { return static_cast<AVKitVideoPlayback*>(self); };
    class_addMethod(cls, "actuallyStartTheMovie:", std::function<void(Object*, NSURL*)>([movie](Object* self, NSURL* url) { movie(self)->actuallyStartTheMovie(url); }));
    class_addMethod(cls, "onPlayerReady", std::function<void(Object*)>([movie](Object* self) { movie(self)->onPlayerReady(); }));
    class_addMethod(cls, "onPlayerDidFinishPlayingVideo", std::function<void(Object*)>([movie](Object* self) { movie(self)->onPlayerDidFinishPlayingVideo(); }));
    class_addMethod(cls, "onPlayerError:", std::function<void(Object*, NSError*)>([movie](Object* self, NSError* error) { movie(self)->onPlayerError(error); }));
    class_addMethod(cls, "onPlayerTryResume", std::function<void(Object*)>([movie](Object* self) { movie(self)->onPlayerTryResume(); }));
    class_addMethod(cls, "handleTap:", std::function<void(Object*, UIGestureRecognizer*)>([movie](Object* self, UIGestureRecognizer* recognizer) { movie(self)->handleTap(recognizer); }));
    class_addMethod(cls, "animationControllerForDismissedController:", std::function<NSObject*(Object*, UIViewController*)>([movie](Object* self, UIViewController* dismissed) {
        return movie(self)->animationControllerForDismissedController(dismissed);
    }));
}
}

KITS_OBJC_IMPLEMENT_CLASS(UICancelGestureRecognizer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVKitVideoPlayback, &MovieSetup)

void UICancelGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent*)
{
    setState(UIGestureRecognizerStateRecognized);
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
}

void AVKitVideoPlayback::initialize()
{
    kits::objc::Class* cls = AVPlayerViewController::staticClass();
    cls->replaceMethod("supportedInterfaceOrientations", std::any(std::function<UIInterfaceOrientationMask(kits::objc::Object*)>([](kits::objc::Object* self) {
        UIViewController* root = MovieRootViewController();
        return root != nullptr ? root->supportedInterfaceOrientations() : static_cast<AVPlayerViewController*>(self)->UIViewController::supportedInterfaceOrientations();
    })));
    cls->replaceMethod("prefersStatusBarHidden", std::any(std::function<bool(kits::objc::Object*)>([](kits::objc::Object*) {
        if (AVKitVideoPlayback* movie = Current())
            return movie->videoViewController() != nullptr && !movie->videoViewController()->showsPlaybackControls();
        UIViewController* root = MovieRootViewController();
        return root != nullptr && root->prefersStatusBarHidden();
    })));
}

kits::Ref<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(NSURL* url, UIColor* bgColor, bool showControls, const char* videoGravity, bool cancelOnTouch)
{
    static const bool s_Initialized = (initialize(), true);
    (void)s_Initialized;
    KestuPause(1);
    kits::Ref<AVKitVideoPlayback> movie = kits::New<AVKitVideoPlayback>();
    movie->m_BgColor = bgColor;
    movie->m_ShowControls = showControls;
    movie->m_VideoGravity = videoGravity != nullptr ? videoGravity : AVLayerVideoGravityResizeAspect;
    movie->m_CancelOnTouch = cancelOnTouch;
    s_CurrentMovie = movie;
    performSelectorAfterDelay(movie.get(), "actuallyStartTheMovie:", url, 0);
    return movie;
}

void AVKitVideoPlayback::actuallyStartTheMovie(NSURL* url)
{
    m_VideoViewController = kits::New<AVPlayerViewController>();
    m_VideoViewController->setShowsPlaybackControls(m_ShowControls);
    m_VideoViewController->view()->setBackgroundColor(m_BgColor.get());
    m_VideoViewController->setVideoGravity(m_VideoGravity.c_str());
    m_VideoViewController->setTransitioningDelegate(this);
    m_VideoViewController->setAllowsPictureInPicturePlayback(false);
    if (m_CancelOnTouch)
    {
        kits::Ref<UICancelGestureRecognizer> recognizer = kits::New<UICancelGestureRecognizer>(this, "handleTap:");
        recognizer->setDelegate(this);
        m_VideoViewController->view()->addGestureRecognizer(recognizer.get());
    }
    m_VideoPlayer = kits::New<shell::VideoPlayer>();
    m_VideoPlayer->setDelegate(this);
    m_VideoPlayer->loadVideo(url);
}

void AVKitVideoPlayback::onPlayerReady()
{
    if (!m_VideoViewController || !m_VideoPlayer)
        return;
    m_VideoViewController->setPlayer(m_VideoPlayer->player());
    KestuAppController* app = GetAppControllerInstance();
    UIView* rootView = app != nullptr ? app->rootView() : nullptr;
    const CGSize screen = rootView != nullptr ? rootView->bounds().size : CGSizeZero;
    if (shell::VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->videoSize(), screen) && m_VideoViewController->videoGravity() == AVLayerVideoGravityResizeAspect)
        m_VideoViewController->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    m_VideoPlayer->playVideoPlayer();
    UIViewController* top = MovieTopMostController();
    if (top != nullptr && top != m_VideoViewController.get() && !m_VideoViewController->isBeingPresented())
        top->presentViewController(m_VideoViewController.get(), false, nullptr);
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (m_VideoPlayer && !m_VideoPlayer->isPlaying())
        m_VideoPlayer->resume();
}

void AVKitVideoPlayback::handleTap(UIGestureRecognizer* recognizer)
{
    if (m_CancelOnTouch && recognizer != nullptr && recognizer->state() == UIGestureRecognizerStateRecognized)
        finish();
}

NSObject* AVKitVideoPlayback::animationControllerForDismissedController(UIViewController* dismissed)
{
    if (dismissed != nullptr && dismissed == m_VideoViewController.get())
        finish();
    return nullptr;
}

void AVKitVideoPlayback::finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_FinishLock);
    // The current movie may hold the last reference: this object lives to the end.
    kits::Ref<AVKitVideoPlayback> keep(retainCount() > 0 ? this : nullptr);
    kits::Ref<AVPlayerViewController> controller = m_VideoViewController;
    if (controller && MovieTopMostController() == controller.get() && !controller->isBeingDismissed())
        controller->dismissViewControllerAnimated(false, nullptr);
    // The tap recogniser does not keep its target: the touch that ended the movie still reaches
    // it after this object may be gone.
    if (controller)
    {
        const std::vector<kits::Ref<UIGestureRecognizer>> recognizers = controller->view()->gestureRecognizers();
        for (const kits::Ref<UIGestureRecognizer>& recognizer : recognizers)
            if (kits::Cast<UICancelGestureRecognizer>(recognizer.get()) != nullptr)
                controller->view()->removeGestureRecognizer(recognizer.get());
    }
    if (m_VideoPlayer)
        m_VideoPlayer->unloadPlayer();
    m_VideoPlayer = nullptr;
    m_VideoViewController = nullptr;
    if (s_CurrentMovie.get() == this)
        s_CurrentMovie = nullptr;
    if (KestuIsPaused())
        KestuPause(0);
}

AVKitVideoPlayback* AVKitVideoPlayback::Current()
{
    return s_CurrentMovie.get();
}

bool AVKitVideoPlaybackIsShowing()
{
    return s_CurrentMovie.get() != nullptr;
}

bool PlayFullScreenMovie(const char* url, float red, float green, float blue, float alpha, int32_t controlMode, int32_t scalingMode)
{
    if (url == nullptr || *url == 0 || AVKitVideoPlaybackIsShowing() || s_MovieAskedFor)
        return false;
    kits::Ref<NSString> text = NSString::string(url);
    kits::Ref<NSURL> address = HasURLScheme(url) ? NSURL::URLWithString(text.get()) : NSURL::fileURLWithPath(text.get());
    if (!address)
        return false;
    kits::Ref<UIColor> colour = UIColor::colorWithRed(red, green, blue, alpha);
    const bool showControls = controlMode == 0 || controlMode == 1;
    const bool cancelOnTouch = controlMode == 2;
    const char* gravity = scalingMode == 2 ? AVLayerVideoGravityResizeAspectFill : scalingMode == 3 ? AVLayerVideoGravityResize : AVLayerVideoGravityResizeAspect;
    // Not inside the script's frame: the engine pauses between frames.
    s_MovieAskedFor = true;
    dispatch_async(dispatch_get_main_queue(), [address, colour, showControls, gravity, cancelOnTouch] {
        s_MovieAskedFor = false;
        AVKitVideoPlayback::initAndPlay(address.get(), colour.get(), showControls, gravity, cancelOnTouch);
    });
    return true;
}

void AVKitVideoPlaybackTryResume()
{
    if (kits::Ref<AVKitVideoPlayback> movie = s_CurrentMovie)
        movie->onPlayerTryResume();
}
