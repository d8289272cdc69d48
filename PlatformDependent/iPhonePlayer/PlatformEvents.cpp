// Platform events that the shell raises outside the frame and the player loop delivers inside
// it, the deferred keyboard show, and the two player settings the shell asks for.
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
bool s_DisplayListChanged = false;
bool s_PauseMessagePending = false;
bool s_ResumeMessagePending = false;
bool s_KeyboardShowRequested = false;

void SendApplicationPause(bool paused)
{
    MessageData data;
    data.boolValue = paused;
    SendMessageToEveryone(kOnApplicationPause, &data);
}
}

void SetDisplayListChangedPending() { s_DisplayListChanged = true; }
void SetPauseMessagePending() { s_PauseMessagePending = true; }
void SetResumeMessagePending() { s_ResumeMessagePending = true; }
bool IsPauseMessagePending() { return s_PauseMessagePending; }
bool IsResumeMessagePending() { return s_ResumeMessagePending; }

void DeliverIosPlatformEvents()
{
    if (s_DisplayListChanged)
    {
        s_DisplayListChanged = false;
        KestuDisplayListChanged();
    }
    if (s_PauseMessagePending)
    {
        s_PauseMessagePending = false;
        SendApplicationPause(true);
    }
    if (s_ResumeMessagePending)
    {
        s_ResumeMessagePending = false;
        SendApplicationPause(false);
    }
}

void SetKeyboardShowRequested() { s_KeyboardShowRequested = true; }
bool IsKeyboardShowRequested() { return s_KeyboardShowRequested; }

void FlushKeyboardShowRequest()
{
    if (!s_KeyboardShowRequested)
        return;
    s_KeyboardShowRequested = false;
    KeyboardShow();
}

bool GetHideHomeButton()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->hideHomeButton;
}

int GetDeferSystemGesturesMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->deferSystemGesturesMode : 0;
}
