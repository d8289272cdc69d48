// What Game Center's C# tests steer (KestuTest.GameCenterHost, registered by this host only):
// the simulated Game Center service of the GameKit kit, a key window whose root controller the
// screens are presented on, the kit's system log, photos written as PNG files, a recorder device
// that watches which threads reach the graphics device, and the engine's Game Center state put
// back between tests.
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include "Kits/Foundation/NSLog.h"
#include "Kits/GameKit/GameKit.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIView.h"
#include "Modules/GameCenter/GameCenter.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"

namespace
{
namespace gk = kits::sim::gamekit;

std::mutex s_LogMutex;
std::vector<std::string> s_SystemLog;
kits::Ref<UIWindow> s_Window;

void CaptureSystemLog(const char* text)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_SystemLog.emplace_back(text);
}

std::string Text(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text).c_str() : std::string();
}

ScriptingArrayPtr Strings(const std::vector<std::string>& strings)
{
    ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().string, sizeof(void*), int64_t(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetObject(array, int32_t(i), reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(strings[i].c_str())));
    return array;
}

GKGameCenterViewController* PresentedScreen()
{
    UIViewController* root = s_Window ? s_Window->rootViewController() : nullptr;
    return root != nullptr ? kits::Cast<GKGameCenterViewController>(root->presentedViewController()) : nullptr;
}

void Host_Reset()
{
    gk::Drain();
    gk::Reset();
    gk::RemoveStoredData();
    ResetGameCenterState();
    NSLogSetCaptureHook(&CaptureSystemLog);
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_SystemLog.clear();
    }
    if (!s_Window)
    {
        s_Window = kits::New<UIWindow>();
        kits::Ref<UIViewController> root = kits::New<UIViewController>();
        s_Window->setRootViewController(root.get());
        s_Window->makeKeyAndVisible();
    }
    if (UIViewController* root = s_Window->rootViewController(); root->presentedViewController() != nullptr)
        root->dismissViewControllerAnimated(false, nullptr);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockBlocked(true, ScreenManager::kCursorLockBlockedByFocusLoss);
}

void Host_SetFrameworkPresent(ScriptingBool present) { gk::SetFrameworkPresent(present); }
void Host_SetFriendPlayersInterface(ScriptingBool present) { gk::SetFriendPlayersInterface(present); }
void Host_SetLeaderboardIdentifierInterface(ScriptingBool present) { gk::SetLeaderboardIdentifierInterface(present); }

void Host_SetAccount(ScriptingStringPtr id, ScriptingStringPtr alias, ScriptingStringPtr photo, ScriptingBool underage, ScriptingBool needsSignInScreen)
{
    gk::SetAccount({Text(id), Text(alias), Text(photo), bool(underage)}, needsSignInScreen);
}

void Host_FinishSignIn(ScriptingBool signedIn) { gk::FinishSignIn(signedIn); }
void Host_SignOut() { gk::SignOut(); }

void Host_AddPlayer(ScriptingStringPtr id, ScriptingStringPtr alias, ScriptingStringPtr photo)
{
    gk::AddPlayer({Text(id), Text(alias), Text(photo), false});
}

void Host_SetFriends(ScriptingArrayPtr ids)
{
    std::vector<std::string> friends;
    for (int64_t i = 0; i < ScriptingArrayLength(ids); ++i)
        friends.push_back(Text(*static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(ids, int32_t(i)))));
    gk::SetFriends(friends);
}

void Host_AddDescription(ScriptingStringPtr id, ScriptingStringPtr title, ScriptingBool hidden, int32_t points, ScriptingStringPtr image)
{
    GKAchievementDescription description;
    description.m_Identifier = Text(id);
    description.m_Title = Text(title);
    description.m_AchievedDescription = "Got " + Text(title);
    description.m_UnachievedDescription = "Get " + Text(title);
    description.m_Hidden = hidden;
    description.m_MaximumPoints = points;
    description.m_ImagePath = Text(image);
    gk::AddAchievementDescription(description);
}

void Host_SetLeaderboardTitle(ScriptingStringPtr board, ScriptingStringPtr title) { gk::SetLeaderboardTitle(Text(board), Text(title)); }

