// The script bodies of the canvas module: canvases, canvas groups, the rect-transform utility and
// the profiler brackets of the canvas UI. A destroyed canvas or group raises an empty
// NullReferenceException; the utility takes null objects as absent.
#include "Runtime/UI/UIBindings.h"
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/RectTransformUtil.h"

namespace
{
UI::Canvas& CanvasSelf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<UI::Canvas>(self);
}

UI::CanvasGroup& GroupSelf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<UI::CanvasGroup>(self);
}

int32_t Canvas_get_renderMode(ScriptingObjectPtr self) { return CanvasSelf(self).GetRenderMode(); }
void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode) { CanvasSelf(self).SetRenderMode(mode); }
ScriptingBool Canvas_get_isRootCanvas(ScriptingObjectPtr self) { return CanvasSelf(self).IsRootCanvas(); }
float Canvas_get_scaleFactor(ScriptingObjectPtr self) { return CanvasSelf(self).GetScaleFactor(); }
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float scale) { CanvasSelf(self).SetScaleFactor(scale); }
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasSelf(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { CanvasSelf(self).SetReferencePixelsPerUnit(value); }
ScriptingBool Canvas_get_pixelPerfect(ScriptingObjectPtr self) { return CanvasSelf(self).GetPixelPerfect(); }
void Canvas_set_pixelPerfect(ScriptingObjectPtr self, ScriptingBool value) { CanvasSelf(self).SetPixelPerfect(value != 0); }
ScriptingBool Canvas_get_overrideSorting(ScriptingObjectPtr self) { return CanvasSelf(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(ScriptingObjectPtr self, ScriptingBool value) { CanvasSelf(self).SetOverrideSorting(value != 0); }
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingOrder(); }
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t order) { CanvasSelf(self).SetSortingOrder(order); }
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { CanvasSelf(self).SetSortingLayerID(id); }
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self) { return CanvasSelf(self).GetTargetDisplay(); }
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(&CanvasSelf(self).GetRootCanvas()); }
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(CanvasSelf(self).GetCamera()); }
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return GetOrCreateScriptingWrapper(UI::Canvas::GetDefaultCanvasMaterial()); }
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial() { return GetOrCreateScriptingWrapper(UI::Canvas::GetETC1SupportedCanvasMaterial()); }

int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    const UI::Canvas& canvas = CanvasSelf(self);
    const UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
    return manager != nullptr ? int32_t(manager->GetCanvasPosition(canvas)) : 0;
}

float CanvasGroup_get_alpha(ScriptingObjectPtr self) { return GroupSelf(self).GetAlpha(); }
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float alpha) { GroupSelf(self).SetAlpha(alpha); }
ScriptingBool CanvasGroup_get_interactable(ScriptingObjectPtr self) { return GroupSelf(self).GetInteractable(); }
ScriptingBool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self) { return GroupSelf(self).GetBlocksRaycasts(); }
ScriptingBool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self) { return GroupSelf(self).GetIgnoreParentGroups(); }

ScriptingBool RectTransformUtility_PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rect, ScriptingObjectPtr camera)
{
    return UI::RectTransformUtility::PointInRectangle(*screenPoint, ScriptingObjectToNative<UI::RectTransform>(rect), ScriptingObjectToNative<Camera>(camera));
}

void RectTransformUtility_PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr element, ScriptingObjectPtr canvas, Vector2f* result)
{
    *result = UI::RectTransformUtility::PixelAdjustPoint(*point, ScriptingObjectToNative<Transform>(element), ScriptingObjectToNative<UI::Canvas>(canvas));
}

void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, Rectf* result)
{
    *result = UI::RectTransformUtility::PixelAdjustRect(ScriptingObjectToNative<UI::RectTransform>(rect), ScriptingObjectToNative<UI::Canvas>(canvas));
}

// The canvas UI brackets its work and adds markers for the profiler; the player keeps none.
void UISystemProfilerApi_BeginSample(int32_t)
{
}

