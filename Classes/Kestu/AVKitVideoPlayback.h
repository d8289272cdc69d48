// The shell's full-screen movie: a movie shown in the system's player view controller over the
// game, with the engine paused while it plays and resumed afterwards; a tap may end it. Nothing in
// the engine asks for one: initAndPlay starts it. One movie at a time is shown (the current
// movie, held until it finishes). Main thread.
#pragma once
#include <mutex>
#include <string>
#include "Classes/Kestu/VideoPlayer.h"
#include "Kits/UIKit/UIViewController.h"

class AVPlayerViewController;

// Recognised on the first touch.
class UICancelGestureRecognizer : public UITapGestureRecognizer
{
    KITS_OBJC_CLASS(UICancelGestureRecognizer, UITapGestureRecognizer)

public:
    using UITapGestureRecognizer::UITapGestureRecognizer;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
};

class AVKitVideoPlayback : public NSObject
{
    KITS_OBJC_CLASS(AVKitVideoPlayback, NSObject)

public:
    // dealloc: finish.
    ~AVKitVideoPlayback() override;

    // Once, before the first movie: the player view controller's orientations follow the root
    // view controller's; its status bar is hidden while a movie without controls is shown.
    static void initialize();
    // Pauses the engine and starts the movie on the next run-loop turn; the new current movie.
    static kits::Ref<AVKitVideoPlayback> initAndPlay(NSURL* url, UIColor* bgColor, bool showControls, const char* videoGravity, bool cancelOnTouch);
    void actuallyStartTheMovie(NSURL* url);
    // The shell player's delegate messages.
    void onPlayerReady();
    void onPlayerDidFinishPlayingVideo() { finish(); }
    void onPlayerError(NSError*) { finish(); }
    void onPlayerTryResume();
    void handleTap(UIGestureRecognizer* recognizer);
    // The transitioning delegate: a dismissal of the controller finishes the movie.
    NSObject* animationControllerForDismissedController(UIViewController* dismissed);
    // Dismisses the controller, unloads the player, clears the current movie and resumes the
    // engine when it is paused.
    void finish();

    AVPlayerViewController* videoViewController() const { return m_VideoViewController.get(); }
    shell::VideoPlayer* videoPlayer() const { return m_VideoPlayer.get(); }
    // The movie shown now, null when none.
    static AVKitVideoPlayback* Current();

private:
    kits::Ref<AVPlayerViewController> m_VideoViewController;
    kits::Ref<shell::VideoPlayer> m_VideoPlayer;
    kits::Ref<UIColor> m_BgColor;
    std::string m_VideoGravity;
    bool m_ShowControls = false;
    bool m_CancelOnTouch = false;
    std::recursive_mutex m_FinishLock;
};

// The application delegate's hooks on becoming active: whether a movie is shown, and asking it to
// resume.
bool AVKitVideoPlaybackIsShowing();
void AVKitVideoPlaybackTryResume();