void Host_StoreScore(ScriptingStringPtr board, ScriptingStringPtr player, int64_t value, double date)
{
    gk::StoreScore(Text(board), Text(player), value, date);
}

void Host_FailNext(ScriptingStringPtr request, ScriptingStringPtr description) { gk::FailNext(Text(request), Text(description)); }
int32_t Host_RequestCount(ScriptingStringPtr request) { return gk::RequestCount(Text(request)); }

// "identifier percent banner" per report, percent with one decimal.
ScriptingArrayPtr Host_ReportedAchievements()
{
    std::vector<std::string> lines;
    for (const gk::ReportedAchievement& report : gk::ReportedAchievements())
    {
        char percent[32];
        std::snprintf(percent, sizeof(percent), "%.1f", report.percent);
        lines.push_back(report.identifier + " " + percent + " " + (report.showsCompletionBanner ? "banner" : "quiet"));
    }
    return Strings(lines);
}

void Host_Hold(ScriptingBool hold) { gk::Hold(hold); }
void Host_Drain() { gk::Drain(); }
int32_t Host_QueueLength() { return int32_t(GetGameCenterQueueLength()); }

ScriptingArrayPtr Host_TakeSystemLog()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        lines.swap(s_SystemLog);
    }
    return Strings(lines);
}

// A PNG in the home folder whose pixel (x, y), counted from the top row, is (40x, 40y, 200, 255).
ScriptingStringPtr Host_WritePhoto(ScriptingStringPtr name, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 64 || height > 64)
        return nullptr;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
    {
        // Rows bottom-up, as the capture writer takes them.
        uint8_t* row = &pixels[size_t(height - 1 - y) * size_t(width) * 4];
        for (int32_t x = 0; x < width; ++x)
        {
            row[x * 4 + 0] = uint8_t(40 * x);
            row[x * 4 + 1] = uint8_t(40 * y);
            row[x * 4 + 2] = 200;
            row[x * 4 + 3] = 255;
        }
    }
    const std::string path = kits::sim::HomePath() + "/" + Text(name) + ".png";
    return kits::quartzcore::WriteCapturePNG(path, pixels.data(), width, height) ? ScriptingStringNew(path.c_str()) : nullptr;
}

// The presented screen: "" when none, else "<state> <leaderboard> <setter> <time scope>"; a
// screen other than Game Center's (the sign-in controller) is "other".
ScriptingStringPtr Host_PresentedScreen()
{
    UIViewController* root = s_Window ? s_Window->rootViewController() : nullptr;
    UIViewController* presented = root != nullptr ? root->presentedViewController() : nullptr;
    if (presented == nullptr)
        return ScriptingStringNew("");
    GKGameCenterViewController* screen = kits::Cast<GKGameCenterViewController>(presented);
    if (screen == nullptr)
        return ScriptingStringNew("other");
    const std::string text = std::to_string(int(screen->viewState())) + " " + screen->leaderboard() + " " + screen->leaderboardSetter() + " " +
        std::to_string(int(screen->leaderboardTimeScope()));
    return ScriptingStringNew(text.c_str());
}

void Host_CloseScreen()
{
    gk::CloseGameCenterViewController(PresentedScreen());
}

ScriptingBool Host_HasFocus()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && (screen->GetCursorLockBlocked() & ScreenManager::kCursorLockBlockedByFocusLoss) == 0;
}

