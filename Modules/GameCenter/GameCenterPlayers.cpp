// Players and friends: profiles and photos go to GameCenterPlatform on the main run loop (they
// carry textures), the request's completion through the result queue after them, so a script
// has every profile before its callback.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include "Modules/GameCenter/GameCenter.h"
#include "Modules/GameCenter/GameCenterPlayers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Completed photo loads of every request together. Atomic so that concurrent requests do not
// race on it; they still count together, so one request's total can be reached by another's
// photos.
std::atomic<int32_t> s_PhotoCounter{0};

// The managed GcUserProfileData.
struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};
static_assert(sizeof(GcUserProfileData) == 32, "the managed layout");
}

KITS_OBJC_IMPLEMENT_CLASS(PlayerWrapper, nullptr)

void PlayerWrapper::loadFriends(UserCallback userCallback)
{
    GKLocalPlayer* localPlayer = GetGameCenterLocalPlayer();
    if (localPlayer == nullptr)
        return;
    if (localPlayer->respondsToSelector("loadFriendPlayersWithCompletionHandler:"))
    {
        localPlayer->loadFriendPlayersWithCompletionHandler([userCallback](NSArray* friends, NSError*) {
            processUsers(friends, true, userCallback, [](GKPlayer*) { return true; });
        });
        return;
    }
    localPlayer->loadFriendsWithCompletionHandler([userCallback](NSArray* identifiers, NSError*) {
        loadUserIds(identifiers, true, userCallback);
    });
}

void PlayerWrapper::loadUserIds(NSArray* identifiers, bool areFriends, UserCallback userCallback)
{
    if (identifiers == nullptr || identifiers->count() == 0)
    {
        userCallback();
        return;
    }
    GKPlayer::loadPlayersForIdentifiers(identifiers, [areFriends, userCallback](NSArray* players, NSError* error) {
        if (players == nullptr || error != nullptr)
        {
            userCallback();
            return;
        }
        if (areFriends)
        {
            processUsers(players, true, userCallback, [](GKPlayer*) { return true; });
            return;
        }
        GKLocalPlayer* localPlayer = GetGameCenterLocalPlayer();
        if (localPlayer != nullptr && localPlayer->respondsToSelector("loadFriendPlayersWithCompletionHandler:"))
        {
            kits::Ref<NSArray> keep(players);
            localPlayer->loadFriendPlayersWithCompletionHandler([keep, userCallback](NSArray* friends, NSError*) {
                processNonFriendUsersUsingNewAPI(keep.get(), userCallback, friends);
            });
            return;
        }
        processUsers(players, false, userCallback, [](GKPlayer* player) { return player->isFriend(); });
    });
}

void PlayerWrapper::processNonFriendUsersUsingNewAPI(NSArray* players, UserCallback userCallback, NSArray* friends)
{
    std::vector<std::string> friendIDs;
    for (NSUInteger i = 0; friends != nullptr && i < friends->count(); ++i)
    {
        const GKPlayer* player = kits::Cast<GKPlayer>(friends->objectAtIndex(i));
        kits::Ref<NSString> id = player != nullptr ? player->playerID() : nullptr;
        if (id)
            friendIDs.push_back(id->utf8());
    }
    std::sort(friendIDs.begin(), friendIDs.end());
    friendIDs.erase(std::unique(friendIDs.begin(), friendIDs.end()), friendIDs.end());
    processUsers(players, false, userCallback, [friendIDs](GKPlayer* player) {
        kits::Ref<NSString> id = player->playerID();
        return id && std::binary_search(friendIDs.begin(), friendIDs.end(), id->utf8());
    });
}

void PlayerWrapper::processUsers(NSArray* players, bool areFriends, UserCallback userCallback, IsFriendCallback isFriendCallback)
{
    // Every profile carries a placeholder texture, made on the main thread.
    kits::Ref<NSArray> keep(players);
    RunOnGameCenterMainThread([keep, areFriends, userCallback, isFriendCallback] { setUsers(keep.get(), areFriends, userCallback, isFriendCallback); });
}

void PlayerWrapper::setUsers(NSArray* players, bool areFriends, UserCallback userCallback, IsFriendCallback isFriendCallback)
{
    const int32_t count = players != nullptr ? int32_t(std::min<NSUInteger>(players->count(), INT32_MAX)) : 0;
    {
        ScriptingArguments arguments;
        arguments.AddInt(count);
        InvokeGameCenterMethod(areFriends ? "ClearFriends" : "ClearUsers", arguments);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        GKPlayer* player = kits::Cast<GKPlayer>(players->objectAtIndex(NSUInteger(i)));
        if (player == nullptr)
            continue;
        {
            GameCenterScriptScope scope;
            GcUserProfileData data;
            data.userName = GameCenterStringOrNull(player->alias());
            data.userID = GameCenterStringOrNull(player->playerID());
            data.isFriend = isFriendCallback(player) ? 1 : 0;
            data.image = CreatePlaceholderTexture();
            ScriptingArguments arguments;
            arguments.AddStruct(&data);
            arguments.AddInt(i);
            InvokeGameCenterMethod(areFriends ? "SetFriends" : "SetUser", arguments);
        }
        loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(player, areFriends, i, count, userCallback);
    }
    if (count == 0)
        userCallback();
}

void PlayerWrapper::loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(GKPlayer* player, bool areFriends, int32_t index, int32_t totalSize, UserCallback userCallback)
{
    player->loadPhotoForSize(GKPhotoSizeSmall, [areFriends, index, totalSize, userCallback](UIImage* photo, NSError* error) {
        kits::Ref<UIImage> keepPhoto(photo);
        kits::Ref<NSError> keepError(error);
        RunOnGameCenterMainThread([areFriends, index, totalSize, userCallback, keepPhoto, keepError] {
            {
                GameCenterScriptScope scope;
                ScriptingArguments arguments;
                arguments.AddObject(TextureFromPhotoResult(keepPhoto.get(), keepError.get()));
                arguments.AddInt(index);
                InvokeGameCenterMethod(areFriends ? "SetFriendImage" : "SetUserImage", arguments);
            }
            if (s_PhotoCounter.fetch_add(1) + 1 == totalSize)
            {
                s_PhotoCounter.store(0);
                userCallback();
            }
        });
    });
}

void GameCenterLoadFriends(ScriptingObjectPtr callback)
{
    GetGameCenterPlatform();
    GameCenterCallbackHandle held = HoldGameCenterCallback(callback);
    PlayerWrapper::loadFriends([held] { QueueCallbackWithCode("TriggerFriendsCallbackWrapper", held, 1); });
}

void GameCenterLoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback)
{
    kits::Ref<NSMutableArray> identifiers = kits::New<NSMutableArray>();
    const int64_t count = ScriptingArrayLength(userIds);
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr id = *static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(userIds, int32_t(i)));
        identifiers->addObject(NSString::string(id != nullptr ? ScriptingStringToUTF8(id).c_str() : "").get());
    }
    GameCenterCallbackHandle held = HoldGameCenterCallback(callback);
    PlayerWrapper::loadUserIds(identifiers.get(), false, [held] { QueueCallback("TriggerUsersCallbackWrapper", held); });
}
