// The scene component that plays a video: its movie comes from a VideoClip asset or from a URL;
// it asks the playback manager for a playback and drives it through the VideoPlayback interface,
// routes the movie's sound to AudioSources or straight to the output, and tells scripts what
// happens through callbacks queued during the frame and run at the end of its update. Every
// enabled, active player is registered with the video manager, which updates it once per frame
// in PreUpdate.
//
// Frames reach the player's texture: its target render texture when that has the movie's size
// (render mode 2), else a pooled temporary one, which is then drawn behind or in front of a
// camera's picture (modes 0 and 1), copied into the target (2) or bound to a texture property of
// a renderer's own property block (3).
//
// Main thread: the internal calls, the update, the playback's notifications (delivered from its
// main-thread update) and the script callbacks.
#pragma once
#include <cstdint>
#include "Modules/Video/VideoClock.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class AudioSource;
class Camera;
class RenderTexture;
class Renderer;
class VideoClip;
class VideoPlayback;

// What the player tells scripts: one managed callback each, named by the part between "Invoke"
// and "Callback_Internal".
struct VideoPlayerEvent
{
    enum Kind : int32_t
    {
        kStarted,
        kPrepareCompleted,
        kErrorReceived,
        kLoopPointReached,
        kFrameReady,
        kFrameDropped,
        kSeekCompleted,
        kClockResyncOccurred,
    };

    int32_t kind = kStarted;
    // FrameReady: the frame index.
    int64_t frame = 0;
    // ClockResyncOccurred: the presentation time in seconds.
    double time = 0.0;
    // ErrorReceived.
    basic_string message{MemLabelIdentifier::Video};
};

