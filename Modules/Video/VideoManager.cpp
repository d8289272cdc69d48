#include "Modules/Video/VideoManager.h"
#include <algorithm>
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
VideoManager* s_VideoManager = nullptr;
bool s_PauseCallbackRegistered = false;

void OnPlayerPauseChanged(bool paused)
{
    if (s_VideoManager != nullptr)
        s_VideoManager->SetPaused(paused);
}
}

VideoManager::VideoManager()
    : m_Players(MemLabelIdentifier::Video)
    , m_LastRealtime(-1.0)
    , m_Paused(false)
{
}

VideoManager::~VideoManager() = default;

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        WarningString("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    player->SetApplicationPlayRequest(!m_Paused);
    m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    VideoPlayer** found = std::find(m_Players.begin(), m_Players.end(), player);
    if (found != m_Players.end())
        m_Players.erase(found);
}

void VideoManager::Update()
{
    const double now = GetVideoRealtimeSourceClock().GetTime();
    if (m_LastRealtime < 0.0)
        m_LastRealtime = now;
    m_Clock.Advance(now - m_LastRealtime);
    m_LastRealtime = now;
    // A player's callbacks may add or remove players: the count is read anew each step.
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->UpdatePlayback();
    UpdatePlaybacks();
}

void VideoManager::UpdateTargetTextures()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->BlitToTargetTexture();
}

void VideoManager::SetPaused(bool paused)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (paused)
            m_Players[i]->Pause(VideoPlayer::kRequesterApplication);
        else
            m_Players[i]->Play(VideoPlayer::kRequesterApplication);
    }
    m_Paused = paused;
}

// ---- Creation

void CreateVideoManager()
{
    if (s_VideoManager != nullptr)
        return;
    s_VideoManager = KESTU_NEW(VideoManager, MemLabelIdentifier::Video);
    SetVideoManager(s_VideoManager);
}

void DestroyVideoManager()
{
    VideoManager* manager = s_VideoManager;
    if (manager == nullptr)
        return;
    SetVideoManager(nullptr);
    // Players still registered would keep playbacks that the playback manager's shutdown deletes.
    while (!manager->GetPlayers().empty())
    {
        VideoPlayer* player = manager->GetPlayers()[0];
        player->Stop();
        manager->RemoveVideoPlayer(player);
    }
    s_VideoManager = nullptr;
    KESTU_DELETE(manager, MemLabelIdentifier::Video);
    ShutdownPlaybacks();
}

VideoManager* GetVideoManager()
{
    return s_VideoManager;
}

// ---- Module hooks

// The module's load runs before the classes' initialisation: the manager it publishes is made
// here already, and the VideoPlayer class's initialisation finds it.
void LoadVideoModule()
{
    CreateVideoManager();
    if (s_PauseCallbackRegistered)
        return;
    GlobalCallbacks::Get().playerPauseChanged.Register(&OnPlayerPauseChanged);
    s_PauseCallbackRegistered = true;
}

void UnloadVideoModule()
{
    if (s_PauseCallbackRegistered)
    {
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&OnPlayerPauseChanged);
        s_PauseCallbackRegistered = false;
    }
    DestroyVideoManager();
    ReleaseDecodeShader();
}

void UpdateVideoCallback()
{
    if (s_VideoManager != nullptr)
        s_VideoManager->Update();
}

void UpdateVideoTargetTexturesCallback()
{
    if (s_VideoManager == nullptr || !IsGfxDeviceCreated() || !GetGfxDevice()->IsValidState())
        return;
    s_VideoManager->UpdateTargetTextures();
}
