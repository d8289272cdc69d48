#include "Modules/GameCenter/GameCenter.h"
#include <cmath>
#include <deque>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Modules/GameCenter/GameCenterShell.h"
#include "Modules/ImageConversion/ImageLoading.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int32_t kPlaceholderSide = 76;
constexpr TextureFormat kGameCenterTextureFormat = TextureFormat(5);

struct GameKitClasses
{
    bool loaded = false;
    kits::objc::Class* score = nullptr;
    kits::objc::Class* achievement = nullptr;
    kits::objc::Class* achievementDescription = nullptr;
    kits::objc::Class* leaderboard = nullptr;
    kits::objc::Class* player = nullptr;
    kits::objc::Class* gameCenterViewController = nullptr;
    kits::objc::Class* localPlayer = nullptr;
};
GameKitClasses s_GameKit;

GameCenterPlatformData* s_Platform = nullptr;
ScriptingDomainPtr s_Domain = nullptr;
bool s_Presenting = false;

// One queued result. The arguments are made when it is delivered: a managed string or array
// kept in native memory until then would be invisible to the collector, so the array and the
// callback are held by strong handles and the text is kept as UTF-8.
struct GameCenterCallback
{
    const char* name = nullptr;
    GameCenterCallbackHandle callback;
    bool hasCode = false;
    int32_t code = 0;
    bool hasText = false;
    bool textIsNull = true;
    basic_string text;
    GameCenterCallbackHandle array;
};

struct GameCenterCallbackQueue
{
    Mutex mutex;
    std::deque<GameCenterCallback, StlLabelAllocator<GameCenterCallback, MemLabelIdentifier::Network>> entries;
};

GameCenterCallbackQueue& GetQueue()
{
    static GameCenterCallbackQueue s_Queue;
    return s_Queue;
}

void Append(GameCenterCallback&& entry)
{
    GameCenterCallbackQueue& queue = GetQueue();
    MutexLockScope lock(queue.mutex);
    queue.entries.push_back(std::move(entry));
}

kits::objc::Class* Loaded(kits::objc::Class*& slot)
{
    if (slot == nullptr)
        LoadGameKitClasses();
    return slot;
}

// The authenticate handler: runs every time GameKit calls it (on the main thread, which the
// sign-in screen and the focus need).
void AuthenticateHandler(GKLocalPlayer* player, UIViewController* viewController, NSError* error)
{
    if (viewController != nullptr)
    {
        s_Presenting = true;
        PresentGameCenterScreen(viewController);
        return;
    }
    if (s_Presenting)
    {
        SetGameCenterPlayerFocus(true);
        s_Presenting = false;
    }
    if (player != nullptr && player->isAuthenticated())
    {
        player->loadPhotoForSize(GKPhotoSizeSmall, [](UIImage* photo, NSError* photoError) {
            kits::Ref<UIImage> keepPhoto(photo);
            kits::Ref<NSError> keepError(photoError);
            RunOnGameCenterMainThread([keepPhoto, keepError] {
                GameCenterScriptScope scope;
                ScriptingObjectPtr texture = TextureFromPhotoResult(keepPhoto.get(), keepError.get());
                GameCenterPlatformData& platform = GetGameCenterPlatform();
                platform.localUserImage.Release();
                platform.localUserImage.AcquireStrong(texture);
                QueueCallbackWithCodeAndText("AuthenticateCallbackWrapper", 1, nullptr);
            });
        });
        return;
    }
    kits::Ref<NSString> description = error != nullptr ? error->localizedDescription() : nullptr;
    QueueCallbackWithCodeAndText("AuthenticateCallbackWrapper", 0, description ? description->UTF8String() : nullptr);
}
}

GameCenterScriptScope::GameCenterScriptScope()
    : m_Detach(!Thread::CurrentThreadIsMainThread() && !ScriptingThreadIsAttached())
{
    m_Scope.emplace(GetGameCenterDomain());
}

GameCenterScriptScope::~GameCenterScriptScope()
{
    m_Scope.reset();
    if (m_Detach)
        ScriptingThreadDetach();
}

