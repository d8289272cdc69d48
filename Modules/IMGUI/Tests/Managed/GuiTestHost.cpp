// What the GUI's C# tests steer on the engine (KestuTest.GuiHost, registered by this host only):
// input events queued the way the platform layer queues them, the GUI's player-loop system and
// a display's repaint run at once, the virtual clock moved on, the queue's length, the cursor
// lock, the keyboard focus, the clip stack of the state outside a dispatch, the pass's mouse
// tooltip, and a content's conversion into the native temporaries.
#include <cstdio>
#include <string>
#include "Kits/UIKit/UIPasteboard.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void GuiHost_QueueEvent(int32_t type, float x, float y, int32_t character, int32_t modifiers, int32_t displayIndex)
{
    InputEvent event(displayIndex);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.character = int16_t(character);
    event.modifiers = modifiers;
    GetGUIEventManager().QueueEvent(event);
}

int32_t GuiHost_QueuedEventCount()
{
    return GetGUIEventManager().GetEventCount();
}

void GuiHost_ClearQueue()
{
    GetGUIEventManager().Clear();
}

void GuiHost_SendQueuedEvents()
{
    IMGUISendQueuedEvents();
}

void GuiHost_Repaint(int32_t displayIndex)
{
    RepaintDisplayHook(displayIndex);
}

void GuiHost_SetCursorLock(int32_t state)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockState(state);
}

int32_t GuiHost_ClipCount()
{
    return int32_t(GetGUIState().m_CanvasGUIState.m_GUIClipState.GetClipCount());
}

// The keyboard focus display 0's next dispatch starts with.
void GuiHost_SetKeyboardControl(int32_t controlID)
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->GetPersistentState(0).m_KeyboardControl = controlID;
}

int32_t GuiHost_NextControlID()
{
    return GetGUIGlobalState()->m_NextControlID;
}

std::string ToUTF8(const UTF16String& text)
{
    std::string utf8(size_t(text.GetLength()) * 4, '\0');
    size_t written = 0;
    ConvertUTF16ToUTF8(text.GetText(), size_t(text.GetLength()), utf8.data(), written);
    utf8.resize(written);
    return utf8;
}

// "<text>|<tooltip>|<image instance ID>|<temporary's address>".
ScriptingStringPtr GuiHost_ConvertContent(ScriptingObjectPtr content)
{
    const GUIContent& converted = GUIContent::TempFromManaged(content);
    char tail[64];
    std::snprintf(tail, sizeof(tail), "|%d|%p", converted.m_Image, static_cast<const void*>(&converted));
    const std::string text = ToUTF8(converted.m_Text) + "|" + ToUTF8(converted.m_Tooltip) + tail;
    return ScriptingStringNewLen(text.c_str(), text.size());
}

// The mouse tooltip the running pass set; null for none.
ScriptingStringPtr GuiHost_MouseTooltip()
{
    const UTF16String* tooltip = GetGUIState().m_MouseTooltip;
    if (tooltip == nullptr)
        return nullptr;
    const std::string text = ToUTF8(*tooltip);
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr GuiHost_PasteboardString()
{
    const kits::Ref<NSString> text = UIPasteboard::generalPasteboard()->string();
    return text ? ScriptingStringNew(text->UTF8String()) : nullptr;
}

void GuiHost_AdvanceClock(double milliseconds)
{
    AdvanceManagedClock(milliseconds / 1000.0);
}

// A wheel turn at the pointer, as the platform layer queues it.
void GuiHost_QueueScrollWheel(float x, float y, float deltaX, float deltaY)
{
    InputEvent event(0);
    event.type = InputEvent::kScrollWheel;
    event.mousePosition = Vector2f(x, y);
    event.delta = Vector2f(deltaX, deltaY);
    GetGUIEventManager().QueueEvent(event);
}

// Display 0's windows between dispatches: "focus <ID>: <ID>@<depth> ..." in list order.
ScriptingStringPtr GuiHost_WindowList()
{
    GUIManager* manager = GetGUIManagerPtr();
    const GUIWindowState* windows = manager != nullptr ? manager->GetPersistentState(0).m_WindowState : nullptr;
    std::string text = "focus " + std::to_string(windows != nullptr ? windows->m_FocusedWindowID : -1) + ":";
    if (windows != nullptr)
    {
        for (const GUIWindow* window : windows->m_Windows)
            text += " " + std::to_string(window->m_ID) + "@" + std::to_string(window->m_Depth);
    }
    return ScriptingStringNewLen(text.c_str(), text.size());
}

void RegisterGuiHostCalls()
{
    ScriptingAddInternalCall("KestuTest.GuiHost::QueueScrollWheel", reinterpret_cast<const void*>(&GuiHost_QueueScrollWheel));
    ScriptingAddInternalCall("KestuTest.GuiHost::WindowList", reinterpret_cast<const void*>(&GuiHost_WindowList));
    ScriptingAddInternalCall("KestuTest.GuiHost::AdvanceClock", reinterpret_cast<const void*>(&GuiHost_AdvanceClock));
    ScriptingAddInternalCall("KestuTest.GuiHost::QueueEvent", reinterpret_cast<const void*>(&GuiHost_QueueEvent));
    ScriptingAddInternalCall("KestuTest.GuiHost::QueuedEventCount", reinterpret_cast<const void*>(&GuiHost_QueuedEventCount));
    ScriptingAddInternalCall("KestuTest.GuiHost::ClearQueue", reinterpret_cast<const void*>(&GuiHost_ClearQueue));
    ScriptingAddInternalCall("KestuTest.GuiHost::SendQueuedEvents", reinterpret_cast<const void*>(&GuiHost_SendQueuedEvents));
    ScriptingAddInternalCall("KestuTest.GuiHost::Repaint", reinterpret_cast<const void*>(&GuiHost_Repaint));
    ScriptingAddInternalCall("KestuTest.GuiHost::SetCursorLock", reinterpret_cast<const void*>(&GuiHost_SetCursorLock));
    ScriptingAddInternalCall("KestuTest.GuiHost::ClipCount", reinterpret_cast<const void*>(&GuiHost_ClipCount));
    ScriptingAddInternalCall("KestuTest.GuiHost::SetKeyboardControl", reinterpret_cast<const void*>(&GuiHost_SetKeyboardControl));
    ScriptingAddInternalCall("KestuTest.GuiHost::NextControlID", reinterpret_cast<const void*>(&GuiHost_NextControlID));
    ScriptingAddInternalCall("KestuTest.GuiHost::ConvertContent", reinterpret_cast<const void*>(&GuiHost_ConvertContent));
    ScriptingAddInternalCall("KestuTest.GuiHost::MouseTooltip", reinterpret_cast<const void*>(&GuiHost_MouseTooltip));
    ScriptingAddInternalCall("KestuTest.GuiHost::PasteboardString", reinterpret_cast<const void*>(&GuiHost_PasteboardString));
}

[[maybe_unused]] const bool s_GuiHostExtended = AddManagedTestHostExtension({&RegisterGuiHostCalls, nullptr});
}
