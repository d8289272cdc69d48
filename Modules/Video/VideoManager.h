// The video module's one global object: it knows every enabled, active video player, advances
// the shared reference clock that players with time reference 1 follow, updates every player
// once per frame in PreUpdate and lets the playback manager hand out decode work after that,
// copies frames into render-texture targets in PostLateUpdate, and pauses or resumes every
// player with the application. It exists from the VideoPlayer class's initialisation to its
// clean-up and publishes itself as the module's interface meanwhile.
//
// Main thread.
#pragma once
#include "Modules/Video/VideoClock.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/VideoInterface.h"

class VideoPlayer;

class VideoManager : public IVideo
{
public:
    VideoManager();
    ~VideoManager() override;
    VideoManager(const VideoManager&) = delete;
    VideoManager& operator=(const VideoManager&) = delete;

    IVideo* GetVideoObject() override { return this; }
    // Every player's copy into its render-texture target.
    void UpdateTargetTextures() override;

    // A null player or one already there is refused with a warning. A player added while the
    // application is paused cannot start until it resumes.
    void AddVideoPlayer(VideoPlayer* player);
    // The first occurrence, the others keeping their order; nothing when absent.
    void RemoveVideoPlayer(VideoPlayer* player);
    // Once per frame: the shared clock advanced by the real time since the last update (0 the
    // first time), every player updated, then the playback manager's update.
    void Update();
    // The application pauses (true) or resumes (false).
    void SetPaused(bool paused);

    const dynamic_array<VideoPlayer*>& GetPlayers() const { return m_Players; }
    VideoReferenceClock& GetClock() { return m_Clock; }
    bool IsPaused() const { return m_Paused; }

private:
    dynamic_array<VideoPlayer*> m_Players;
    double m_LastRealtime;
    VideoReferenceClock m_Clock;
    bool m_Paused;
};

// The class initialisation and clean-up of VideoPlayer (the module's load and unload make and
// destroy it too; each does nothing when done already). Destroying stops the players still
// registered (their playbacks go with the playback manager) and shuts the playback manager down.
void CreateVideoManager();
void DestroyVideoManager();
// Null outside the two.
VideoManager* GetVideoManager();

// The module's hooks: load and unload (with the manager), the player-pause callback and the two
// player-loop systems ("PreUpdate/UpdateVideo", "PostLateUpdate/UpdateVideo", the latter only while the
// graphics device exists and is in a valid state).
void LoadVideoModule();
void UnloadVideoModule();
void UpdateVideoCallback();
void UpdateVideoTargetTexturesCallback();