void LoadGameKitClasses()
{
    if (s_GameKit.loaded)
        return;
    s_GameKit.loaded = true;
    kits::Ref<NSBundle> bundle = NSBundle::bundleWithPath("/System/Library/Frameworks/GameKit.framework");
    if (!bundle || !bundle->load())
        return;
    s_GameKit.score = kits::objc::NSClassFromString("GKScore");
    s_GameKit.achievement = kits::objc::NSClassFromString("GKAchievement");
    s_GameKit.achievementDescription = kits::objc::NSClassFromString("GKAchievementDescription");
    s_GameKit.leaderboard = kits::objc::NSClassFromString("GKLeaderboard");
    s_GameKit.player = kits::objc::NSClassFromString("GKPlayer");
    s_GameKit.gameCenterViewController = kits::objc::NSClassFromString("GKGameCenterViewController");
    s_GameKit.localPlayer = kits::objc::NSClassFromString("GKLocalPlayer");
}

kits::objc::Class* GetGKScoreClass() { return Loaded(s_GameKit.score); }
kits::objc::Class* GetGKAchievementClass() { return Loaded(s_GameKit.achievement); }
kits::objc::Class* GetGKAchievementDescriptionClass() { return Loaded(s_GameKit.achievementDescription); }
kits::objc::Class* GetGKLeaderboardClass() { return Loaded(s_GameKit.leaderboard); }
kits::objc::Class* GetGKPlayerClass() { return Loaded(s_GameKit.player); }
kits::objc::Class* GetGKGameCenterViewControllerClass() { return Loaded(s_GameKit.gameCenterViewController); }
kits::objc::Class* GetGKLocalPlayerClass() { return Loaded(s_GameKit.localPlayer); }

GameCenterPlatformData& GetGameCenterPlatform()
{
    if (s_Platform == nullptr)
    {
        if (s_Domain == nullptr)
            s_Domain = ScriptingGetDomain();
        s_Platform = KESTU_NEW(GameCenterPlatformData, MemLabelIdentifier::Network);
        s_Platform->supported = GetGKLocalPlayerClass() != nullptr;
    }
    return *s_Platform;
}

ScriptingDomainPtr GetGameCenterDomain()
{
    return s_Domain != nullptr ? s_Domain : ScriptingGetDomain();
}

GKLocalPlayer* GetGameCenterLocalPlayer()
{
    return GetGKLocalPlayerClass() != nullptr ? GKLocalPlayer::localPlayer() : nullptr;
}

