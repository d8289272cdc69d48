// Scores and leaderboards (GameCenterLeaderboards.cpp).
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Modules/GameCenter/GameCenter.h"

class LeaderboardWrapper : public UIViewController
{
    KITS_OBJC_CLASS(LeaderboardWrapper, UIViewController)

public:
    // Null identifiers: a leaderboard of every player at once; otherwise one of those players
    // (every player when they cannot all be found).
    static void performCreateLeaderboard(const std::vector<std::string>* playerIds, std::function<void(GKLeaderboard*)> callback);

    void showLeaderboardUI(NSString* identifier, int32_t timeScope);
    void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller);

private:
    kits::Ref<GKGameCenterViewController> m_LeaderboardController;
};

// The leaderboard once created, shared with the request in flight.
struct GcLeaderboardSlot
{
    std::mutex mutex;
    kits::Ref<GKLeaderboard> leaderboard;
};

// What "GcLeaderboard_LoadScores" hands the script: the leaderboard (null until created) and
// the script's GcLeaderboard, held weakly (its finaliser disposes the handle).
struct GcLeaderboardHandle
{
    std::shared_ptr<GcLeaderboardSlot> slot = std::make_shared<GcLeaderboardSlot>();
    std::shared_ptr<ScriptingGCHandle> managedObject;
};

// Loads the leaderboard's scores for the board's setters and callback, or (no board) for
// "ScoreLoaderCallbackWrapper".
void LoadScores(GKLeaderboard* leaderboard, const std::shared_ptr<ScriptingGCHandle>& managedObject, const GameCenterCallbackHandle& callback);

// The internal calls' bodies.
void GameCenterReportScore(int64_t score, const char* category, ScriptingObjectPtr callback);
void GameCenterLoadBestScore(const char* category, ScriptingObjectPtr callback);
GcLeaderboardHandle* GcLeaderboardLoadScores(ScriptingObjectPtr board, const char* category, int32_t from, int32_t count,
    const std::vector<std::string>* playerIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
bool GcLeaderboardLoading(GcLeaderboardHandle* handle);
void GcLeaderboardDispose(GcLeaderboardHandle* handle);
// A null identifier shows every leaderboard.
void GameCenterShowLeaderboardUI(const char* identifier, int32_t timeScope);
