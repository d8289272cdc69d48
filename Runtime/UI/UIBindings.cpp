// The script bodies of the canvas module: canvases, canvas groups, the rect-transform utility and
// the profiler brackets of the canvas UI. A destroyed canvas or group raises an empty
// NullReferenceException; the utility takes null objects as absent.
#include "Runtime/UI/UIBindings.h"
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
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

UI::CanvasRenderer& RendererSelf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<UI::CanvasRenderer>(self);
}

void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, ScriptingBool value) { RendererSelf(self).SetHasPopInstruction(value != 0); }
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self) { return RendererSelf(self).GetMaterialCount(); }
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetMaterialCount(count); }
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetPopMaterialCount(count); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self) { return RendererSelf(self).GetAbsoluteDepth(); }
ScriptingBool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self) { return RendererSelf(self).HasMoved(); }
ScriptingBool CanvasRenderer_get_cull(ScriptingObjectPtr self) { return RendererSelf(self).GetCull(); }
void CanvasRenderer_set_cull(ScriptingObjectPtr self, ScriptingBool value) { RendererSelf(self).SetCull(value != 0); }
void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color) { RendererSelf(self).SetColor(*color); }
void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* color) { *color = RendererSelf(self).GetColor(); }
void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect) { RendererSelf(self).EnableRectClipping(*rect); }
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { RendererSelf(self).DisableRectClipping(); }
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) { RendererSelf(self).SetMesh(ScriptingObjectToNative<Mesh>(mesh)); }
void CanvasRenderer_Clear(ScriptingObjectPtr self) { RendererSelf(self).Clear(); }

void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererSelf(self).SetMaterial(ScriptingObjectToNative<Material>(material), index);
}

void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererSelf(self).SetPopMaterial(ScriptingObjectToNative<Material>(material), index);
}

void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererSelf(self).SetTexture(ScriptingObjectToNative<Texture>(texture));
}

void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererSelf(self).SetAlphaTexture(ScriptingObjectToNative<Texture>(texture));
}

// The UIVertex fields: offset and size of position, colour, uv0 to uv3, normal and tangent, in the
// order the attribute lists come.
struct VertexAttribute
{
    size_t offset;
    int32_t size;
};
constexpr VertexAttribute kVertexAttributes[8] = {{0, 12}, {40, 4}, {44, 8}, {52, 8}, {60, 8}, {68, 8}, {12, 12}, {24, 16}};
constexpr int32_t kUIVertexSize = 76;

ScriptingValueList StreamList(ScriptingObjectPtr list)
{
    ScriptingValueList values(list);
    if (!values.IsValid())
        RaiseArgumentException("The vertex stream lists cannot be null");
    return values;
}

// Each list grows first (growing may move managed memory), then the vertices are read.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents)
{
    const ScriptingValueList vertices = StreamList(verts);
    ScriptingValueList streams[8] = {StreamList(positions), StreamList(colors), StreamList(uv0), StreamList(uv1), StreamList(uv2),
        StreamList(uv3), StreamList(normals), StreamList(tangents)};
    const int32_t count = vertices.Count();
    char* targets[8];
    for (int i = 0; i < 8; ++i)
        targets[i] = static_cast<char*>(streams[i].Resize(count, kVertexAttributes[i].size));
    const char* source = static_cast<const char*>(vertices.Items());
    for (int i = 0; i < 8 && source != nullptr; ++i)
        for (int32_t v = 0; v < count; ++v)
            memcpy(targets[i] + size_t(v) * kVertexAttributes[i].size, source + size_t(v) * kUIVertexSize + kVertexAttributes[i].offset,
                size_t(kVertexAttributes[i].size));
}

void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    const int32_t count = StreamList(verts).Count();
    ScriptingValueList indexList = StreamList(indices);
    int32_t* target = static_cast<int32_t*>(indexList.Resize(count, 4));
    for (int32_t i = 0; i < count; ++i)
        target[i] = i;
}

