// The immediate-mode GUI module: its interface object (IIMGUIModule, published while the
// module is loaded) and its life cycle. Loading makes the GUI manager, the eight display states
// and their global state, installs the repaint hook and watches the managed domain's unload;
// unloading undoes it.
//
// Main thread.
#pragma once
#include "Runtime/Misc/IMGUIInterface.h"

class IMGUIModuleImpl final : public IIMGUIModule
{
public:
    bool DoOnGUI(int32_t displayIndex, BehaviourGUIState& state, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr onGUI,
        int32_t instanceID) override;
    void AddBehaviourNode(ListNode<MonoBehaviour>& node) override;
    ScriptingClassPtr GetGUIStyleClass() override;
    void Reserved1() override {}
    void Reserved2() override {}
    bool Reserved3() override { return false; }
    int32_t GetDisplayMask(ScriptingClassPtr behaviourClass) override;
};

// The engine module's load and unload; a second load or an unload without load does nothing.
void LoadIMGUIModule();
void UnloadIMGUIModule();
