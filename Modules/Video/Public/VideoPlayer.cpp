#include "Modules/Video/Public/VideoPlayer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Modules/Video/VideoManager.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Modules/Video/VideoRenderTargets.h"
#include "Modules/Video/VideoScriptingClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_REGISTER_CLASS(VideoPlayer, 328, .initialize = &CreateVideoManager, .cleanup = &DestroyVideoManager);
IMPLEMENT_OBJECT_SERIALIZE(VideoPlayer)

namespace
{
constexpr double kNoPendingSeek = -1.0;

VideoPlayerEventSink s_EventSink = nullptr;

// References from files are not checked against their class: a reference to an object of
// another class resolves to nothing.
template<class T>
T* ResolveAs(const PPtr<T>& reference)
{
    Object* object = reference.IsNull() ? nullptr : DereferenceInstanceID(reference.GetInstanceID());
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// A frame index from a time and a rate that may hold anything: not a number and below 0 give 0.
int64_t FrameAt(double frames)
{
    if (!(frames >= 0.0))
        return 0;
    if (frames >= double(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return int64_t(frames);
}

// Seconds of a frame; 0 for a rate that gives no time.
double FrameTime(int64_t frame, double frameRate)
{
    if (!(frameRate > 0.0))
        return 0.0;
    return std::max(double(frame) / frameRate, 0.0);
}

const char* VideoErrorText(int32_t code)
{
    switch (code)
    {
        case 1: return "Out of memory.";
        case 2: return "Cannot read file.";
        case 4: return "Bad parameters.";
        case 5: return "No data.";
        case 6: return "Bad permissions.";
        case 7: return "Device not available.";
        case 8: return "Resource not availble.";
        case 9: return "Network error.";
        default: return nullptr;
    }
}

ScriptingMethodPtr VideoPlayerCallbackMethod(const VideoScriptingClasses& classes, int32_t kind)
{
    switch (kind)
    {
        case VideoPlayerEvent::kStarted: return classes.videoPlayerInvokeStartedCallback_Internal;
        case VideoPlayerEvent::kPrepareCompleted: return classes.videoPlayerInvokePrepareCompletedCallback_Internal;
        case VideoPlayerEvent::kErrorReceived: return classes.videoPlayerInvokeErrorReceivedCallback_Internal;
        case VideoPlayerEvent::kLoopPointReached: return classes.videoPlayerInvokeLoopPointReachedCallback_Internal;
        case VideoPlayerEvent::kFrameReady: return classes.videoPlayerInvokeFrameReadyCallback_Internal;
        case VideoPlayerEvent::kFrameDropped: return classes.videoPlayerInvokeFrameDroppedCallback_Internal;
        case VideoPlayerEvent::kSeekCompleted: return classes.videoPlayerInvokeSeekCompletedCallback_Internal;
        default: return classes.videoPlayerInvokeClockResyncOccurredCallback_Internal;
    }
}

// The managed player's static method with the player's wrapper first; a failing script is
// logged against the player by the invocation path.
void InvokeVideoPlayerCallback(VideoPlayer& player, const VideoPlayerEvent& event)
{
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&player);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(VideoPlayerCallbackMethod(GetVideoScriptingClasses(), event.kind));
    invocation.SetLogInstanceID(player.GetInstanceID());
    invocation.Arguments().AddObject(wrapper);
    if (event.kind == VideoPlayerEvent::kErrorReceived)
        invocation.Arguments().AddString(event.message.c_str());
    else if (event.kind == VideoPlayerEvent::kFrameReady)
        invocation.Arguments().AddInt64(event.frame);
    else if (event.kind == VideoPlayerEvent::kClockResyncOccurred)
        invocation.Arguments().AddDouble(event.time);
    InvokeManagedCallback(invocation, nullptr);
}
}

void SetVideoPlayerEventSink(VideoPlayerEventSink sink)
{
    s_EventSink = sink;
}

VideoPlayer::VideoPlayer(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_TargetCameraAlpha(1.0f)
    , m_TargetCamera3DLayout(0)
    , m_TimeReference(kTimeReferenceFreeRun)
    , m_RenderMode(kRenderNone)
    , m_AspectRatio(2)
    , m_DataSource(kSourceClip)
    , m_PlaybackSpeed(1.0f)
    , m_AudioOutputMode(kAudioNone)
    , m_TargetAudioSources(MemLabelIdentifier::Video)
    , m_DirectAudioVolumes(MemLabelIdentifier::Video)
    , m_Url(MemLabelIdentifier::Video)
    , m_EnabledAudioTracks(MemLabelIdentifier::Video)
    , m_DirectAudioMutes(MemLabelIdentifier::Video)
    , m_ControlledAudioTrackCount(0)
    , m_PlayOnAwake(true)
    , m_SkipOnDrop(true)
    , m_Looping(false)
    , m_WaitForFirstFrame(true)
    , m_FrameReadyEventEnabled(false)
    , m_Playback(nullptr)
    , m_TextureIsTarget(false)
    , m_CameraCallbackCameraID(0)
    , m_CameraCallbackKind(3)
    , m_MaterialRendererID(0)
    , m_PendingSeek(kNoPendingSeek)
    , m_PendingSeekIsTime(false)
    , m_TextureOutput(true)
    , m_Prepared(false)
    , m_FirstFrameReady(false)
    , m_PlayPending(false)
    , m_Preparing(false)
    , m_PendingEvents(MemLabelIdentifier::Video)
    , m_PlayRequests{true, true, false}
{
}

VideoPlayer::~VideoPlayer() = default;

// ---- Sources

VideoClip* VideoPlayer::ResolveClip() const
{
    return ResolveAs(m_VideoClip);
}

VideoClip* VideoPlayer::ResolveSourceClip() const
{
    return m_DataSource == kSourceClip ? ResolveClip() : nullptr;
}

bool VideoPlayer::HasSource() const
{
    if (m_DataSource == kSourceClip)
        return ResolveClip() != nullptr;
    return m_DataSource == kSourceUrl && !m_Url.empty();
}

bool VideoPlayer::IsActiveAndEnabled() const
{
    return IsAddedToManager();
}

// ---- Control

void VideoPlayer::Play(int32_t requester)
{
    if (!IsActiveAndEnabled())
    {
        DebugStringToFile("Cannot Play a disabled VideoPlayer", kLogModeWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    if (requester >= kRequesterFixed && requester <= kRequesterScript)
    {
        m_PlayRequests[requester] = true;
        if (requester == kRequesterScript)
            Prepare();
    }
    if (!m_PlayRequests[kRequesterFixed] || !m_PlayRequests[kRequesterApplication] || !m_PlayRequests[kRequesterScript])
    {
        if (m_Playback != nullptr)
            m_Playback->Pause();
        return;
    }
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    // A finished movie starts again from the beginning.
    if (!m_Looping && FrameAt(GetCurrentTime() * double(GetFrameRate()) + 0.5) >= GetFrameCount() - 1)
        SeekToTime(0.0, true);
    if (m_Playback == nullptr)
        return;
    if (IsPrepared() || !m_WaitForFirstFrame)
    {
        m_Playback->Play();
        QueueEvent(VideoPlayerEvent::kStarted);
    }
    else
        m_PlayPending = true;
}

void VideoPlayer::Pause(int32_t requester)
{
    if (requester >= kRequesterFixed && requester <= kRequesterScript)
        m_PlayRequests[requester] = false;
    if (m_Playback != nullptr)
        m_Playback->Pause();
    m_PlayPending = false;
    m_PendingSeek = kNoPendingSeek;
}

void VideoPlayer::Prepare()
{
    if (!IsActiveAndEnabled())
    {
        DebugStringToFile("Cannot Prepare a disabled VideoPlayer", kLogModeWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    if (m_Playback != nullptr || !HasSource())
        return;
    m_Preparing = true;
    if (VideoClip* clip = ResolveSourceClip())
    {
        const StreamedResource& resources = clip->GetExternalResources();
        m_Playback = CreateClipPlayback(resources.m_Source.c_str(), clip->GetOriginalPath().c_str(), resources.m_Offset, resources.m_Size, clip->GetFormat(),
            m_TextureOutput, clip->HasSplitAlpha(), &OnPlaybackError, nullptr, &OnLoopPoint, this, false);
    }
    else if (m_DataSource == kSourceUrl && !m_Url.empty())
        m_Playback = CreateUrlPlayback(m_Url.c_str(), m_TextureOutput, &OnPlaybackError, nullptr, &OnLoopPoint, this, false);
    if (m_Playback == nullptr)
    {
        m_Preparing = false;
        ReportError(0);
        return;
    }
    m_Playback->SetFrameDroppedCallback(&OnFrameDropped, this);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    m_SkipOnDrop = m_Playback->GetSkipOnDrop();
    if (!m_SkipOnDrop && !m_Playback->CanDisableSkipOnDrop())
        m_SkipOnDrop = true;
    ApplyTimeReference();
    ApplyAudioOutput();
    m_Prepared = false;
    m_FirstFrameReady = false;
    m_PlayPending = false;
}

void VideoPlayer::Stop()
{
    m_PlayRequests[kRequesterScript] = false;
    if (VideoPlayback* playback = m_Playback)
    {
        m_Playback = nullptr;
        m_Prepared = false;
        m_FirstFrameReady = false;
        m_Preparing = false;
        playback->Stop();
        // A playback whose jobs still run goes later: it must not call back into the player
        // or read its clocks meanwhile.
        playback->SetFrameDroppedCallback(nullptr, nullptr);
        playback->SetReferenceClock(nullptr, nullptr, nullptr);
        ::DestroyPlayback(playback);
    }
    m_PendingSeek = kNoPendingSeek;
    UpdateCameraCallback(5);
    UpdateMaterialTarget(5);
    ReleaseTexture();
}

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

// ---- Settings

void VideoPlayer::ApplyTimeReference()
{
    if (m_Playback == nullptr)
        return;
    VideoReferenceClock* reference = nullptr;
    if (m_TimeReference == kTimeReferenceManager)
        reference = GetVideoManager() != nullptr ? &GetVideoManager()->GetClock() : nullptr;
    else if (m_TimeReference == kTimeReferencePlayer)
        reference = &m_ReferenceClock;
    m_Playback->SetReferenceClock(reference, &OnClockResync, this);
}

// Tracks beyond the end of an array that CheckConsistency has not aligned take the defaults
// (enabled, no source): no array from a file is read past its end.
void VideoPlayer::ApplyAudioOutput()
{
    if (m_Playback == nullptr || m_AudioOutputMode == kAudioNone)
        return;
    const AudioManager* audio = GetAudioManagerPtr();
    const bool audioOn = audio != nullptr && !audio->IsAudioDisabled();
    const bool sourceMode = m_AudioOutputMode == kAudioSource;
    const bool direct = m_Playback->SupportsDirectAudioOutput() && audioOn;
    uint32_t enabledTracks = 0;
    for (uint16_t track = 0; track < m_ControlledAudioTrackCount; ++track)
    {
        const bool enabled = track < m_EnabledAudioTracks.size() ? m_EnabledAudioTracks[track] : true;
        AudioSource* source = nullptr;
        bool output = m_AudioOutputMode == kAudioAPIOnly || direct;
        if (audioOn && sourceMode)
        {
            source = track < m_TargetAudioSources.size() ? ResolveAs(m_TargetAudioSources[track]) : nullptr;
            output = source != nullptr;
        }
        m_Playback->SetAudioTrackTarget(track, enabled && output, m_AudioOutputMode == kAudioAPIOnly, source);
        if (enabled)
            ++enabledTracks;
    }
    if (m_AudioOutputMode == kAudioDirect && enabledTracks > 0 && !direct)
        DebugStringToFile("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.", kLogModeWarning,
            __FILE__, __LINE__, GetInstanceID());
}

void VideoPlayer::ApplySettings()
{
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    const size_t tracks = std::min<size_t>(m_DirectAudioVolumes.size(), std::numeric_limits<uint16_t>::max());
    for (size_t track = 0; track < tracks; ++track)
    {
        m_Playback->SetDirectAudioVolume(uint16_t(track), m_DirectAudioVolumes[track]);
        m_Playback->SetDirectAudioMute(uint16_t(track), track < m_DirectAudioMutes.size() ? m_DirectAudioMutes[track] : false);
    }
    UpdateCameraCallback(m_RenderMode);
    UpdateMaterialTarget(m_RenderMode);
}

// ---- The frame

void VideoPlayer::UpdatePlayback()
{
    if (m_Playback != nullptr)
    {
        bool justPrepared = false;
        if (!m_Prepared && m_Playback->IsReady())
        {
            m_Prepared = true;
            justPrepared = true;
            EnsureTargetTexture();
        }
        const int32_t status = m_Playback->GetStatus();
        if (status != 0)
        {
            ReportError(status);
            Stop();
        }
        // A failed playback is gone: nothing of it to prepare, read or update.
        if (m_Playback != nullptr)
        {
            if (justPrepared)
                OnPrepared();
            else if (m_Prepared && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive() && m_Playback->IsStarted())
            {
                if (RenderTexture* texture = ResolveAs(m_Texture))
                {
                    const int64_t previous = m_Playback->GetLastFrameIndex();
                    int64_t frame = -1;
                    if (m_Playback->ReadFrame(texture, &frame))
                    {
                        const bool first = !m_FirstFrameReady;
                        m_FirstFrameReady = true;
                        if (first)
                            UpdateMaterialTarget(m_RenderMode);
                        if (frame != previous && m_FrameReadyEventEnabled)
                        {
                            VideoPlayerEvent event;
                            event.kind = VideoPlayerEvent::kFrameReady;
                            event.frame = frame;
                            QueueEvent(event);
                        }
                    }
                }
            }
            if (m_Playback != nullptr)
                m_Playback->Update();
        }
    }
    RunPendingEvents();
}

// PrepareCompleted is queued before the Started of a Play that waited for the preparation.
void VideoPlayer::OnPrepared()
{
    m_Preparing = false;
    ApplySettings();
    ApplyPendingSeek();
    QueueEvent(VideoPlayerEvent::kPrepareCompleted);
    if (m_PlayPending)
        Play(kRequesterScript);
}

// ---- Seeks and times

void VideoPlayer::SeekToTime(double seconds, bool notify)
{
    if (m_Playback != nullptr && !m_Preparing)
    {
        m_Playback->SeekToTimeAndNotify(notify ? &OnSeekCompleted : nullptr, this, seconds);
        m_PendingSeek = kNoPendingSeek;
        return;
    }
    m_PendingSeek = seconds;
    m_PendingSeekIsTime = true;
}

void VideoPlayer::SeekToFrame(int64_t frame, bool notify)
{
    if (m_Playback != nullptr && !m_Preparing)
    {
        m_Playback->SeekToFrameAndNotify(notify ? &OnSeekCompleted : nullptr, this, frame);
        m_PendingSeek = kNoPendingSeek;
        return;
    }
    m_PendingSeek = double(frame);
    m_PendingSeekIsTime = false;
}

void VideoPlayer::ApplyPendingSeek()
{
    if (m_PendingSeek == kNoPendingSeek)
        return;
    if (m_PendingSeekIsTime)
        SeekToTime(m_PendingSeek, false);
    else
        SeekToFrame(FrameAt(m_PendingSeek), false);
}

void VideoPlayer::SetTime(double seconds)
{
    if (!std::isfinite(seconds))
    {
        DebugStringToFile("VideoPlayer.time: cannot seek to a time that is not a finite number.", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    SeekToTime(seconds, true);
}

void VideoPlayer::SetFrame(int64_t frame)
{
    SeekToFrame(frame, true);
}

double VideoPlayer::GetCurrentTime() const
{
    if (m_Playback == nullptr)
        return 0.0;
    if (m_SkipOnDrop)
        return m_Playback->GetTime();
    return FrameTime(m_Playback->GetLastFrameIndex(), m_Playback->GetFrameRate());
}

double VideoPlayer::GetTime() const
{
    return m_Playback != nullptr ? FrameTime(m_Playback->GetLastFrameIndex(), m_Playback->GetFrameRate()) : 0.0;
}

int64_t VideoPlayer::GetFrame() const
{
    return m_Playback != nullptr ? m_Playback->GetLastFrameIndex() : -1;
}

float VideoPlayer::GetFrameRate() const
{
    if (m_Playback != nullptr && m_Playback->IsPrepared() && m_Playback->GetFrameRate() > 0.0f)
        return m_Playback->GetFrameRate();
    if (const VideoClip* clip = ResolveSourceClip())
        return float(clip->GetFrameRate());
    return 0.0f;
}

int64_t VideoPlayer::GetFrameCount() const
{
    if (m_Playback != nullptr && m_Prepared && m_Playback->GetFrameCount() != 0)
        return m_Playback->GetFrameCount();
    if (const VideoClip* clip = ResolveSourceClip())
        return int64_t(std::min<uint64_t>(clip->GetFrameCount(), uint64_t(std::numeric_limits<int64_t>::max())));
    return 0;
}

// ---- The texture

void VideoPlayer::EnsureTargetTexture()
{
    if (!IsActiveAndEnabled() || !HasSource() || m_Playback == nullptr)
        return;
    const uint32_t width = m_Playback->GetWidth();
    const uint32_t height = m_Playback->GetHeight();
    if (width == 0 || height == 0)
        return;
    RenderTexture* target = m_RenderMode == kRenderTexture ? ResolveAs(m_TargetTexture) : nullptr;
    if (target != nullptr && (uint32_t(target->GetDataWidth()) != width || uint32_t(target->GetDataHeight()) != height))
        target = nullptr;
    ReleaseTexture();
    m_TextureIsTarget = target != nullptr;
    // Without graphics (a player made without a device) the frames have nowhere to go.
    if (target == nullptr && RenderBufferManagerExists())
        target = GetRenderBufferManager().GetTempBuffer(int32_t(width), int32_t(height), 0, 0, 2, 0, 1);
    m_Texture = target;
}

RenderTexture* VideoPlayer::GetVideoTexture() const
{
    if (m_Playback == nullptr || !IsPrepared() || m_Preparing)
        return nullptr;
    return ResolveAs(m_Texture);
}

void VideoPlayer::BlitToTargetTexture()
{
    if (m_RenderMode != kRenderTexture || m_TextureIsTarget)
        return;
    RenderTexture* target = ResolveAs(m_TargetTexture);
    if (target == nullptr)
        return;
    if (target->GetDimension() != kTexDimCUBE)
    {
        RenderToTarget(float(target->GetDataWidth()), float(target->GetDataHeight()));
        return;
    }
    RenderTexture* source = GetVideoTexture();
    if (source == nullptr || !m_FirstFrameReady || source->GetDataHeight() == 0 || !IsGfxDeviceCreated())
        return;
    const VideoCubeLayout& layout = GetVideoCubeLayout(ChooseVideoCubeLayout(float(source->GetDataWidth()) / float(source->GetDataHeight())));
    GfxDevice& device = *GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    {
        SavedDeviceMatrices saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        for (int32_t face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(target, 0, face);
            const float* quad = layout.quads[face];
            const float u0 = float(layout.cells[face][0]) / float(layout.columns), v0 = float(layout.cells[face][1]) / float(layout.rows);
            const float u1 = float(layout.cells[face][0] + 1) / float(layout.columns), v1 = float(layout.cells[face][1] + 1) / float(layout.rows);
            CompositeToCamera(source, 0, quad[0], quad[1], quad[2], quad[3], 0.0f, u0, v0, u1, v1, 1.0f);
        }
    }
    RenderTexture::SetActive(previous);
}

void VideoPlayer::RenderToTarget(float W, float H)
{
    if (m_Playback == nullptr || !m_Playback->IsStarted() || !m_FirstFrameReady || !IsGfxDeviceCreated())
        return;
    RenderTexture* previous = RenderTexture::GetActive();
    RenderTexture* target = m_RenderMode == kRenderTexture ? ResolveAs(m_TargetTexture) : nullptr;
    if (target != nullptr)
    {
        RenderTexture::SetActive(target, 0, -1);
        W = float(target->GetDataWidth());
        H = float(target->GetDataHeight());
    }
    float vw = float(m_Playback->GetWidth());
    if (m_RenderMode != kRenderTexture && m_Playback->GetPixelAspectRatioDenominator() != 0)
        vw = vw * float(m_Playback->GetPixelAspectRatioNumerator()) / float(m_Playback->GetPixelAspectRatioDenominator());
    const float vh = float(m_Playback->GetHeight());
    // The horizontal position of the projected view axis (off-centre projections).
    float u = 0.0f;
    if (m_RenderMode != kRenderTexture)
        if (Camera* camera = m_CameraCallbackCameraID != 0 ? dynamic_cast<Camera*>(DereferenceInstanceID(m_CameraCallbackCameraID)) : nullptr)
        {
            const Matrix4x4f& m = camera->GetProjectionMatrix();
            const float w = m.m_Data[15] + m.m_Data[11];
            if (std::fabs(w) > 1e-7f)
                u = (m.m_Data[12] + m.m_Data[8]) / w;
        }
    const VideoTargetRect rect = ComputeVideoTargetRect(m_AspectRatio, W, H, vw, vh, u);
    GfxDevice& device = *GetGfxDevice();
    {
        SavedDeviceMatrices saved(device);
        Matrix4x4f projection;
        projection.SetOrtho(-rect.x0 / rect.width, (1.0f - rect.x0) / rect.width, -rect.y0 / rect.height, (1.0f - rect.y0) / rect.height, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        if (RenderTexture* source = GetVideoTexture())
        {
            if (target != nullptr)
            {
                const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                GraphicsHelper::Clear(kGfxClearAll, clear, 1.0f, 0);
            }
            const float z = m_RenderMode == kRenderCameraFarPlane ? -100.0f : m_RenderMode == kRenderCameraNearPlane ? 0.99999899f : 0.0f;
            const bool cameraMode = m_RenderMode == kRenderCameraFarPlane || m_RenderMode == kRenderCameraNearPlane;
            CompositeToCamera(source, cameraMode ? m_TargetCamera3DLayout : 0, 0.0f, 0.0f, 1.0f, 1.0f, z, 0.0f, 0.0f, 1.0f, 1.0f, cameraMode ? m_TargetCameraAlpha : 1.0f);
        }
    }
    RenderTexture::SetActive(previous);
}

void VideoPlayer::UpdateCameraCallback(int32_t mode)
{
    if (Camera* camera = m_CameraCallbackCameraID != 0 ? dynamic_cast<Camera*>(DereferenceInstanceID(m_CameraCallbackCameraID)) : nullptr)
        camera->RemoveRenderCallback(&OnCameraRender, this, m_CameraCallbackKind);
    m_CameraCallbackCameraID = 0;
    m_CameraCallbackKind = 3;
    Camera* camera = mode == kRenderCameraFarPlane || mode == kRenderCameraNearPlane ? ResolveAs(m_TargetCamera) : nullptr;
    if (camera == nullptr)
        return;
    const uint32_t format = m_Playback != nullptr ? m_Playback->GetPixelFormat() : 0;
    const int32_t kind = ChooseVideoCameraCallbackKind(mode, m_TargetCameraAlpha, format == 1 || format == 3, camera->GetRenderingPath());
    camera->AddRenderCallback(&OnCameraRender, this, kind);
    m_CameraCallbackCameraID = camera->GetInstanceID();
    m_CameraCallbackKind = kind;
}

void VideoPlayer::UpdateMaterialTarget(int32_t mode)
{
    if (m_MaterialProperty.IsValid())
        if (Renderer* renderer = m_MaterialRendererID != 0 ? dynamic_cast<Renderer*>(DereferenceInstanceID(m_MaterialRendererID)) : nullptr)
        {
            ShaderPropertySheet& block = *renderer->GetOrCreateCustomProperties();
            block.SetTextureWithTexelSize(TexturePropertyName(m_MaterialProperty), TextureID(), 0, 0, 0.0f, 0.0f);
            block.ComputeHash();
        }
    m_MaterialRendererID = 0;
    m_MaterialProperty = FastPropertyName();
    // Until a frame has reached the texture it holds nothing to show: the renderer keeps its own.
    RenderTexture* texture = mode == kRenderMaterialOverride && m_FirstFrameReady ? ResolveAs(m_Texture) : nullptr;
    if (texture == nullptr || !m_TargetMaterialProperty.IsValid())
        return;
    Renderer* renderer = ResolveAs(m_TargetMaterialRenderer);
    if (renderer == nullptr && GetGameObjectPtr() != nullptr)
        renderer = GetGameObjectPtr()->QueryComponent<Renderer>();
    if (renderer == nullptr)
        return;
    ShaderPropertySheet& block = *renderer->GetOrCreateCustomProperties();
    const Vector2f texel = texture->GetTexelSize();
    block.SetTextureWithTexelSize(TexturePropertyName(m_TargetMaterialProperty), texture->GetTextureID(), texture->GetDataWidth(), texture->GetDataHeight(), texel.x, texel.y);
    block.ComputeHash();
    m_MaterialRendererID = renderer->GetInstanceID();
    m_MaterialProperty = m_TargetMaterialProperty;
}

void VideoPlayer::OnCameraRender(Camera& camera, void* userData)
{
    VideoPlayer* player = static_cast<VideoPlayer*>(userData);
    if (!player->IsActiveAndEnabled())
        return;
    const Rectf rect = camera.GetTargetRect();
    player->RenderToTarget(rect.width, rect.height);
}

// A target texture is only forgotten: the user owns it. A temporary one goes back to the pool.
void VideoPlayer::ReleaseTexture()
{
    if (!m_TextureIsTarget && RenderBufferManagerExists())
        if (RenderTexture* texture = ResolveAs(m_Texture))
            GetRenderBufferManager().ReleaseTempBuffer(texture);
    m_Texture = PPtr<RenderTexture>();
    m_TextureIsTarget = false;
}

// ---- Errors and script callbacks

void VideoPlayer::ReportError(int32_t code)
{
    VideoPlayerEvent event;
    event.kind = VideoPlayerEvent::kErrorReceived;
    event.message = "VideoPlayer cannot play ";
    if (const VideoClip* clip = ResolveSourceClip())
    {
        event.message += "clip : ";
        event.message += clip->GetOriginalPath();
    }
    else if (m_DataSource == kSourceUrl)
    {
        event.message += "url : ";
        event.message += m_Url;
    }
    if (code != 0)
    {
        event.message += "\n\n";
        if (const char* text = VideoErrorText(code))
            event.message += text;
        else
            event.message += FormatString("Unexpected error code (%d).", code);
    }
    QueueEvent(event);
}

void VideoPlayer::QueueEvent(int32_t kind)
{
    VideoPlayerEvent event;
    event.kind = kind;
    QueueEvent(event);
}

void VideoPlayer::QueueEvent(const VideoPlayerEvent& event)
{
    m_PendingEvents.push_back(event);
}

// A script that answers every callback with a call that queues another (Play in errorReceived on
// a source that cannot play) would hold the frame for ever: past kMaxEventsPerUpdate the rest
// waits for the next update.
void VideoPlayer::RunPendingEvents()
{
    const int32_t instanceID = GetInstanceID();
    size_t run = 0;
    for (; run < m_PendingEvents.size() && run < kMaxEventsPerUpdate; ++run)
    {
        // The callback may queue more (the array may move) or destroy the player.
        const VideoPlayerEvent event = m_PendingEvents[run];
        if (s_EventSink != nullptr)
            s_EventSink(*this, event);
        else
            InvokeVideoPlayerCallback(*this, event);
        if (InstanceIDMapFind(instanceID) != this)
            return;
    }
    m_PendingEvents.erase(m_PendingEvents.begin(), m_PendingEvents.begin() + run);
}

void VideoPlayer::OnPlaybackError(void* userData, const char* message)
{
    VideoPlayerEvent event;
    event.kind = VideoPlayerEvent::kErrorReceived;
    event.message = message != nullptr ? message : "";
    static_cast<VideoPlayer*>(userData)->QueueEvent(event);
}

void VideoPlayer::OnLoopPoint(void* userData)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(userData);
    if (!player.m_Looping)
    {
        player.m_PlayRequests[kRequesterScript] = false;
        if (player.m_Playback != nullptr)
            player.m_Playback->Pause();
        player.m_PlayPending = false;
        player.m_PendingSeek = kNoPendingSeek;
    }
    player.QueueEvent(VideoPlayerEvent::kLoopPointReached);
}

void VideoPlayer::OnFrameDropped(void* userData, int64_t droppedFrames)
{
    (void)droppedFrames;
    static_cast<VideoPlayer*>(userData)->QueueEvent(VideoPlayerEvent::kFrameDropped);
}

void VideoPlayer::OnSeekCompleted(void* userData)
{
    static_cast<VideoPlayer*>(userData)->QueueEvent(VideoPlayerEvent::kSeekCompleted);
}

void VideoPlayer::OnClockResync(void* userData, double presentationTime)
{
    VideoPlayerEvent event;
    event.kind = VideoPlayerEvent::kClockResyncOccurred;
    event.time = presentationTime;
    static_cast<VideoPlayer*>(userData)->QueueEvent(event);
}

// ---- Life cycle

void VideoPlayer::CleanupBeforeDestroy()
{
    Stop();
    Behaviour::CleanupBeforeDestroy();
}

void VideoPlayer::AddToManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
    {
        // The pass table is built on the main thread before a frame needs it; without a device
        // nothing converts, and a build then would only log the missing material.
        if (IsGfxDeviceCreated())
            PrewarmDecodeShader();
        Activate(false);
    }
    PostLoad(kPostLoadModeLoadedFromFile);
}

void VideoPlayer::Activate(bool stop)
{
    EnsureTargetTexture();
    UpdateMaterialTarget(m_RenderMode);
    if (stop)
        Stop();
    if (::IsPlaying() && m_PlayOnAwake && HasSource() && IsActiveAndEnabled())
        Play(kRequesterScript);
}

void VideoPlayer::RemoveFromManager()
{
    Stop();
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
}

void VideoPlayer::PostLoad(int32_t mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        ApplySettings();
    Behaviour::PostLoad(mode);
}

void VideoPlayer::CapAudioTrackCount()
{
    m_ControlledAudioTrackCount = std::min(m_ControlledAudioTrackCount, kMaxUrlAudioTracks);
}

void VideoPlayer::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_DataSource == kSourceUrl)
        m_ControlledAudioTrackCount = std::min(m_ControlledAudioTrackCount, kMaxUrlAudioTracks);
    else if (const VideoClip* clip = ResolveClip())
        m_ControlledAudioTrackCount = std::min(clip->GetAudioTrackCount(), kMaxUrlAudioTracks);
    const size_t count = m_ControlledAudioTrackCount;
    m_EnabledAudioTracks.resize_initialized(count, true);
    m_TargetAudioSources.resize_initialized(count, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize_initialized(count, 1.0f);
    m_DirectAudioMutes.resize_initialized(count, false);
    m_Url = Trim(m_Url, basic_string(" \t", MemLabelIdentifier::TempAlloc));
}

void VideoPlayer::SmartReset()
{
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera3DLayout = 0;
    m_AspectRatio = 2;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.resize(0);
    m_DataSource = kSourceClip;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    m_TargetMaterialProperty.Init("_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.clear();
    m_EnabledAudioTracks.push_back(true);
    m_TargetAudioSources.clear();
    m_TargetAudioSources.push_back(PPtr<AudioSource>());
    m_DirectAudioVolumes.clear();
    m_DirectAudioVolumes.push_back(1.0f);
    m_DirectAudioMutes.clear();
    m_DirectAudioMutes.push_back(false);

    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        m_AudioOutputMode = kAudioSource;
        m_RenderMode = kRenderAPIOnly;
        return;
    }
    if (gameObject->QueryComponent<Renderer>() != nullptr)
        m_RenderMode = kRenderMaterialOverride;
    else if (Camera* camera = gameObject->QueryComponent<Camera>())
    {
        m_RenderMode = kRenderCameraFarPlane;
        m_TargetCamera = camera;
    }
    else
        m_RenderMode = kRenderTexture;
    if (AudioSource* source = gameObject->QueryComponent<AudioSource>())
    {
        m_AudioOutputMode = kAudioSource;
        m_TargetAudioSources[0] = source;
    }
    else
        m_AudioOutputMode = kAudioDirect;
}
