#include "Kits/AVKit/AVKit.h"

const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

KITS_OBJC_IMPLEMENT_CLASS(AVPlayerLayer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVPlayerViewController, nullptr)

kits::Ref<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(AVPlayer* player)
{
    kits::Ref<AVPlayerLayer> layer = kits::New<AVPlayerLayer>();
    layer->setPlayer(player);
    return layer;
}

void AVPlayerViewController::loadView()
{
    UIViewController::loadView();
    m_Layer->setBounds(view()->bounds());
}

void AVPlayerViewController::setPlayer(AVPlayer* player)
{
    m_Player = player;
    m_Layer->setPlayer(player);
}

void AVPlayerViewController::setVideoGravity(const char* gravity)
{
    m_VideoGravity = gravity != nullptr ? gravity : AVLayerVideoGravityResizeAspect;
    m_Layer->setVideoGravity(m_VideoGravity.c_str());
}

UIInterfaceOrientationMask AVPlayerViewController::supportedInterfaceOrientations() const
{
    if (getClass()->instancesRespondToSelector("supportedInterfaceOrientations"))
        return kits::objc::objc_msgSend<UIInterfaceOrientationMask>(const_cast<AVPlayerViewController*>(this), "supportedInterfaceOrientations");
    return UIViewController::supportedInterfaceOrientations();
}

bool AVPlayerViewController::prefersStatusBarHidden() const
{
    if (getClass()->instancesRespondToSelector("prefersStatusBarHidden"))
        return kits::objc::objc_msgSend<bool>(const_cast<AVPlayerViewController*>(this), "prefersStatusBarHidden");
    return UIViewController::prefersStatusBarHidden();
}
