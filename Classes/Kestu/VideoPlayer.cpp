#include "Classes/Kestu/VideoPlayer.h"
#include <GLES3/gl3.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include "Classes/Kestu/CVTextureCache.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Kits/AVFoundation/AVAudioSession.h"
#include "Kits/AVKit/AVKit.h"
#include "Kits/CoreFoundation/CFBase.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
constexpr OSType kShellVideoPixelFormatHalfDepth = 0x68646570; // 'hdep'
// The two observation contexts of the shell's player.
void* const kShellVideoItemStatusContext = reinterpret_cast<void*>(1);
void* const kShellVideoCurrentItemContext = reinterpret_cast<void*>(2);
constexpr NSUInteger kShellVideoObservingOptions = NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial;
std::atomic<bool> s_ShellVideoAudioRouteChanged{false};

kits::objc::Object* ShellVideoObject(void* object)
{
    return static_cast<kits::objc::Object*>(object);
}

void ShellVideoRelease(void*& object)
{
    if (object != nullptr)
        ShellVideoObject(object)->release();
    object = nullptr;
}

void ShellVideoPlayerSetup(kits::objc::Class* cls)
{
    using kits::objc::Object;
    using kits::objc::class_addMethod;
    auto player = [](Object* self) { return static_cast<shell::VideoPlayer*>(self); };
    class_addMethod(cls, NSKeyValueObserverSelector, std::function<void(Object*, NSString*, NSObject*, NSDictionary*, void*)>([player](Object* self, NSString* key, NSObject* object, NSDictionary* change, void* context) {
        player(self)->observeValueForKeyPath(key, object, change, context);
    }));
    class_addMethod(cls, "playerItemDidReachEnd:", std::function<void(Object*, NSNotification*)>([player](Object* self, NSNotification* n) { player(self)->playerItemDidReachEnd(n); }));
    class_addMethod(cls, "audioRouteChanged:", std::function<void(Object*, NSNotification*)>([player](Object* self, NSNotification* n) { player(self)->audioRouteChanged(n); }));
}

void ShellVideoPlayerViewSetup(kits::objc::Class* cls)
{
    cls->setClassMethod("layerClass", std::function<kits::objc::Class*(kits::objc::Class*)>([](kits::objc::Class*) { return AVPlayerLayer::staticClass(); }));
}
}

// ---- CMVideoSampling

void CMVideoSampling_Initialize(CMVideoSampling* sampling)
{
    sampling->cvTextureCache = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCache = CreateCVTextureCache();
}

void CMVideoSampling_Uninitialize(CMVideoSampling* sampling)
{
    ShellVideoRelease(sampling->cvImageBuffer);
    ShellVideoRelease(sampling->cvTextureCacheTexture);
    ShellVideoRelease(sampling->cvTextureCache);
}

intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, void* buffer, size_t* width, size_t* height)
{
    CVPixelBuffer* image = kits::Cast<CVPixelBuffer>(ShellVideoObject(buffer));
    if (image != nullptr)
        image->retain();
    ShellVideoRelease(sampling->cvImageBuffer);
    sampling->cvImageBuffer = image;
    const size_t w = CVPixelBufferGetWidth(image), h = CVPixelBufferGetHeight(image);
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    ShellVideoRelease(sampling->cvTextureCacheTexture);
    FlushCVTextureCache(sampling->cvTextureCache);
    const OSType format = image != nullptr ? image->pixelFormat() : 0;
    if (format == kCVPixelFormatType_32BGRA)
        sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, image, w, h);
    else if (format == kShellVideoPixelFormatHalfDepth)
        sampling->cvTextureCacheTexture = CreateHalfFloatTextureFromCVTextureCache(sampling->cvTextureCache, image, w, h);
    else
    {
        const char code[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
        printf("CMVideoSampling_SampleBuffer: unexpected pixel format '%s'\n", code);
    }
    if (sampling->cvTextureCacheTexture == nullptr)
        return 0;
    const intptr_t handle = intptr_t(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture));
    const int32_t api = shell::GetSelectedRenderingAPI();
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
    {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, GLuint(handle));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    return handle;
}

intptr_t CMVideoSampling_LastSampledTexture(const CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture != nullptr ? intptr_t(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture)) : 0;
}

