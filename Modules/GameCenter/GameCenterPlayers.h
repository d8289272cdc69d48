// Loading the local player's friends and players by identifier (GameCenterPlayers.cpp).
#pragma once
#include <functional>
#include "Modules/GameCenter/GameCenter.h"

class PlayerWrapper : public NSObject
{
    KITS_OBJC_CLASS(PlayerWrapper, NSObject)

public:
    typedef std::function<void()> UserCallback;
    typedef std::function<bool(GKPlayer*)> IsFriendCallback;

    static void loadFriends(UserCallback userCallback);
    static void loadUserIds(NSArray* identifiers, bool areFriends, UserCallback userCallback);
    static void processNonFriendUsersUsingNewAPI(NSArray* players, UserCallback userCallback, NSArray* friends);
    // Hands the profiles to the platform on the main run loop (setUsers), then loads their photos.
    static void processUsers(NSArray* players, bool areFriends, UserCallback userCallback, IsFriendCallback isFriendCallback);
    static void setUsers(NSArray* players, bool areFriends, UserCallback userCallback, IsFriendCallback isFriendCallback);
    static void loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(GKPlayer* player, bool areFriends, int32_t index, int32_t totalSize, UserCallback userCallback);
};

// The "LoadFriends" and "Internal_LoadUsers" internal calls.
void GameCenterLoadFriends(ScriptingObjectPtr callback);
void GameCenterLoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback);
