#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
IMGUIModuleImpl* s_Module = nullptr;

void MarkScriptingUnavailable()
{
    if (GUIGlobalState* global = GetGUIGlobalState())
        global->m_ScriptingUnavailable = 1;
}

void MarkScriptingAvailable()
{
    if (GUIGlobalState* global = GetGUIGlobalState())
        global->m_ScriptingUnavailable = 0;
}

void LogIfThrown(ScriptingExceptionPtr exception, int32_t instanceID)
{
    if (exception != nullptr)
        LogScriptingException(exception, instanceID);
}
}

bool IMGUIModuleImpl::DoOnGUI(int32_t displayIndex, BehaviourGUIState& behaviourState, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr onGUI,
    int32_t instanceID)
{
    const GUIGlobalState* global = GetGUIGlobalState();
    GUIState* statePtr = GetGUIStateForDisplay(displayIndex);
    if (global == nullptr || global->m_ScriptingUnavailable != 0 || statePtr == nullptr || onGUI == nullptr)
        return false;
    Object* object = InstanceIDMapFind(instanceID);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    ScriptingObjectPtr instance = static_cast<MonoBehaviour*>(object)->GetInstance();
    if (instance == nullptr)
        return false;

    GUIState& state = *statePtr;
    GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
    clip.BeginOnGUI(state.GetCurrentEvent());
    state.BeginOnGUI(behaviourState);
    ScriptingExceptionPtr exception = nullptr;
    InvokeBeginGUI(skinMode, instanceID, layoutType, &exception);
    LogIfThrown(exception, instanceID);

    exception = nullptr;
    ScriptingInvocation invocation(instance, onGUI);
    invocation.SetLogException(false);
    invocation.Invoke(&exception);
    if (exception == nullptr)
    {
        ScriptingExceptionPtr endException = nullptr;
        InvokeEndGUI(layoutType, &endException);
        LogIfThrown(endException, instanceID);
        state.EndOnGUI();
        clip.EndOnGUI(state.GetCurrentEvent());
    }
    else
    {
        const bool endedQuietly = InvokeEndGUIFromException(exception);
        clip.EndThroughException();
        state.EndOnGUI();
        // The event gets its untranslated pointer back, or the next behaviour would start from
        // the thrower's clip space.
        clip.EndOnGUI(state.GetCurrentEvent());
        if (!endedQuietly)
        {
            LogScriptingException(exception, instanceID);
            return false;
        }
    }
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}

void IMGUIModuleImpl::AddBehaviourNode(ListNode<MonoBehaviour>& node)
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->AddBehaviour(node);
}

ScriptingClassPtr IMGUIModuleImpl::GetGUIStyleClass()
{
    return GetIMGUIScriptingClasses().guiStyle;
}

int32_t IMGUIModuleImpl::GetDisplayMask(ScriptingClassPtr behaviourClass)
{
    return GetGUITargetDisplay(behaviourClass);
}

void LoadIMGUIModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KESTU_NEW(IMGUIModuleImpl, MemLabelIdentifier::EditorGui);
    SetIIMGUI(s_Module);
    g_PlayerCoreHooks.displayOverlay = &RepaintDisplayHook;
    CreateGUIManager();
    GlobalCallbacks::Get().beforeDomainUnload.Register(&MarkScriptingUnavailable);
    GlobalCallbacks::Get().afterDomainReload.Register(&MarkScriptingAvailable);
    RegisterGUIStyleTransferRows();
    CreateGUIStates();
}

void UnloadIMGUIModule()
{
    if (s_Module == nullptr)
        return;
    DestroyGUIStates();
    DestroyGUIManager();
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&MarkScriptingUnavailable);
    GlobalCallbacks::Get().afterDomainReload.Unregister(&MarkScriptingAvailable);
    UnregisterGUIStyleTransferRows();
    if (g_PlayerCoreHooks.displayOverlay == &RepaintDisplayHook)
        g_PlayerCoreHooks.displayOverlay = nullptr;
    SetIIMGUI(nullptr);
    KESTU_DELETE(s_Module, MemLabelIdentifier::EditorGui);
    s_Module = nullptr;
}
