// The internal calls of GameCenterPlatform and GcLeaderboard: managed strings and arrays turned
// into native values, then the Game Center natives. An argument GameKit cannot take (a null
// identifier, a progress that is not a number) is logged and answered as a failure through the
// result queue, as GameKit's own failures are.
#include <cmath>
#include <string>
#include <vector>
#include "Modules/GameCenter/GameCenter.h"
#include "Modules/GameCenter/GameCenterAchievements.h"
#include "Modules/GameCenter/GameCenterLeaderboards.h"
#include "Modules/GameCenter/GameCenterPlayers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{

// UTF-8 of a managed string; false for null.
bool ToUTF8(ScriptingStringPtr text, std::string& utf8)
{
    if (text == nullptr)
        return false;
    utf8 = ScriptingStringToUTF8(text).c_str();
    return true;
}

std::vector<std::string> ToStrings(ScriptingArrayPtr array)
{
    std::vector<std::string> strings;
    const int64_t count = ScriptingArrayLength(array);
    strings.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        std::string text;
        ToUTF8(*static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(array, int32_t(i))), text);
        strings.push_back(std::move(text));
    }
    return strings;
}

ScriptingStringPtr NewString(const kits::Ref<NSString>& text)
{
    return ScriptingStringNew(text ? text->UTF8String() : "");
}

void GameCenterPlatform_Authenticate()
{
    GameCenterAuthenticate();
}

ScriptingBool GameCenterPlatform_GetAuthenticated()
{
    GKLocalPlayer* player = GetGameCenterPlatform().supported ? GetGameCenterLocalPlayer() : nullptr;
    return player != nullptr && player->isAuthenticated();
}

ScriptingStringPtr GameCenterPlatform_Internal_UserName()
{
    GKLocalPlayer* player = GetGameCenterPlatform().supported ? GetGameCenterLocalPlayer() : nullptr;
    return NewString(player != nullptr ? player->alias() : nullptr);
}

ScriptingStringPtr GameCenterPlatform_Internal_UserID()
{
    GKLocalPlayer* player = GetGameCenterPlatform().supported ? GetGameCenterLocalPlayer() : nullptr;
    return NewString(player != nullptr ? player->playerID() : nullptr);
}

ScriptingBool GameCenterPlatform_GetIsUnderage()
{
    GKLocalPlayer* player = GetGameCenterPlatform().supported ? GetGameCenterLocalPlayer() : nullptr;
    return player != nullptr && player->isUnderage();
}

ScriptingObjectPtr GameCenterPlatform_GetUserImage()
{
    GameCenterPlatformData& platform = GetGameCenterPlatform();
    ScriptingObjectPtr stored = platform.localUserImage.Resolve();
    // A texture a script destroyed is no image any more.
    if (stored != nullptr && ScriptingObjectGetCachedPtr(stored) == nullptr)
        stored = nullptr;
    if (stored != nullptr && GameCenterPlatform_GetAuthenticated())
        return stored;
    ScriptingObjectPtr placeholder = CreatePlaceholderTexture();
    platform.localUserImage.Release();
    platform.localUserImage.AcquireStrong(placeholder);
    return placeholder;
}

void GameCenterPlatform_LoadFriends(ScriptingObjectPtr callback)
{
    GameCenterLoadFriends(callback);
}

void GameCenterPlatform_InternalLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    GameCenterLoadAchievementDescriptions(callback);
}

void GameCenterPlatform_InternalLoadAchievements(ScriptingObjectPtr callback)
{
    GameCenterLoadAchievements(callback);
}

void GameCenterPlatform_InternalReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr callback)
{
    if (!std::isfinite(progress))
    {
        ErrorString("ReportProgress: the progress is not a finite number");
        QueueCallbackWithCode("ProgressCallbackWrapper", HoldGameCenterCallback(callback), 0);
        return;
    }
    // A null identifier reports under the empty one.
    std::string identifier;
    ToUTF8(id, identifier);
    GameCenterReportProgress(identifier.c_str(), progress, callback);
}