ScriptingStringPtr Host_StoreFile()
{
    std::ifstream file(kits::sim::HomePath() + "/Library/GameKit/service.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return ScriptingStringNew(text.str().c_str());
}

void Host_WriteStoreFile(ScriptingStringPtr text)
{
    gk::Drain();
    std::ofstream file(kits::sim::HomePath() + "/Library/GameKit/service.json", std::ios::binary | std::ios::trunc);
    file << Text(text);
    file.close();
    gk::ReloadStore();
}

void Host_ReloadStore() { gk::ReloadStore(); }

// The recorder as the graphics device, owned by the main thread as the player's device is.
GfxDeviceRecorder* s_WatchedDevice = nullptr;

void Host_WatchDevice()
{
    if (s_WatchedDevice != nullptr || IsGfxDeviceCreated())
        return;
    s_WatchedDevice = new GfxDeviceRecorder();
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    SetRealGfxDevice(s_WatchedDevice);
    SetGfxDevice(s_WatchedDevice);
}

// {texture uploads, device calls made off the main thread} since WatchDevice; the device goes.
// Textures it saw are given back without it.
ScriptingArrayPtr Host_UnwatchDevice()
{
    int32_t seen[2] = {-1, -1};
    if (s_WatchedDevice != nullptr)
    {
        seen[0] = int32_t(s_WatchedDevice->CountCalls("UploadTexture2D"));
        seen[1] = int32_t(s_WatchedDevice->GetThreadViolations());
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete s_WatchedDevice;
        s_WatchedDevice = nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().int32, sizeof(int32_t), 2);
    for (int32_t i = 0; i < 2; ++i)
        *static_cast<int32_t*>(ScriptingArrayElementPtr(array, i, sizeof(int32_t))) = seen[i];
    return array;
}

template<class Function>
void Add(const char* name, Function function)
{
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(function));
}

void RegisterGameCenterHostCalls()
{
    Add("KestuTest.GameCenterHost::Reset", &Host_Reset);
    Add("KestuTest.GameCenterHost::SetFrameworkPresent", &Host_SetFrameworkPresent);
    Add("KestuTest.GameCenterHost::SetFriendPlayersInterface", &Host_SetFriendPlayersInterface);
    Add("KestuTest.GameCenterHost::SetLeaderboardIdentifierInterface", &Host_SetLeaderboardIdentifierInterface);
    Add("KestuTest.GameCenterHost::SetAccount", &Host_SetAccount);
    Add("KestuTest.GameCenterHost::FinishSignIn", &Host_FinishSignIn);
    Add("KestuTest.GameCenterHost::SignOut", &Host_SignOut);
    Add("KestuTest.GameCenterHost::AddPlayer", &Host_AddPlayer);
    Add("KestuTest.GameCenterHost::SetFriends", &Host_SetFriends);
    Add("KestuTest.GameCenterHost::AddDescription", &Host_AddDescription);
    Add("KestuTest.GameCenterHost::SetLeaderboardTitle", &Host_SetLeaderboardTitle);
    Add("KestuTest.GameCenterHost::StoreScore", &Host_StoreScore);
    Add("KestuTest.GameCenterHost::FailNext", &Host_FailNext);
    Add("KestuTest.GameCenterHost::RequestCount", &Host_RequestCount);
    Add("KestuTest.GameCenterHost::ReportedAchievements", &Host_ReportedAchievements);
    Add("KestuTest.GameCenterHost::Hold", &Host_Hold);
    Add("KestuTest.GameCenterHost::Drain", &Host_Drain);
    Add("KestuTest.GameCenterHost::QueueLength", &Host_QueueLength);
    Add("KestuTest.GameCenterHost::TakeSystemLog", &Host_TakeSystemLog);
    Add("KestuTest.GameCenterHost::WritePhoto", &Host_WritePhoto);
    Add("KestuTest.GameCenterHost::PresentedScreen", &Host_PresentedScreen);
    Add("KestuTest.GameCenterHost::CloseScreen", &Host_CloseScreen);
    Add("KestuTest.GameCenterHost::HasFocus", &Host_HasFocus);
    Add("KestuTest.GameCenterHost::StoreFile", &Host_StoreFile);
    Add("KestuTest.GameCenterHost::WriteStoreFile", &Host_WriteStoreFile);
    Add("KestuTest.GameCenterHost::ReloadStore", &Host_ReloadStore);
    Add("KestuTest.GameCenterHost::WatchDevice", &Host_WatchDevice);
    Add("KestuTest.GameCenterHost::UnwatchDevice", &Host_UnwatchDevice);
}
}

[[maybe_unused]] const bool s_GameCenterHostExtended = AddManagedTestHostExtension({&RegisterGameCenterHostCalls, nullptr});

// The platform's table methods the tests count.
[[maybe_unused]] const bool s_GameCenterCallsCounted = CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:ClearUsers") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetUser") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetUserImage") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:ClearFriends") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetAchievementDescriptionImage") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetFriends") &&
    CountManagedCalls("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetFriendImage");
