// The system's movie view controller and the layer that shows a player: a view controller whose
// view holds a player layer, with the settings an application gives it (the player, the
// playback controls, the video gravity, picture in picture). Nothing is drawn here; the layer
// only keeps its player and gravity.
//
// The orientation and status-bar questions go to methods of the class's table when a method of
// that selector was put there at run time ("supportedInterfaceOrientations",
// "prefersStatusBarHidden", each answering as the virtual would), else to the view controller's.
#pragma once
#include <string>
#include "Kits/AVFoundation/AVPlayer.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/UIKit/UIViewController.h"

extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;
extern const char* const AVLayerVideoGravityResize;

class AVPlayerLayer : public CALayer
{
    KITS_OBJC_CLASS(AVPlayerLayer, CALayer)

public:
    static kits::Ref<AVPlayerLayer> playerLayerWithPlayer(AVPlayer* player);
    AVPlayer* player() const { return m_Player.get(); }
    void setPlayer(AVPlayer* player) { m_Player = player; }
    const std::string& videoGravity() const { return m_VideoGravity; }
    void setVideoGravity(const char* gravity) { m_VideoGravity = gravity != nullptr ? gravity : AVLayerVideoGravityResizeAspect; }

private:
    kits::Ref<AVPlayer> m_Player;
    std::string m_VideoGravity = AVLayerVideoGravityResizeAspect;
};

class AVPlayerViewController : public UIViewController
{
    KITS_OBJC_CLASS(AVPlayerViewController, UIViewController)

public:
    // The view's layer shows the player.
    void loadView() override;

    AVPlayer* player() const { return m_Player.get(); }
    void setPlayer(AVPlayer* player);
    bool showsPlaybackControls() const { return m_ShowsPlaybackControls; }
    void setShowsPlaybackControls(bool shows) { m_ShowsPlaybackControls = shows; }
    const std::string& videoGravity() const { return m_VideoGravity; }
    void setVideoGravity(const char* gravity);
    bool allowsPictureInPicturePlayback() const { return m_AllowsPictureInPicture; }
    void setAllowsPictureInPicturePlayback(bool allows) { m_AllowsPictureInPicture = allows; }
    AVPlayerLayer* playerLayer() const { return m_Layer.get(); }

    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override;

private:
    kits::Ref<AVPlayer> m_Player;
    kits::Ref<AVPlayerLayer> m_Layer = kits::New<AVPlayerLayer>();
    bool m_ShowsPlaybackControls = true;
    bool m_AllowsPictureInPicture = true;
    std::string m_VideoGravity = AVLayerVideoGravityResizeAspect;
};