void GameCenterPlatform_InternalReportScore(int64_t score, ScriptingStringPtr category, ScriptingObjectPtr callback)
{
    std::string board;
    if (!ToUTF8(category, board))
    {
        ErrorString("ReportScore: the leaderboard identifier is null");
        QueueCallbackWithCode("ScoreCallbackWrapper", HoldGameCenterCallback(callback), 0);
        return;
    }
    GameCenterReportScore(score, board.c_str(), callback);
}

void GameCenterPlatform_InternalLoadScores(ScriptingStringPtr category, ScriptingObjectPtr callback)
{
    std::string board;
    if (!ToUTF8(category, board))
        ErrorString("LoadScores: the leaderboard identifier is null");
    GameCenterLoadBestScore(board.c_str(), callback);
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    GameCenterShowAchievementsUI();
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    GameCenterShowLeaderboardUI(nullptr, GKLeaderboardTimeScopeAllTime);
}

void GameCenterPlatform_Internal_LoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback)
{
    GameCenterLoadUsers(userIds, callback);
}

void GameCenterPlatform_ResetAllAchievements()
{
    GameCenterResetAllAchievements();
}

void GameCenterPlatform_ShowDefaultAchievementBanner(ScriptingBool value)
{
    GameCenterShowDefaultAchievementBanner(value);
}

void GameCenterPlatform_ShowSpecificLeaderboardUI(ScriptingStringPtr leaderboardID, int32_t timeScope)
{
    std::string board;
    const bool hasBoard = ToUTF8(leaderboardID, board);
    GameCenterShowLeaderboardUI(hasBoard ? board.c_str() : nullptr, timeScope);
}

intptr_t GcLeaderboard_GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboard, ScriptingStringPtr leaderboardID, int32_t from, int32_t count,
    ScriptingArrayPtr userIDs, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    std::string board;
    if (!ToUTF8(leaderboardID, board))
        ErrorString("LoadScores: the leaderboard identifier is null");
    const std::vector<std::string> ids = ToStrings(userIDs);
    GcLeaderboardHandle* handle = GcLeaderboardLoadScores(leaderboard, board.c_str(), from, count, userIDs != nullptr ? &ids : nullptr, playerScope, timeScope, callback);
    return reinterpret_cast<intptr_t>(handle);
}

ScriptingBool GcLeaderboard_GcLeaderboard_Loading(intptr_t handle)
{
    return GcLeaderboardLoading(reinterpret_cast<GcLeaderboardHandle*>(handle));
}

void GcLeaderboard_GcLeaderboard_Dispose(intptr_t handle)
{
    GcLeaderboardDispose(reinterpret_cast<GcLeaderboardHandle*>(handle));
}

}

void RegisterGameCenterBindings()
{
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate", &GameCenterPlatform_Authenticate);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated", &GameCenterPlatform_GetAuthenticated);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName", &GameCenterPlatform_Internal_UserName);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID", &GameCenterPlatform_Internal_UserID);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage", &GameCenterPlatform_GetIsUnderage);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage", &GameCenterPlatform_GetUserImage);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends", &GameCenterPlatform_LoadFriends);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions", &GameCenterPlatform_InternalLoadAchievementDescriptions);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements", &GameCenterPlatform_InternalLoadAchievements);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress", &GameCenterPlatform_InternalReportProgress);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore", &GameCenterPlatform_InternalReportScore);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores", &GameCenterPlatform_InternalLoadScores);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI", &GameCenterPlatform_Internal_ShowAchievementsUI);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI", &GameCenterPlatform_Internal_ShowLeaderboardUI);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers", &GameCenterPlatform_Internal_LoadUsers);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements", &GameCenterPlatform_ResetAllAchievements);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner", &GameCenterPlatform_ShowDefaultAchievementBanner);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI", &GameCenterPlatform_ShowSpecificLeaderboardUI);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores", &GcLeaderboard_GcLeaderboard_LoadScores);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading", &GcLeaderboard_GcLeaderboard_Loading);
    AddCoreBinding("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose", &GcLeaderboard_GcLeaderboard_Dispose);
}