ScriptingObjectPtr CreatePlaceholderTexture()
{
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    texture->InitTexture(kPlaceholderSide, kPlaceholderSide, kGameCenterTextureFormat);
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingObjectPtr CreateTextureFromImage(UIImage* image)
{
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    const int32_t width = image != nullptr ? int32_t(image->size().width) : 0;
    const int32_t height = image != nullptr ? int32_t(image->size().height) : 0;
    if (texture->InitTexture(width, height, kGameCenterTextureFormat))
    {
        kits::Ref<NSData> png = UIImagePNGRepresentation(image);
        if (png && png->length() <= 0xFFFFFFFFu)
            LoadImageIntoTexture(*texture, static_cast<const uint8_t*>(png->bytes()), uint32_t(png->length()), false, false);
    }
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingObjectPtr TextureFromPhotoResult(UIImage* photo, NSError* error)
{
    if (error == nullptr || photo != nullptr)
        return CreateTextureFromImage(photo);
    return CreatePlaceholderTexture();
}

void RunOnGameCenterMainThread(std::function<void()> work)
{
    dispatch_async(dispatch_get_main_queue(), std::move(work));
}

ScriptingStringPtr GameCenterStringOrNull(const kits::Ref<NSString>& text)
{
    return text ? ScriptingStringNew(text->UTF8String()) : nullptr;
}

int32_t GameCenterSecondsSince1970(const kits::Ref<NSDate>& date)
{
    const double seconds = date ? date->timeIntervalSince1970() : 0.0;
    return std::isfinite(seconds) && seconds > -2147483648.0 && seconds < 2147483648.0 ? int32_t(seconds) : 0;
}

GameCenterCallbackHandle HoldGameCenterCallback(ScriptingObjectPtr callback)
{
    GameCenterCallbackHandle handle(KESTU_NEW(ScriptingGCHandle, MemLabelIdentifier::Network),
        [](ScriptingGCHandle* held) { KESTU_DELETE(held, MemLabelIdentifier::Network); });
    handle->AcquireStrong(callback);
    return handle;
}

void InvokeGameCenterMethod(const char* name, ScriptingArguments& arguments)
{
    GameCenterScriptScope scope;
    ScriptingClassPtr platform = GetGameCenterScriptingClasses().gameCenterPlatform;
    if (platform == nullptr)
        return;
    ScriptingInvocation invocation(platform, name);
    invocation.Arguments() = arguments;
    invocation.SetLogInstanceID(0);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}

void QueueCallbackWithCodeAndText(const char* name, int32_t code, const char* text)
{
    GameCenterCallback entry;
    entry.name = name;
    entry.hasCode = true;
    entry.code = code;
    entry.hasText = true;
    entry.textIsNull = text == nullptr;
    if (text != nullptr)
        entry.text = text;
    Append(std::move(entry));
}

void QueueCallbackWithCode(const char* name, int32_t code)
{
    GameCenterCallback entry;
    entry.name = name;
    entry.hasCode = true;
    entry.code = code;
    Append(std::move(entry));
}

void QueueCallback(const char* name, const GameCenterCallbackHandle& callback)
{
    GameCenterCallback entry;
    entry.name = name;
    entry.callback = callback;
    Append(std::move(entry));
}

void QueueCallbackWithCode(const char* name, const GameCenterCallbackHandle& callback, int32_t code)
{
    GameCenterCallback entry;
    entry.name = name;
    entry.callback = callback;
    entry.hasCode = true;
    entry.code = code;
    Append(std::move(entry));
}

void QueueCallbackWithArray(const char* name, const GameCenterCallbackHandle& callback, ScriptingArrayPtr array)
{
    GameCenterCallback entry;
    entry.name = name;
    entry.callback = callback;
    entry.array = HoldGameCenterCallback(reinterpret_cast<ScriptingObjectPtr>(array));
    Append(std::move(entry));
}

size_t GetGameCenterQueueLength()
{
    GameCenterCallbackQueue& queue = GetQueue();
    MutexLockScope lock(queue.mutex);
    return queue.entries.size();
}

void GameCenter::ExecuteCallbacks()
{
    GameCenterCallbackQueue& queue = GetQueue();
    MutexLockScope lock(queue.mutex);
    if (queue.entries.empty())
        return;
    // Held while the script runs: a request it makes appends on this thread (the mutex is
    // recursive) and waits for a later frame.
    GameCenterCallback entry = std::move(queue.entries.front());
    queue.entries.pop_front();
    ScriptingArguments arguments;
    if (entry.callback)
        arguments.AddObject(entry.callback->Resolve());
    if (entry.hasCode)
        arguments.AddInt(entry.code);
    if (entry.hasText)
        arguments.AddString(entry.textIsNull ? nullptr : entry.text.c_str());
    if (entry.array)
        arguments.AddArray(reinterpret_cast<ScriptingArrayPtr>(entry.array->Resolve()));
    InvokeGameCenterMethod(entry.name, arguments);
}

void GameCenterAuthenticate()
{
    GameCenterPlatformData& platform = GetGameCenterPlatform();
    if (!platform.supported)
    {
        ScriptingArguments arguments;
        arguments.AddInt(0);
        arguments.AddString("GameCenter is not supported");
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", arguments);
        return;
    }
    GKLocalPlayer* localPlayer = GKLocalPlayer::localPlayer();
    if (localPlayer->isAuthenticated())
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddString(nullptr);
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", arguments);
        return;
    }
    // The local player lives as long as the process: the handler keeps no reference to it.
    GKLocalPlayer* weakPlayer = localPlayer;
    localPlayer->setAuthenticateHandler([weakPlayer](UIViewController* viewController, NSError* error) {
        AuthenticateHandler(weakPlayer, viewController, error);
    });
}

void PresentGameCenterScreen(UIViewController* controller)
{
    if (UIViewController* root = GetGameCenterRootViewController())
        root->presentViewController(controller, true, nullptr);
    SetGameCenterPlayerFocus(false);
}

void FinishGameCenterScreen(UIViewController* controller)
{
    if (controller != nullptr)
        controller->dismissViewControllerAnimated(true, nullptr);
    SetGameCenterPlayerFocus(true);
}

void ResetGameCenterState()
{
    s_GameKit = GameKitClasses();
    KESTU_DELETE(s_Platform, MemLabelIdentifier::Network);
    s_Platform = nullptr;
    s_Presenting = false;
    GameCenterCallbackQueue& queue = GetQueue();
    MutexLockScope lock(queue.mutex);
    queue.entries.clear();
    ResetGameCenterAchievementState();
}