namespace shell
{
KITS_OBJC_IMPLEMENT_CLASS(VideoPlayerView, &ShellVideoPlayerViewSetup)
KITS_OBJC_IMPLEMENT_CLASS(VideoPlayer, &ShellVideoPlayerSetup)

AVPlayer* VideoPlayerView::player() const
{
    AVPlayerLayer* playerLayer = kits::Cast<AVPlayerLayer>(static_cast<kits::objc::Object*>(layer()));
    return playerLayer != nullptr ? playerLayer->player() : nullptr;
}

void VideoPlayerView::setPlayer(AVPlayer* player)
{
    if (AVPlayerLayer* playerLayer = kits::Cast<AVPlayerLayer>(static_cast<kits::objc::Object*>(layer())))
        playerLayer->setPlayer(player);
}

// ---- VideoPlayer

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer()
{
    unloadPlayer();
}

bool VideoPlayer::CanPlayToTexture(NSURL* url)
{
    return url != nullptr && url->isFileURL();
}

bool VideoPlayer::CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize)
{
    const float w = float(videoSize.width), h = float(videoSize.height);
    const float rs = float(screenSize.width) / float(screenSize.height);
    const float rv = w / h;
    return w == std::ceil(w * rv / rs) && h == std::ceil(h * rv / rs);
}

void VideoPlayer::tellDelegate(const char* selector)
{
    kits::Ref<NSObject> delegate = m_Delegate;
    if (delegate && delegate->getClass()->instancesRespondToSelector(selector))
        kits::objc::objc_msgSend<void>(delegate.get(), selector);
}

bool VideoPlayer::loadVideo(NSURL* url)
{
    kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(url, nullptr);
    if (!asset)
        return false;
    std::vector<kits::Ref<NSObject>> names{NSString::string("tracks"), NSString::string("playable")};
    kits::Ref<NSArray> keys = kits::New<NSArray>(std::move(names));
    kits::Ref<VideoPlayer> self(this);
    asset->loadValuesAsynchronouslyForKeys(keys.get(), [self, asset, keys] {
        dispatch_async(dispatch_get_main_queue(), [self, asset, keys] { self->prepareAsset(asset.get(), keys.get()); });
    });
    return true;
}

