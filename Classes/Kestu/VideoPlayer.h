// The shell's own movie player, independent of the engine's video player component: VideoPlayer
// wraps AVFoundation's player for an asset URL and can read the decoded pictures of a local movie
// through an asset reader into a platform texture (CMVideoSampling); VideoPlayerView is a view
// whose layer shows a player. The full-screen movie (AVKitVideoPlayback.h) plays through them.
//
// The player's delegate hears "onPlayerReady", "onPlayerDidFinishPlayingVideo" and
// "onPlayerError:" (the NSError, or nil) by selector. Main thread: the asset's keys load on
// AVFoundation's queue and are handed to the main queue; observations and notifications arrive
// where AVFoundation sends them (the main run loop in virtual time).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Kits/AVFoundation/AVAssetReader.h"
#include "Kits/AVFoundation/AVPlayer.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/UIKit/UIView.h"

// The pictures of a movie as platform textures of the shell's texture cache: the cache, the
// texture of the current picture and that picture's image buffer (each retained).
struct CMVideoSampling
{
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvImageBuffer = nullptr;
};

// Clears the fields and makes a cache for the rendering interface in use.
void CMVideoSampling_Initialize(CMVideoSampling* sampling);
// Releases the image buffer, the texture and the cache, in that order.
void CMVideoSampling_Uninitialize(CMVideoSampling* sampling);
// Keeps the image buffer (width and height given back) and makes the texture of it: BGRA for
// 'BGRA', one half-float channel for 'hdep'; any other format prints "CMVideoSampling_SampleBuffer:
// unexpected pixel format '<four characters>'\n" and makes none. The texture's handle (the Metal
// texture or the OpenGL ES name, filtered linearly and clamped to the edges), 0 without one.
intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, void* buffer, size_t* width, size_t* height);
// The handle of the texture made last (0 without one).
intptr_t CMVideoSampling_LastSampledTexture(const CMVideoSampling* sampling);

namespace shell
{
class VideoPlayerView : public UIView
{
    KITS_OBJC_CLASS(VideoPlayerView, UIView)

public:
    using UIView::UIView;
    // Through the layer (an AVPlayerLayer).
    AVPlayer* player() const;
    void setPlayer(AVPlayer* player);
};

class VideoPlayer : public NSObject
{
    KITS_OBJC_CLASS(VideoPlayer, NSObject)

public:
    VideoPlayer();
    ~VideoPlayer() override;

    // A file URL.
    static bool CanPlayToTexture(NSURL* url);
    // The movie has the screen's shape: w == ceil(w x rv / rs) and h == ceil(h x rv / rs) in
    // single precision, with rv and rs the movie's and the screen's width over height.
    static bool CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize);

    NSObject* delegate() const { return m_Delegate.get(); }
    void setDelegate(NSObject* delegate) { m_Delegate = delegate; }
    AVPlayer* player() const { return _player.get(); }

    // Loads the asset's "tracks" and "playable" keys; false without an asset.
    bool loadVideo(NSURL* url);
    void prepareAsset(AVAsset* asset, NSArray* keys);
    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context);

    bool playToView(VideoPlayerView* view);
    // Plays and reads the pictures into textures (a file URL only).
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(CMTime time);
    bool setAudioVolume(float volume);
    float durationSeconds() const;
    CMTime duration() const { return _duration; }
    CGSize videoSize() const { return _videoSize; }
    bool readyToPlay() const { return _playerReady; }
    bool prepareReader();
    // Once per drawn frame while playing to a texture: the texture of the picture due now.
    intptr_t curFrameTexture();

    // "[<category>]Error: <text>\n", then the delegate's onPlayerError:.
    void reportError(NSError* error, const char* category);
    void reportErrorWithString(const char* text, const char* category);
    void playerItemDidReachEnd(NSNotification* notification);
    void audioRouteChanged(NSNotification* notification);
    void unloadPlayer();

    // The audio route has changed since the start (never cleared).
    static bool AudioRouteChanged();

private:
    bool _playWithPrepareBlock(const std::function<bool()>& prepare);
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void tellDelegate(const char* selector);

    kits::Ref<NSObject> m_Delegate;
    kits::Ref<AVPlayerItem> _playerItem;
    kits::Ref<AVPlayer> _player;
    kits::Ref<AVAssetReader> _reader;
    kits::Ref<AVAssetReaderTrackOutput> _videoOut;
    kits::Ref<CMSampleBuffer> _cmSampleBuffer;
    CMVideoSampling _videoSampling;
    CMTime _duration = kCMTimeZero;
    CMTime _curTime = kCMTimeZero;
    CMTime _curFrameTimestamp = kCMTimeZero;
    CMTime _lastFrameTimestamp = kCMTimeZero;
    CGSize _videoSize = CGSizeZero;
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
};
}
