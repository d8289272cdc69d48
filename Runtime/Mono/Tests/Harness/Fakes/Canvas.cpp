// Test hooks of the canvas tests: the group flags scripts only read, the group alpha the native
// canvas update computed, and the materials, clipping and pending changes of a canvas renderer.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace CanvasFakes
{
namespace
{
// Hooks over the real canvas objects.
void Canvas_SetGroupFlags(ScriptingObjectPtr group, ScriptingBool interactable, ScriptingBool blocksRaycasts, ScriptingBool ignoreParentGroups)
{
    if (UI::CanvasGroup* native = ScriptingObjectToNative<UI::CanvasGroup>(group))
    {
        native->SetInteractable(interactable != 0);
        native->SetBlocksRaycasts(blocksRaycasts != 0);
        native->SetIgnoreParentGroups(ignoreParentGroups != 0);
    }
}

float Canvas_GroupAlphaOf(ScriptingObjectPtr canvas)
{
    const UI::Canvas* native = ScriptingObjectToNative<UI::Canvas>(canvas);
    return native != nullptr ? native->GetGroupAlpha() : -1.0f;
}

// Material index of the ordinary or the pop list; null when there is none.
ScriptingObjectPtr Canvas_MaterialOf(ScriptingObjectPtr renderer, int32_t index, ScriptingBool pop)
{
    const UI::CanvasRenderer* native = ScriptingObjectToNative<UI::CanvasRenderer>(renderer);
    Object* material = native != nullptr ? InstanceIDMapFind(native->GetMaterialID(index, pop != 0)) : nullptr;
    return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr;
}

// Whether the renderer clips, and to which rectangle.
ScriptingBool Canvas_ClipOf(ScriptingObjectPtr renderer, Rectf* rect)
{
    const UI::CanvasRenderer* native = ScriptingObjectToNative<UI::CanvasRenderer>(renderer);
    if (native == nullptr)
        return false;
    *rect = native->GetClipRect();
    return native->IsClipping();
}

// The renderer's change bits not yet taken by its canvas; -1 for a dead renderer.
int32_t Canvas_DirtyFlagsOf(ScriptingObjectPtr renderer)
{
    const UI::CanvasRenderer* native = ScriptingObjectToNative<UI::CanvasRenderer>(renderer);
    return native != nullptr ? int32_t(native->GetDirtyFlags()) : -1;
}

const ManagedFake kCanvasFakes[] = {
    DeclareManagedFake("KestuTest.CanvasObjects::DirtyFlagsOf", &Canvas_DirtyFlagsOf),
    DeclareManagedFake("KestuTest.CanvasObjects::MaterialOf", &Canvas_MaterialOf),
    DeclareManagedFake("KestuTest.CanvasObjects::ClipOf", &Canvas_ClipOf),
    DeclareManagedFake("KestuTest.CanvasObjects::SetGroupFlags", &Canvas_SetGroupFlags),
    DeclareManagedFake("KestuTest.CanvasObjects::GroupAlphaOf", &Canvas_GroupAlphaOf),
};
ManagedFakeFamily s_CanvasFakes("canvas hooks", kCanvasFakes);

// The layout tests count the dirty marks of the layout groups.
[[maybe_unused]] const bool s_MarkDirtyCounted = CountManagedCalls("KestuEngine.UI.LayoutGroup:MarkDirty");
}
}