void VideoPlayer::prepareAsset(AVAsset* asset, NSArray* keys)
{
    AVURLAsset* urlAsset = kits::Cast<AVURLAsset>(static_cast<kits::objc::Object*>(asset));
    for (size_t i = 0; urlAsset != nullptr && keys != nullptr && i < keys->count(); ++i)
    {
        NSString* key = kits::Cast<NSString>(keys->objectAtIndex(i));
        NSError* error = nullptr;
        if (key != nullptr && urlAsset->statusOfValueForKey(key->utf8().c_str(), &error) == AVKeyValueStatusFailed)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (asset == nullptr || !asset->isPlayable())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (_playerItem)
    {
        _playerItem->removeObserver(this, "status");
        center->removeObserver(this, AVPlayerItemDidPlayToEndTimeNotification, _playerItem.get());
    }
    _playerItem = AVPlayerItem::initWithAsset(asset);
    _playerItem->addObserver(this, "status", kShellVideoObservingOptions, kShellVideoItemStatusContext);
    center->addObserver(this, "playerItemDidReachEnd:", AVPlayerItemDidPlayToEndTimeNotification, _playerItem.get());
    if (!_player)
    {
        _player = AVPlayer::initWithPlayerItem(_playerItem.get());
        _player->addObserver(this, "currentItem", kShellVideoObservingOptions, kShellVideoCurrentItemContext);
        _player->setAllowsExternalPlayback(false);
        AVAudioSession::sharedInstance()->setActive(true);
        center->addObserver(this, "audioRouteChanged:", AVAudioSessionRouteChangeNotification, nullptr);
    }
    if (_player->currentItem() == _playerItem.get())
        _player->seekToTime(kCMTimeZero);
    else
        _player->replaceCurrentItemWithPlayerItem(_playerItem.get());
}

void VideoPlayer::observeValueForKeyPath(NSString*, NSObject*, NSDictionary* change, void* context)
{
    if (context == kShellVideoCurrentItemContext)
    {
        NSObject* item = change != nullptr ? change->objectForKey(std::string(NSKeyValueChangeNewKey)) : nullptr;
        if (item == nullptr || kits::Cast<NSNull>(item) != nullptr)
            return;
        _itemReady = true;
        if (_assetReady && !_playerReady)
        {
            _playerReady = true;
            tellDelegate("onPlayerReady");
        }
    }
    else if (context == kShellVideoItemStatusContext)
    {
        if (!_playerItem)
            return;
        const AVPlayerItemStatus status = _playerItem->status();
        if (status == AVPlayerItemStatusReadyToPlay)
        {
            kits::Ref<NSArray> tracks = _playerItem->asset()->tracksWithMediaType(AVMediaTypeVideo);
            if (tracks->count() > 0)
                _videoSize = kits::Cast<AVAssetTrack>(tracks->objectAtIndex(0))->naturalSize();
            _duration = _playerItem->duration();
            _assetReady = true;
            if (_itemReady && !_playerReady)
            {
                _playerReady = true;
                tellDelegate("onPlayerReady");
            }
        }
        else if (status == AVPlayerItemStatusFailed)
            reportError(_playerItem->error(), "prepareAsset");
    }
}

bool VideoPlayer::_playWithPrepareBlock(const std::function<bool()>& prepare)
{
    if (!_playerReady || (prepare && !prepare()))
        return false;
    _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _player->play();
    return true;
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return _playWithPrepareBlock([this, view] {
        view->setPlayer(_player.get());
        return true;
    });
}

bool VideoPlayer::playToTexture()
{
    return _playWithPrepareBlock([this] { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer()
{
    return _playWithPrepareBlock(nullptr);
}

bool VideoPlayer::isPlaying() const
{
    return _playerReady && _player && _player->rate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (isPlaying())
        _player->pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && _player && _player->rate() == 0.0f)
        _player->play();
}

void VideoPlayer::rewind()
{
    seekToTimestamp(kCMTimeZero);
}

void VideoPlayer::seekTo(float seconds)
{
    seekToTimestamp(CMTimeMakeWithSeconds(seconds, 1));
}

void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (_player)
        _player->seekToTime(time);
    _curFrameTimestamp = _lastFrameTimestamp = time;
}

bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    kits::Ref<NSArray> tracks = _playerItem->asset()->tracksWithMediaType(AVMediaTypeAudio);
    std::vector<kits::Ref<NSObject>> parameters;
    for (size_t i = 0; i < tracks->count(); ++i)
    {
        AVAssetTrack* track = kits::Cast<AVAssetTrack>(tracks->objectAtIndex(i));
        kits::Ref<AVMutableAudioMixInputParameters> input = kits::New<AVMutableAudioMixInputParameters>();
        input->setVolume(volume, kCMTimeZero);
        input->setTrackID(track->trackID());
        parameters.emplace_back(input);
    }
    kits::Ref<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(kits::New<NSArray>(std::move(parameters)).get());
    _playerItem->setAudioMix(mix.get());
    return true;
}

float VideoPlayer::durationSeconds() const
{
    return CMTIME_IS_VALID(_duration) ? float(CMTimeGetSeconds(_duration)) : 0.0f;
}

bool VideoPlayer::prepareReader()
{
    if (!_playerReady)
        return false;
    cleanupAssetReader();
    AVURLAsset* asset = kits::Cast<AVURLAsset>(static_cast<kits::objc::Object*>(_playerItem->asset()));
    if (asset == nullptr || asset->URL() == nullptr || !asset->URL()->isFileURL())
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    NSError* error = nullptr;
    _reader = AVAssetReader::initWithAsset(asset, &error);
    if (!_reader)
    {
        reportError(error, "prepareReader");
        return false;
    }
    _reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, _duration));
    kits::Ref<NSMutableDictionary> settings = kits::New<NSMutableDictionary>();
    settings->setObject(NSNumber::numberWithInt(int32_t(kCVPixelFormatType_32BGRA)).get(), kCVPixelBufferPixelFormatTypeKey);
    kits::Ref<NSArray> tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    AVAssetTrack* track = tracks->count() > 0 ? kits::Cast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
    _videoOut = AVAssetReaderTrackOutput::initWithTrack(track, settings.get());
    if (_videoOut)
        _videoOut->setAlwaysCopiesSampleData(false);
    if (!_videoOut || !_reader->canAddOutput(_videoOut.get()))
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    _reader->addOutput(_videoOut.get());
    if (!_reader->startReading())
    {
        reportError(_reader->error(), "prepareReader");
        return false;
    }
    cleanupCVTextureCache();
    CMVideoSampling_Initialize(&_videoSampling);
    return true;
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (!_reader)
        return 0;
    const intptr_t result = CMVideoSampling_LastSampledTexture(&_videoSampling);
    const CMTime now = _player ? _player->currentTime() : kCMTimeZero;
    // Playback resumes after an audio route change.
    if (s_ShellVideoAudioRouteChanged && _player && _player->rate() == 0.0f)
        _player->setRate(1.0f);
    if (CMTimeCompare(now, _curTime) == 0 || _reader->status() != AVAssetReaderStatusReading)
        return result;
    _curTime = now;
    while (_reader->status() == AVAssetReaderStatusReading && CMTimeCompare(_curFrameTimestamp, _curTime) <= 0)
    {
        _cmSampleBuffer = nullptr;
        _cmSampleBuffer = kits::Adopt(_videoOut->copyNextSampleBuffer());
        if (!_cmSampleBuffer)
        {
            cleanupCVTextureCache();
            return 0;
        }
        _curFrameTimestamp = CMSampleBufferGetPresentationTimeStamp(_cmSampleBuffer.get());
    }
    if (CMTimeCompare(_lastFrameTimestamp, _curFrameTimestamp) >= 0)
        return result;
    _lastFrameTimestamp = _curFrameTimestamp;
    size_t width = 0, height = 0;
    const intptr_t texture = CMVideoSampling_SampleBuffer(&_videoSampling, CMSampleBufferGetImageBuffer(_cmSampleBuffer.get()), &width, &height);
    _videoSize = CGSizeMake(CGFloat(width), CGFloat(height));
    return texture;
}