// One vertex per index; an index outside any attribute list is refused before anything changes.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    ScriptingValueList vertices = StreamList(verts);
    const ScriptingValueList indexList = StreamList(indices);
    const ScriptingValueList streams[8] = {StreamList(positions), StreamList(colors), StreamList(uv0), StreamList(uv1), StreamList(uv2),
        StreamList(uv3), StreamList(normals), StreamList(tangents)};
    int32_t limit = INT32_MAX;
    for (const ScriptingValueList& stream : streams)
        limit = std::min(limit, stream.Count());
    const int32_t count = indexList.Count();
    const int32_t* index = static_cast<const int32_t*>(indexList.Items());
    for (int32_t i = 0; i < count; ++i)
        if (index[i] < 0 || index[i] >= limit)
            RaiseArgumentException("Index %d of the vertex stream is outside its %d vertices", int(index[i]), int(limit));
    char* target = static_cast<char*>(vertices.Resize(count, kUIVertexSize));
    index = static_cast<const int32_t*>(indexList.Items());
    for (int32_t i = 0; i < count; ++i)
    {
        char* vertex = target + size_t(i) * kUIVertexSize;
        memset(vertex, 0, kUIVertexSize);
        for (int a = 0; a < 8; ++a)
        {
            const char* source = static_cast<const char*>(streams[a].Items());
            memcpy(vertex + kVertexAttributes[a].offset, source + size_t(index[i]) * kVertexAttributes[a].size, size_t(kVertexAttributes[a].size));
        }
    }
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
    AddCoreBinding("KestuEngine.CanvasRenderer::set_hasPopInstruction", &CanvasRenderer_set_hasPopInstruction);
    AddCoreBinding("KestuEngine.CanvasRenderer::get_materialCount", &CanvasRenderer_get_materialCount);
    AddCoreBinding("KestuEngine.CanvasRenderer::set_materialCount", &CanvasRenderer_set_materialCount);
    AddCoreBinding("KestuEngine.CanvasRenderer::set_popMaterialCount", &CanvasRenderer_set_popMaterialCount);
    AddCoreBinding("KestuEngine.CanvasRenderer::get_absoluteDepth", &CanvasRenderer_get_absoluteDepth);
    AddCoreBinding("KestuEngine.CanvasRenderer::get_hasMoved", &CanvasRenderer_get_hasMoved);
    AddCoreBinding("KestuEngine.CanvasRenderer::get_cull", &CanvasRenderer_get_cull);
    AddCoreBinding("KestuEngine.CanvasRenderer::set_cull", &CanvasRenderer_set_cull);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetColor_Injected", &CanvasRenderer_SetColor_Injected);
    AddCoreBinding("KestuEngine.CanvasRenderer::GetColor_Injected", &CanvasRenderer_GetColor_Injected);
    AddCoreBinding("KestuEngine.CanvasRenderer::EnableRectClipping_Injected", &CanvasRenderer_EnableRectClipping_Injected);
    AddCoreBinding("KestuEngine.CanvasRenderer::DisableRectClipping", &CanvasRenderer_DisableRectClipping);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetMaterial", &CanvasRenderer_SetMaterial);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetPopMaterial", &CanvasRenderer_SetPopMaterial);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetTexture", &CanvasRenderer_SetTexture);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetAlphaTexture", &CanvasRenderer_SetAlphaTexture);
    AddCoreBinding("KestuEngine.CanvasRenderer::SetMesh", &CanvasRenderer_SetMesh);
    AddCoreBinding("KestuEngine.CanvasRenderer::Clear", &CanvasRenderer_Clear);
    AddCoreBinding("KestuEngine.CanvasRenderer::SplitUIVertexStreamsInternal", &CanvasRenderer_SplitUIVertexStreamsInternal);
    AddCoreBinding("KestuEngine.CanvasRenderer::SplitIndicesStreamsInternal", &CanvasRenderer_SplitIndicesStreamsInternal);
    AddCoreBinding("KestuEngine.CanvasRenderer::CreateUIVertexStreamInternal", &CanvasRenderer_CreateUIVertexStreamInternal);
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
