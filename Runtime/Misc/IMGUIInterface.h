// The immediate-mode GUI module's interface as the rest of the engine sees it (GetIIMGUI): the
// IMGUI module implements it and publishes its instance (SetIIMGUI) while it is loaded. Declared here, below the modules,
// because the behaviour host (Runtime/Mono/MonoBehaviour) joins the GUI's behaviour list and runs
// its OnGUI method through it, and the JSON reader asks it for the style class. The operations
// keep their fixed slot order.
//
// Also the per-behaviour record of control IDs that the behaviour host owns and the GUI fills.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/ModuleInterface.h"

class MonoBehaviour;

// One control ID a behaviour (or a window) asked for: the caller's hint, the ID handed out,
// whether it takes keyboard focus, and its rectangle (all -1 until a pass gives one).
struct GUIControlIDEntry
{
    int32_t hint;
    int32_t id;
    int32_t focusable;
    Rectf rect;
};

// The control IDs of one behaviour or window. The list lives as long as its owner and only
// grows; the cursor and the Tab fields start again at every OnGUI call.
struct BehaviourGUIState
{
    // Tab state: 1 looking for the keyboard control, 2 found it, 3 past the next focusable one.
    int32_t tabState = 0;
    int32_t firstFocusable = 0;
    int32_t lastFocusable = 0;
    int32_t previousFocusable = 0;
    int32_t nextFocusable = 0;
    // The first and last focusable IDs ever appended to the list.
    int32_t firstCreatedFocusable = -1;
    int32_t lastCreatedFocusable = -1;
    int32_t holdsKeyboardControl = 0;
    dynamic_array<GUIControlIDEntry> ids;
    size_t cursor = 0;
    // OnGUI calls of the owner in progress. An owner destroyed inside one (its OnGUI destroyed
    // it) leaves the record to the GUI, which frees it (label EditorGui) when the call ends.
    int32_t callsInProgress = 0;
    bool ownerGone = false;

    explicit BehaviourGUIState(MemLabelId label) : ids(label) {}

    // The start of an OnGUI call.
    void ResetForPass()
    {
        tabState = 1;
        firstFocusable = -1;
        lastFocusable = -1;
        previousFocusable = -1;
        nextFocusable = -1;
        holdsKeyboardControl = 0;
        cursor = 0;
    }
};

class IIMGUIModule
{
public:
    // Runs one OnGUI call of the behaviour with that instance ID on the display's GUI state
    // (layout type 0: no automatic layout, 1: layout; skin mode 0: the game skin); true when the
    // call used the current event.
    virtual bool DoOnGUI(int32_t displayIndex, BehaviourGUIState& state, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr onGUI,
        int32_t instanceID) = 0;
    // Appends a behaviour's node to the GUI's behaviour list, out of any list it is in.
    virtual void AddBehaviourNode(ListNode<MonoBehaviour>& node) = 0;
    // The managed GUIStyle class (null before the scripting manager loads the module's assembly).
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
    // Slots kept for the interface's order: the first two do nothing, the third answers false.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual bool Reserved3() = 0;
    // The displays (bit n for display n) a behaviour class's OnGUI draws on: 1 for a null class,
    // otherwise the class's GUI target, 1 when it names none or its lookup failed.
    virtual int32_t GetDisplayMask(ScriptingClassPtr behaviourClass) = 0;

protected:
    ~IIMGUIModule() = default;
};

// Null while the GUI module is absent or unloaded.
inline IIMGUIModule* GetIIMGUI()
{
    return GetModuleInterface<IIMGUIModule>();
}

inline void SetIIMGUI(IIMGUIModule* module)
{
    SetModuleInterface<IIMGUIModule>(module);
}