void UISystemProfilerApi_EndSample(int32_t)
{
}

void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr)
{
}
} // namespace

void RegisterUIBindings()
{
    AddCoreBinding("KestuEngine.Canvas::get_renderMode", &Canvas_get_renderMode);
    AddCoreBinding("KestuEngine.Canvas::set_renderMode", &Canvas_set_renderMode);
    AddCoreBinding("KestuEngine.Canvas::get_isRootCanvas", &Canvas_get_isRootCanvas);
    AddCoreBinding("KestuEngine.Canvas::get_scaleFactor", &Canvas_get_scaleFactor);
    AddCoreBinding("KestuEngine.Canvas::set_scaleFactor", &Canvas_set_scaleFactor);
    AddCoreBinding("KestuEngine.Canvas::get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit);
    AddCoreBinding("KestuEngine.Canvas::set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit);
    AddCoreBinding("KestuEngine.Canvas::get_pixelPerfect", &Canvas_get_pixelPerfect);
    AddCoreBinding("KestuEngine.Canvas::set_pixelPerfect", &Canvas_set_pixelPerfect);
    AddCoreBinding("KestuEngine.Canvas::get_renderOrder", &Canvas_get_renderOrder);
    AddCoreBinding("KestuEngine.Canvas::get_overrideSorting", &Canvas_get_overrideSorting);
    AddCoreBinding("KestuEngine.Canvas::set_overrideSorting", &Canvas_set_overrideSorting);
    AddCoreBinding("KestuEngine.Canvas::get_sortingOrder", &Canvas_get_sortingOrder);
    AddCoreBinding("KestuEngine.Canvas::set_sortingOrder", &Canvas_set_sortingOrder);
    AddCoreBinding("KestuEngine.Canvas::get_targetDisplay", &Canvas_get_targetDisplay);
    AddCoreBinding("KestuEngine.Canvas::get_sortingLayerID", &Canvas_get_sortingLayerID);
    AddCoreBinding("KestuEngine.Canvas::set_sortingLayerID", &Canvas_set_sortingLayerID);
    AddCoreBinding("KestuEngine.Canvas::get_rootCanvas", &Canvas_get_rootCanvas);
    AddCoreBinding("KestuEngine.Canvas::get_worldCamera", &Canvas_get_worldCamera);
    AddCoreBinding("KestuEngine.Canvas::GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial);
    AddCoreBinding("KestuEngine.Canvas::GetETC1SupportedCanvasMaterial", &Canvas_GetETC1SupportedCanvasMaterial);
    AddCoreBinding("KestuEngine.CanvasGroup::get_alpha", &CanvasGroup_get_alpha);
    AddCoreBinding("KestuEngine.CanvasGroup::set_alpha", &CanvasGroup_set_alpha);
    AddCoreBinding("KestuEngine.CanvasGroup::get_interactable", &CanvasGroup_get_interactable);
    AddCoreBinding("KestuEngine.CanvasGroup::get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts);
    AddCoreBinding("KestuEngine.CanvasGroup::get_ignoreParentGroups", &CanvasGroup_get_ignoreParentGroups);
    AddCoreBinding("KestuEngine.RectTransformUtility::PointInRectangle_Injected", &RectTransformUtility_PointInRectangle_Injected);
    AddCoreBinding("KestuEngine.RectTransformUtility::PixelAdjustPoint_Injected", &RectTransformUtility_PixelAdjustPoint_Injected);
    AddCoreBinding("KestuEngine.RectTransformUtility::PixelAdjustRect_Injected", &RectTransformUtility_PixelAdjustRect_Injected);
    AddCoreBinding("KestuEngine.UISystemProfilerApi::BeginSample", &UISystemProfilerApi_BeginSample);
    AddCoreBinding("KestuEngine.UISystemProfilerApi::EndSample", &UISystemProfilerApi_EndSample);
    AddCoreBinding("KestuEngine.UISystemProfilerApi::AddMarker", &UISystemProfilerApi_AddMarker);
}
