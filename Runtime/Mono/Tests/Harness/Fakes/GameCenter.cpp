// Test doubles of the Game Center bodies until the native Game Center service exists. The fake
// service keeps an authenticated flag and a set of live leaderboard requests; every request is
// recorded with its arguments. Results reach the platform the way the service delivers them: the
// module table's methods and the leaderboard peer's setters, called by name.
#include <cstdint>
#include <set>
#include <string>
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
bool s_Authenticated = false;
intptr_t s_NextRequest = 0;
std::set<intptr_t> s_LiveRequests;

std::string Text(ScriptingStringPtr string)
{
    return string == nullptr ? "null" : ScriptingStringToUTF8(string).c_str();
}

ScriptingBool GetAuthenticated()
{
    return s_Authenticated;
}

void Authenticate()
{
    RecordFakeCall("Authenticate");
}

ScriptingStringPtr Internal_UserName()
{
    return ScriptingStringNew("Local Player");
}

ScriptingStringPtr Internal_UserID()
{
    return ScriptingStringNew("G:42");
}

ScriptingBool GetIsUnderage()
{
    return false;
}

ScriptingObjectPtr GetUserImage()
{
    return nullptr;
}

void LoadFriends(ScriptingObjectPtr)
{
    RecordFakeCall("LoadFriends");
}

void InternalLoadAchievements(ScriptingObjectPtr)
{
    RecordFakeCall("InternalLoadAchievements");
}

void InternalReportScore(int64_t score, ScriptingStringPtr board, ScriptingObjectPtr)
{
    RecordFakeCall("InternalReportScore(" + std::to_string(score) + "," + Text(board) + ")");
}

// The rest of the requests are only recorded.
void InternalLoadAchievementDescriptions(ScriptingObjectPtr)
{
    RecordFakeCall("InternalLoadAchievementDescriptions");
}

void InternalReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr)
{
    RecordFakeCall("InternalReportProgress(" + Text(id) + "," + std::to_string(progress) + ")");
}

void InternalLoadScores(ScriptingStringPtr board, ScriptingObjectPtr)
{
    RecordFakeCall("InternalLoadScores(" + Text(board) + ")");
}

void Internal_ShowAchievementsUI()
{
    RecordFakeCall("Internal_ShowAchievementsUI");
}

void Internal_ShowLeaderboardUI()
{
    RecordFakeCall("Internal_ShowLeaderboardUI");
}

void Internal_LoadUsers(ScriptingArrayPtr userIDs, ScriptingObjectPtr)
{
    RecordFakeCall("Internal_LoadUsers(" + std::to_string(ScriptingArrayLength(userIDs)) + ")");
}

void ShowDefaultAchievementBanner(ScriptingBool value)
{
    RecordFakeCall("ShowDefaultAchievementBanner(" + std::to_string(int(value)) + ")");
}

void ShowSpecificLeaderboardUI(ScriptingStringPtr board, int32_t timeScope)
{
    RecordFakeCall("ShowSpecificLeaderboardUI(" + Text(board) + "," + std::to_string(timeScope) + ")");
}

void ResetAllAchievements()
{
    RecordFakeCall("ResetAllAchievements");
}

intptr_t GcLeaderboard_LoadScores(ScriptingObjectPtr, ScriptingStringPtr board, int32_t from, int32_t count, ScriptingArrayPtr userIDs,
    int32_t playerScope, int32_t timeScope, ScriptingObjectPtr)
{
    std::string filter = "null";
    if (userIDs != nullptr)
    {
        filter = "[";
        for (int64_t i = 0; i < ScriptingArrayLength(userIDs); ++i)
            filter += (i == 0 ? "" : ",") + Text(*static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(userIDs, int32_t(i))));
        filter += "]";
    }
    RecordFakeCall("GcLeaderboard_LoadScores(" + Text(board) + "," + std::to_string(from) + "," + std::to_string(count) + "," + filter + "," +
        std::to_string(playerScope) + "," + std::to_string(timeScope) + ")");
    s_LiveRequests.insert(++s_NextRequest);
    return s_NextRequest;
}

