// The scripting-class table of "KestuEngine.GameCenterModule.dll": the platform class, its
// callbacks and its data records. Built on first use and kept until scripting shuts down
// (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 26 slots.
#define KESTU_GAME_CENTER_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(gameCenterPlatform, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform") \
    METHOD(gameCenterPlatformAchievementCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper") \
    METHOD(gameCenterPlatformAuthenticateCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper") \
    METHOD(gameCenterPlatformClearAchievementDescriptions, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions") \
    METHOD(gameCenterPlatformClearFriends, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends") \
    METHOD(gameCenterPlatformClearUsers, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers") \
    METHOD(gameCenterPlatformLeaderboardCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper") \
    METHOD(gameCenterPlatformPopulateLocalUser, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser") \
    METHOD(gameCenterPlatformProgressCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper") \
    METHOD(gameCenterPlatformSafeSetUserImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage") \
    METHOD(gameCenterPlatformScoreCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper") \
    METHOD(gameCenterPlatformScoreLoaderCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper") \
    METHOD(gameCenterPlatformSetAchievementDescription, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription") \
    METHOD(gameCenterPlatformSetAchievementDescriptionImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage") \
    METHOD(gameCenterPlatformSetFriendImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage") \
    METHOD(gameCenterPlatformSetFriends, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends") \
    METHOD(gameCenterPlatformSetUser, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser") \
    METHOD(gameCenterPlatformSetUserImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage") \
    METHOD(gameCenterPlatformTriggerAchievementDescriptionCallback, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback") \
    METHOD(gameCenterPlatformTriggerFriendsCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper") \
    METHOD(gameCenterPlatformTriggerResetAchievementCallback, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback") \
    METHOD(gameCenterPlatformTriggerUsersCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper") \
    CLASS(gcAchievementData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcAchievementData") \
    CLASS(gcAchievementDescriptionData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData") \
    CLASS(gcScoreData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcScoreData") \
    CLASS(gcUserProfileData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcUserProfileData")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(GameCenterScriptingClasses, KESTU_GAME_CENTER_SCRIPTING_CLASSES)
