// Game Center over GameKit, loaded at run time: the GameKit classes by name, the platform
// record, the local player's sign-in, textures from photos, and the delivery of results to the
// managed GameCenterPlatform: at once (InvokeGameCenterMethod, from any thread) or through the
// result queue, from which the player loop hands scripts one result a frame.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include "Kits/GameKit/GameKit.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Lets the calling thread run scripts in the Game Center domain for the scope (every call into
// scripts runs inside one). A GameKit thread that was not attached before is detached again at
// the end: GameKit's threads live as long as the process, and the runtime's shutdown would wait
// for them.
class GameCenterScriptScope
{
public:
    GameCenterScriptScope();
    ~GameCenterScriptScope();
    GameCenterScriptScope(const GameCenterScriptScope&) = delete;
    GameCenterScriptScope& operator=(const GameCenterScriptScope&) = delete;

private:
    bool m_Detach;
    std::optional<ScriptingThreadScope> m_Scope;
};

// GameKit's classes; null while GameKit is missing. The first call loads GameKit.
void LoadGameKitClasses();
kits::objc::Class* GetGKScoreClass();
kits::objc::Class* GetGKAchievementClass();
kits::objc::Class* GetGKAchievementDescriptionClass();
kits::objc::Class* GetGKLeaderboardClass();
kits::objc::Class* GetGKPlayerClass();
kits::objc::Class* GetGKGameCenterViewControllerClass();
kits::objc::Class* GetGKLocalPlayerClass();

struct GameCenterPlatformData
{
    bool supported = false;
    // The local user's photo as a managed Texture2D (held by a strong handle); none at first.
    ScriptingGCHandle localUserImage;
};
GameCenterPlatformData& GetGameCenterPlatform();
// The scripting domain taken with the platform record; every call into scripts runs in it.
ScriptingDomainPtr GetGameCenterDomain();
// The local player, or null while GameKit is missing.
GKLocalPlayer* GetGameCenterLocalPlayer();

// Managed Texture2D objects: a 76 x 76 placeholder, or the image's PNG decoded. Main thread
// only: the graphics device is the main thread's.
ScriptingObjectPtr CreatePlaceholderTexture();
ScriptingObjectPtr CreateTextureFromImage(UIImage* image);
ScriptingObjectPtr TextureFromPhotoResult(UIImage* photo, NSError* error);

// Runs the work on the main run loop's next turn, after the work queued there before it. GameKit
// completes on its own thread; a completion that makes textures goes on through this.
void RunOnGameCenterMainThread(std::function<void()> work);

// A managed string of the text; null for null.
ScriptingStringPtr GameCenterStringOrNull(const kits::Ref<NSString>& text);
// Whole seconds since 1970 of the date; 0 for none or one outside 32 bits.
int32_t GameCenterSecondsSince1970(const kits::Ref<NSDate>& date);

// A script's callback object, held strongly until its result is delivered.
typedef std::shared_ptr<ScriptingGCHandle> GameCenterCallbackHandle;
GameCenterCallbackHandle HoldGameCenterCallback(ScriptingObjectPtr callback);

// Calls the static method of GameCenterPlatform now, on the calling thread (attached to the
// scripting domain for the call); a script exception is logged and goes no further.
void InvokeGameCenterMethod(const char* name, ScriptingArguments& arguments);

// Queued results, delivered in order, one each frame. A null text goes as a null string.
void QueueCallbackWithCodeAndText(const char* name, int32_t code, const char* text);
void QueueCallbackWithCode(const char* name, int32_t code);
void QueueCallback(const char* name, const GameCenterCallbackHandle& callback);
void QueueCallbackWithCode(const char* name, const GameCenterCallbackHandle& callback, int32_t code);
void QueueCallbackWithArray(const char* name, const GameCenterCallbackHandle& callback, ScriptingArrayPtr array);
// Results waiting in the queue.
size_t GetGameCenterQueueLength();

namespace GameCenter
{
// "PostLateUpdate/ExecuteGameCenterCallbacks": delivers the oldest queued result, if any.
void ExecuteCallbacks();
}

// The "Authenticate" internal call.
void GameCenterAuthenticate();

// Presents a Game Center screen over the root view controller and takes the player's focus;
// FinishGameCenterScreen dismisses it and gives the focus back.
void PresentGameCenterScreen(UIViewController* controller);
void FinishGameCenterScreen(UIViewController* controller);

// Tests: GameKit unloaded, the platform record, the queue, the achievement cache and the
// banner setting as at start.
void ResetGameCenterState();
void ResetGameCenterAchievementState();

void RegisterGameCenterBindings();