ScriptingBool GcLeaderboard_Loading(intptr_t request)
{
    return s_LiveRequests.count(request) != 0;
}

void GcLeaderboard_Dispose(intptr_t request)
{
    RecordFakeCall("GcLeaderboard_Dispose(" + std::string(request == 0 ? "0" : s_LiveRequests.count(request) != 0 ? "live" : "released") + ")");
    s_LiveRequests.erase(request);
}

// Test controls. The flag goes back to false and the requests are forgotten between tests.
void GameCenter_SetAuthenticated(ScriptingBool authenticated)
{
    s_Authenticated = authenticated;
    if (!authenticated)
        s_LiveRequests.clear();
}

void GameCenter_CompleteAuthentication(int32_t result, ScriptingStringPtr error)
{
    ScriptingInvocation invocation(GetGameCenterScriptingClasses().gameCenterPlatformAuthenticateCallbackWrapper);
    invocation.Arguments().AddInt(result);
    invocation.Arguments().AddManagedString(error);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void GameCenter_CompleteAchievements(ScriptingObjectPtr callback, ScriptingArrayPtr results)
{
    ScriptingInvocation invocation(GetGameCenterScriptingClasses().gameCenterPlatformAchievementCallbackWrapper);
    invocation.Arguments().AddObject(callback);
    invocation.Arguments().AddArray(results);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// As the service on a successful leaderboard request: the peer's setters, then the callback.
void GameCenter_CompleteLeaderboard(ScriptingObjectPtr peer, ScriptingArrayPtr scores, ScriptingStringPtr title, uint32_t maxRange,
    ScriptingObjectPtr callback)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation setScores(peer, "SetScores");
    setScores.Arguments().AddArray(scores);
    setScores.Invoke(&exception);
    ScriptingInvocation setMaxRange(peer, "SetMaxRange");
    setMaxRange.Arguments().AddInt(int32_t(maxRange));
    setMaxRange.Invoke(&exception);
    ScriptingInvocation setTitle(peer, "SetTitle");
    setTitle.Arguments().AddManagedString(title);
    setTitle.Invoke(&exception);
    ScriptingInvocation done(GetGameCenterScriptingClasses().gameCenterPlatformLeaderboardCallbackWrapper);
    done.Arguments().AddObject(callback);
    done.Arguments().AddBoolean(true);
    done.Invoke(&exception);
}

const ManagedFake kGameCenterFakes[] = {
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated", &GetAuthenticated),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate", &Authenticate),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName", &Internal_UserName),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID", &Internal_UserID),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage", &GetIsUnderage),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage", &GetUserImage),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends", &LoadFriends),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements", &InternalLoadAchievements),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore", &InternalReportScore),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions", &InternalLoadAchievementDescriptions),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress", &InternalReportProgress),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores", &InternalLoadScores),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI", &Internal_ShowAchievementsUI),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI", &Internal_ShowLeaderboardUI),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers", &Internal_LoadUsers),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner", &ShowDefaultAchievementBanner),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI", &ShowSpecificLeaderboardUI),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements", &ResetAllAchievements),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores", &GcLeaderboard_LoadScores),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading", &GcLeaderboard_Loading),
    DeclareManagedFake("KestuEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose", &GcLeaderboard_Dispose),
    DeclareManagedFake("KestuTest.GameCenter::SetAuthenticated", &GameCenter_SetAuthenticated),
    DeclareManagedFake("KestuTest.GameCenter::CompleteAuthentication", &GameCenter_CompleteAuthentication),
    DeclareManagedFake("KestuTest.GameCenter::CompleteAchievements", &GameCenter_CompleteAchievements),
    DeclareManagedFake("KestuTest.GameCenter::CompleteLeaderboard", &GameCenter_CompleteLeaderboard),
};
ManagedFakeFamily s_GameCenterFakes("Game Center", kGameCenterFakes);
}