void VideoPlayer::reportError(NSError* error, const char* category)
{
    printf("[%s]Error: %s\n", category, error != nullptr ? error->localizedDescription()->utf8().c_str() : "(null)");
    kits::Ref<NSString> reason = error != nullptr ? error->localizedFailureReason() : nullptr;
    printf("%s\n", reason ? reason->utf8().c_str() : "(null)");
    kits::Ref<NSObject> delegate = m_Delegate;
    if (delegate && delegate->getClass()->instancesRespondToSelector("onPlayerError:"))
        kits::objc::objc_msgSend<void, NSError*>(delegate.get(), "onPlayerError:", error);
}

void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    printf("[%s]Error: %s\n", category, text);
    kits::Ref<NSObject> delegate = m_Delegate;
    if (delegate && delegate->getClass()->instancesRespondToSelector("onPlayerError:"))
        kits::objc::objc_msgSend<void, NSError*>(delegate.get(), "onPlayerError:", nullptr);
}

void VideoPlayer::playerItemDidReachEnd(NSNotification*)
{
    tellDelegate("onPlayerDidFinishPlayingVideo");
}

void VideoPlayer::audioRouteChanged(NSNotification*)
{
    s_ShellVideoAudioRouteChanged = true;
}

bool VideoPlayer::AudioRouteChanged()
{
    return s_ShellVideoAudioRouteChanged;
}

void VideoPlayer::cleanupCVTextureCache()
{
    _cmSampleBuffer = nullptr;
    CMVideoSampling_Uninitialize(&_videoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    if (_reader)
        _reader->cancelReading();
    _reader = nullptr;
    _videoOut = nullptr;
}

void VideoPlayer::cleanupPlayer()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (_player)
    {
        center->removeObserver(this, AVAudioSessionRouteChangeNotification, nullptr);
        _player->removeObserver(this, "currentItem");
        _player->pause();
        _player = nullptr;
    }
    if (_playerItem)
    {
        _playerItem->removeObserver(this, "status");
        center->removeObserver(this, AVPlayerItemDidPlayToEndTimeNotification, _playerItem.get());
        _playerItem = nullptr;
    }
}

void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    _videoSize = CGSizeZero;
    _duration = _curTime = _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _playerReady = _assetReady = _itemReady = false;
}
}