class VideoPlayer : public Behaviour
{
    REGISTER_CLASS(VideoPlayer, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum RenderMode : int32_t
    {
        kRenderCameraFarPlane = 0,
        kRenderCameraNearPlane = 1,
        kRenderTexture = 2,
        kRenderMaterialOverride = 3,
        kRenderAPIOnly = 4,
        // A new player before reset or loading: frames go nowhere.
        kRenderNone = 5,
    };
    enum DataSource : int32_t
    {
        kSourceClip = 0,
        kSourceUrl = 1,
    };
    enum AudioOutputMode : int32_t
    {
        kAudioNone = 0,
        kAudioSource = 1,
        kAudioDirect = 2,
        kAudioAPIOnly = 3,
    };
    enum TimeReference : int32_t
    {
        kTimeReferenceFreeRun = 0,
        kTimeReferenceManager = 1,
        kTimeReferencePlayer = 2,
    };
    // Who asks the playback to play: nothing changes requester 0, 1 is the application's pause
    // state, 2 the scripts. The playback plays only while all three want play.
    enum Requester : int32_t
    {
        kRequesterFixed = 0,
        kRequesterApplication = 1,
        kRequesterScript = 2,
    };
    // Tracks a URL source keeps; also the cap on the stored count, which sizes per-track records.
    static constexpr uint16_t kMaxUrlAudioTracks = 64;
    // Script callbacks one update runs at most; the rest wait for the next.
    static constexpr size_t kMaxEventsPerUpdate = 256;

    VideoPlayer(MemLabelId label, ObjectCreationMode mode);
    ~VideoPlayer() override;

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void SmartReset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- What scripts and the video manager drive.
    void Play(int32_t requester);
    void Pause(int32_t requester);
    void Prepare();
    void Stop();
    // Once per frame (the video manager): the playback's state, a frame into the texture, the
    // playback's update, then the queued script callbacks.
    void UpdatePlayback();
    // A script seek; it waits for preparation when there is no playback that can take it.
    void SetTime(double seconds);
    void SetFrame(int64_t frame);
    bool IsPrepared() const { return m_Prepared && !m_Preparing; }
    bool IsPlaying() const;
    // Seconds of the last frame read; 0 without playback.
    double GetTime() const;
    // The last frame read; -1 without playback.
    int64_t GetFrame() const;
    float GetFrameRate() const;
    int64_t GetFrameCount() const;
    bool HasSource() const;
    // The texture holding the current frame, or null before the playback is prepared.
    RenderTexture* GetVideoTexture() const;
    // The texture that receives the frames: the target render texture when it has the movie's
    // size. Nothing unless the player is enabled, active, has a source and a playback with a size.
    void EnsureTargetTexture();
    // The video manager's copy into the render-texture target (render mode 2).
    void BlitToTargetTexture();

    // ---- State, for the manager and tests.
    VideoPlayback* GetPlayback() const { return m_Playback; }
    bool IsPreparing() const { return m_Preparing; }
    bool IsPlayPending() const { return m_PlayPending; }
    bool IsFirstFrameReady() const { return m_FirstFrameReady; }
    double GetPendingSeek() const { return m_PendingSeek; }
    bool GetPlayRequest(int32_t requester) const { return m_PlayRequests[requester]; }
    // The application's pause as the manager applies it to one player: the pause request of
    // requester 1 without touching the others.
    void SetApplicationPlayRequest(bool play) { m_PlayRequests[kRequesterApplication] = play; }
    const dynamic_array<VideoPlayerEvent>& GetPendingEvents() const { return m_PendingEvents; }
    VideoReferenceClock& GetReferenceClock() { return m_ReferenceClock; }

    // ---- Serialized settings.
    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha;
    int32_t m_TargetCamera3DLayout;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TimeReference;
    PPtr<Renderer> m_TargetMaterialRenderer;
    FastPropertyName m_TargetMaterialProperty;
    int32_t m_RenderMode;
    int32_t m_AspectRatio;
    int32_t m_DataSource;
    float m_PlaybackSpeed;
    int32_t m_AudioOutputMode;
    dynamic_array<PPtr<AudioSource>> m_TargetAudioSources;
    dynamic_array<float> m_DirectAudioVolumes;
    basic_string m_Url;
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount;
    bool m_PlayOnAwake;
    bool m_SkipOnDrop;
    bool m_Looping;
    bool m_WaitForFirstFrame;
    bool m_FrameReadyEventEnabled;

    // Behaviour's fields, then the settings in the stored order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Enabled and active: registered with the manager.
    bool IsActiveAndEnabled() const;
    VideoClip* ResolveClip() const;
    // The clip when it is the source.
    VideoClip* ResolveSourceClip() const;
    void Activate(bool stop);
    void ApplyTimeReference();
    void ApplyAudioOutput();
    void ApplySettings();
    void OnPrepared();
    void SeekToTime(double seconds, bool notify);
    void SeekToFrame(int64_t frame, bool notify);
    void ApplyPendingSeek();
    double GetCurrentTime() const;
    void ReportError(int32_t code);
    void ReleaseTexture();
    // (Re)registers the camera callback of render modes 0 and 1; any other mode only removes it.
    void UpdateCameraCallback(int32_t mode);
    static void OnCameraRender(Camera& camera, void* userData);
    // Unbinds the texture property set earlier and, for render mode 3 once a frame has reached
    // the player's texture, binds that texture to the target renderer's property block (the
    // first renderer of the game object without one); any other mode only unbinds.
    void UpdateMaterialTarget(int32_t mode);
    // The current frame drawn into the active target (W x H pixels) by the aspect-ratio rules.
    void RenderToTarget(float targetWidth, float targetHeight);
    void QueueEvent(int32_t kind);
    void QueueEvent(const VideoPlayerEvent& event);
    // Runs the queue in order (events queued meanwhile too, up to kMaxEventsPerUpdate), then
    // drops what ran; stops when a callback destroyed the player.
    void RunPendingEvents();
    // The count is at most kMaxUrlAudioTracks after loading.
    void CapAudioTrackCount();

    // The playback's notifications; the player is their user data.
    static void OnPlaybackError(void* userData, const char* message);
    static void OnLoopPoint(void* userData);
    static void OnFrameDropped(void* userData, int64_t droppedFrames);
    static void OnSeekCompleted(void* userData);
    static void OnClockResync(void* userData, double presentationTime);

    VideoPlayback* m_Playback;
    PPtr<RenderTexture> m_Texture;
    bool m_TextureIsTarget;
    int32_t m_CameraCallbackCameraID;
    int32_t m_CameraCallbackKind;
    int32_t m_MaterialRendererID;
    FastPropertyName m_MaterialProperty;
    double m_PendingSeek;
    bool m_PendingSeekIsTime;
    bool m_TextureOutput;
    bool m_Prepared;
    bool m_FirstFrameReady;
    bool m_PlayPending;
    bool m_Preparing;
    VideoReferenceClock m_ReferenceClock;
    dynamic_array<VideoPlayerEvent> m_PendingEvents;
    bool m_PlayRequests[3];
};

// Where the player's script callbacks go: by default the managed player's static methods in the
// video module's class table (nothing without the managed runtime); tests that run
// without the managed runtime observe them instead. Null restores the default.
typedef void (*VideoPlayerEventSink)(VideoPlayer& player, const VideoPlayerEvent& event);
void SetVideoPlayerEventSink(VideoPlayerEventSink sink);

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    TRANSFER(m_VideoClip);
    TRANSFER(m_TargetCameraAlpha);
    TRANSFER(m_TargetCamera3DLayout);
    TRANSFER(m_TargetCamera);
    TRANSFER(m_TargetTexture);
    TRANSFER(m_TimeReference);
    TRANSFER(m_TargetMaterialRenderer);
    TRANSFER(m_TargetMaterialProperty);
    TRANSFER(m_RenderMode);
    TRANSFER(m_AspectRatio);
    TRANSFER(m_DataSource);
    TRANSFER(m_PlaybackSpeed);
    TRANSFER(m_AudioOutputMode);
    TRANSFER(m_TargetAudioSources);
    TRANSFER(m_DirectAudioVolumes);
    TRANSFER(m_Url);
    TRANSFER(m_EnabledAudioTracks);
    transfer.Align();
    TRANSFER(m_DirectAudioMutes);
    transfer.Align();
    TRANSFER(m_ControlledAudioTrackCount);
    TRANSFER(m_PlayOnAwake);
    TRANSFER(m_SkipOnDrop);
    TRANSFER(m_Looping);
    TRANSFER(m_WaitForFirstFrame);
    TRANSFER(m_FrameReadyEventEnabled);
    if (transfer.IsReading())
        CapAudioTrackCount();
}
