// Test doubles of the canvas, canvas group, canvas renderer and rect-transform utility bodies
// until the canvas module's native side exists. The components are real native objects bound to
// the script's wrapper (BindFakeNativeObject) with their settings here; setters store, getters
// answer what was stored. The vertex-stream bodies do the real work on the managed lists.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/UIScriptingClasses.h"

namespace CanvasFakes
{
namespace
{
struct Canvas
{
    int32_t renderMode = 0;
    float scaleFactor = 1.0f;
    float referencePixelsPerUnit = 100.0f;
    bool pixelPerfect = false;
    bool overrideSorting = false;
    int32_t sortingOrder = 0;
    int32_t sortingLayerID = 0;
};

struct Group
{
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

struct Renderer
{
    int32_t materialCount = 0;
    int32_t popMaterialCount = 0;
    bool hasPopInstruction = false;
    bool cull = false;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

std::map<int32_t, Canvas> s_Canvases;
std::map<int32_t, Group> s_Groups;
std::map<int32_t, Renderer> s_Renderers;

// The state of a live receiver that a hook made; anything else raises as a destroyed component.
template<class State>
State& StateOf(std::map<int32_t, State>& states, ScriptingObjectPtr self)
{
    auto found = self != nullptr && ScriptingObjectGetCachedPtr(self) != nullptr ? states.find(ScriptingObjectGetInstanceID(self)) : states.end();
    if (found == states.end())
        RaiseNullReferenceExceptionEmpty();
    return found->second;
}

Canvas& CanvasOf(ScriptingObjectPtr self) { return StateOf(s_Canvases, self); }
Group& GroupOf(ScriptingObjectPtr self) { return StateOf(s_Groups, self); }
Renderer& RendererOf(ScriptingObjectPtr self) { return StateOf(s_Renderers, self); }

std::string NameOf(ScriptingObjectPtr object)
{
    return object != nullptr && ScriptingObjectGetCachedPtr(object) != nullptr ? std::to_string(ScriptingObjectGetInstanceID(object)) : "null";
}

int32_t Canvas_get_renderMode(ScriptingObjectPtr self) { return CanvasOf(self).renderMode; }
void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode) { CanvasOf(self).renderMode = mode; }
ScriptingBool Canvas_get_isRootCanvas(ScriptingObjectPtr self) { CanvasOf(self); return true; }
float Canvas_get_scaleFactor(ScriptingObjectPtr self) { return CanvasOf(self).scaleFactor; }
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value) { CanvasOf(self).scaleFactor = value; }
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasOf(self).referencePixelsPerUnit; }
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { CanvasOf(self).referencePixelsPerUnit = value; }
ScriptingBool Canvas_get_pixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).pixelPerfect; }
void Canvas_set_pixelPerfect(ScriptingObjectPtr self, ScriptingBool value) { CanvasOf(self).pixelPerfect = value != 0; }
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self) { CanvasOf(self); return 0; }
ScriptingBool Canvas_get_overrideSorting(ScriptingObjectPtr self) { return CanvasOf(self).overrideSorting; }
void Canvas_set_overrideSorting(ScriptingObjectPtr self, ScriptingBool value) { CanvasOf(self).overrideSorting = value != 0; }
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self) { return CanvasOf(self).sortingOrder; }
// Kept as a 16-bit signed number, as the canvas stores it.
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t order) { CanvasOf(self).sortingOrder = int16_t(order); }
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self) { CanvasOf(self); return 0; }
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self) { return CanvasOf(self).sortingLayerID; }
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { CanvasOf(self).sortingLayerID = id; }
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self) { CanvasOf(self); return self; }
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self) { CanvasOf(self); return nullptr; }
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return nullptr; }

float CanvasGroup_get_alpha(ScriptingObjectPtr self) { return GroupOf(self).alpha; }
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float alpha) { GroupOf(self).alpha = alpha; }
ScriptingBool CanvasGroup_get_interactable(ScriptingObjectPtr self) { return GroupOf(self).interactable; }
ScriptingBool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self) { return GroupOf(self).blocksRaycasts; }
ScriptingBool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self) { return GroupOf(self).ignoreParentGroups; }

void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, ScriptingBool value) { RendererOf(self).hasPopInstruction = value != 0; }
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self) { return RendererOf(self).materialCount; }

void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count)
{
    RecordFakeCall("set_materialCount(" + std::to_string(count) + ")");
    RendererOf(self).materialCount = std::max(count, 0);
}

void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererOf(self).popMaterialCount = std::max(count, 0); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self) { RendererOf(self); return -1; }
ScriptingBool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self) { RendererOf(self); return false; }
ScriptingBool CanvasRenderer_get_cull(ScriptingObjectPtr self) { return RendererOf(self).cull; }
void CanvasRenderer_set_cull(ScriptingObjectPtr self, ScriptingBool value) { RendererOf(self).cull = value != 0; }
void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, const float* color) { memcpy(RendererOf(self).color, color, sizeof(float) * 4); }
void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, float* color) { memcpy(color, RendererOf(self).color, sizeof(float) * 4); }

void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, const float* rect)
{
    RendererOf(self);
    RecordFakeCall("EnableRectClipping(" + std::to_string(rect[0]) + "," + std::to_string(rect[1]) + ")");
}

void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
{
    RendererOf(self);
    RecordFakeCall("DisableRectClipping");
}

void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOf(self);
    RecordFakeCall("SetMaterial(" + NameOf(material) + "," + std::to_string(index) + ")");
}

void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOf(self);
    RecordFakeCall("SetPopMaterial(" + NameOf(material) + "," + std::to_string(index) + ")");
}

void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererOf(self);
    RecordFakeCall("SetTexture(" + NameOf(texture) + ")");
}

void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererOf(self);
    RecordFakeCall("SetAlphaTexture(" + NameOf(texture) + ")");
}

void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    RendererOf(self);
    RecordFakeCall("SetMesh(" + NameOf(mesh) + ")");
}

void CanvasRenderer_Clear(ScriptingObjectPtr self)
{
    RendererOf(self);
    RecordFakeCall("Clear");
}

// The UIVertex fields: offset and size of position, colour, uv0 to uv3, normal and tangent, in the
// order the attribute lists come.
struct VertexAttribute
{
    size_t offset;
    int32_t size;
};
constexpr VertexAttribute kVertexAttributes[8] = {{0, 12}, {40, 4}, {44, 8}, {52, 8}, {60, 8}, {68, 8}, {12, 12}, {24, 16}};
constexpr int32_t kVertexSize = 76;
constexpr const char* kListRefused = "The vertex stream lists cannot be null";

// Each list grows first (it may move managed memory), then the vertices are read.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents)
{
    FakeValueList vertices(verts, kListRefused);
    const int32_t count = vertices.Count();
    FakeValueList streams[8] = {{positions, kListRefused}, {colors, kListRefused}, {uv0, kListRefused}, {uv1, kListRefused},
        {uv2, kListRefused}, {uv3, kListRefused}, {normals, kListRefused}, {tangents, kListRefused}};
    for (int i = 0; i < 8; ++i)
        streams[i].Resize(count, kVertexAttributes[i].size);
    const char* source = static_cast<const char*>(vertices.Items());
    for (int i = 0; i < 8; ++i)
    {
        char* target = static_cast<char*>(streams[i].Resize(count, kVertexAttributes[i].size));
        for (int32_t v = 0; v < count; ++v)
            memcpy(target + size_t(v) * kVertexAttributes[i].size, source + size_t(v) * kVertexSize + kVertexAttributes[i].offset,
                size_t(kVertexAttributes[i].size));
    }
}

void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    const int32_t count = FakeValueList(verts, kListRefused).Count();
    int32_t* target = static_cast<int32_t*>(FakeValueList(indices, kListRefused).Resize(count, 4));
    for (int32_t i = 0; i < count; ++i)
        target[i] = i;
}

// One vertex per index; an index outside any attribute list is refused before anything changes.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    FakeValueList vertices(verts, kListRefused);
    FakeValueList indexList(indices, kListRefused);
    const FakeValueList streams[8] = {{positions, kListRefused}, {colors, kListRefused}, {uv0, kListRefused}, {uv1, kListRefused},
        {uv2, kListRefused}, {uv3, kListRefused}, {normals, kListRefused}, {tangents, kListRefused}};
    int32_t limit = INT32_MAX;
    for (const FakeValueList& stream : streams)
        limit = std::min(limit, stream.Count());
    const int32_t count = indexList.Count();
    const int32_t* index = static_cast<const int32_t*>(indexList.Items());
    for (int32_t i = 0; i < count; ++i)
    {
        if (index[i] < 0 || index[i] >= limit)
            RaiseArgumentException("Index %d of the vertex stream is outside its %d vertices", int(index[i]), int(limit));
    }
    char* target = static_cast<char*>(vertices.Resize(count, kVertexSize));
    index = static_cast<const int32_t*>(indexList.Items());
    for (int32_t i = 0; i < count; ++i)
    {
        char* vertex = target + size_t(i) * kVertexSize;
        memset(vertex, 0, kVertexSize);
        for (int a = 0; a < 8; ++a)
        {
            const char* source = static_cast<const char*>(streams[a].Items());
            memcpy(vertex + kVertexAttributes[a].offset, source + size_t(index[i]) * kVertexAttributes[a].size, size_t(kVertexAttributes[a].size));
        }
    }
}

UI::RectTransform* RectOf(ScriptingObjectPtr rect)
{
    return rect != nullptr ? ScriptingObjectToNative<UI::RectTransform>(rect) : nullptr;
}

// Without a camera: the point against the rectangle's world corners in x and y.
ScriptingBool RectTransformUtility_PointInRectangle_Injected(const float* point, ScriptingObjectPtr rect, ScriptingObjectPtr camera)
{
    RecordFakeCall("PointInRectangle(camera " + NameOf(camera) + ")");
    UI::RectTransform* transform = RectOf(rect);
    if (transform == nullptr)
        return false;
    const Rectf local = transform->GetRect();
    const Vector3f low = transform->TransformPoint(Vector3f(local.x, local.y, 0.0f));
    const Vector3f high = transform->TransformPoint(Vector3f(local.x + local.width, local.y + local.height, 0.0f));
    return point[0] >= std::min(low.x, high.x) && point[0] <= std::max(low.x, high.x) && point[1] >= std::min(low.y, high.y) &&
        point[1] <= std::max(low.y, high.y);
}

void RectTransformUtility_PixelAdjustPoint_Injected(const float* point, ScriptingObjectPtr, ScriptingObjectPtr, float* result)
{
    result[0] = point[0];
    result[1] = point[1];
}

void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rect, ScriptingObjectPtr, float* result)
{
    UI::RectTransform* transform = RectOf(rect);
    const Rectf local = transform != nullptr ? transform->GetRect() : Rectf();
    result[0] = local.x;
    result[1] = local.y;
    result[2] = local.width;
    result[3] = local.height;
}

template<class State>
ScriptingObjectPtr NewComponent(const char* className, std::map<int32_t, State>& states, const State& state)
{
    ScriptingObjectPtr component = ScriptingObjectNew(FindScriptingClass("KestuEngine.UIModule.dll", "KestuEngine", className));
    states[BindFakeNativeObject(component)] = state;
    return component;
}

// Test hooks: canvas components over native objects of their own (no game object), and the
// canvases' will-render call from native code.
ScriptingObjectPtr Canvas_NewCanvas() { return NewComponent("Canvas", s_Canvases, Canvas()); }

ScriptingObjectPtr Canvas_NewCanvasGroup(ScriptingBool blocksRaycasts)
{
    Group group;
    group.blocksRaycasts = blocksRaycasts != 0;
    return NewComponent("CanvasGroup", s_Groups, group);
}

ScriptingObjectPtr Canvas_NewCanvasRenderer(int32_t materialCount)
{
    Renderer renderer;
    renderer.materialCount = materialCount;
    return NewComponent("CanvasRenderer", s_Renderers, renderer);
}

// As the canvas manager's per-frame update will: the table's method, an escaping exception logged.
ScriptingBool Canvas_RenderCanvases()
{
    ScriptingInvocation invocation(GetUIScriptingClasses().canvasSendWillRenderCanvases);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

const ManagedFake kCanvasFakes[] = {
    DeclareManagedFake("KestuEngine.Canvas::get_renderMode", &Canvas_get_renderMode),
    DeclareManagedFake("KestuEngine.Canvas::set_renderMode", &Canvas_set_renderMode),
    DeclareManagedFake("KestuEngine.Canvas::get_isRootCanvas", &Canvas_get_isRootCanvas),
    DeclareManagedFake("KestuEngine.Canvas::get_scaleFactor", &Canvas_get_scaleFactor),
    DeclareManagedFake("KestuEngine.Canvas::set_scaleFactor", &Canvas_set_scaleFactor),
    DeclareManagedFake("KestuEngine.Canvas::get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit),
    DeclareManagedFake("KestuEngine.Canvas::set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit),
    DeclareManagedFake("KestuEngine.Canvas::get_pixelPerfect", &Canvas_get_pixelPerfect),
    DeclareManagedFake("KestuEngine.Canvas::set_pixelPerfect", &Canvas_set_pixelPerfect),
    DeclareManagedFake("KestuEngine.Canvas::get_renderOrder", &Canvas_get_renderOrder),
    DeclareManagedFake("KestuEngine.Canvas::get_overrideSorting", &Canvas_get_overrideSorting),
    DeclareManagedFake("KestuEngine.Canvas::set_overrideSorting", &Canvas_set_overrideSorting),
    DeclareManagedFake("KestuEngine.Canvas::get_sortingOrder", &Canvas_get_sortingOrder),
    DeclareManagedFake("KestuEngine.Canvas::set_sortingOrder", &Canvas_set_sortingOrder),
    DeclareManagedFake("KestuEngine.Canvas::get_targetDisplay", &Canvas_get_targetDisplay),
    DeclareManagedFake("KestuEngine.Canvas::get_sortingLayerID", &Canvas_get_sortingLayerID),
    DeclareManagedFake("KestuEngine.Canvas::set_sortingLayerID", &Canvas_set_sortingLayerID),
    DeclareManagedFake("KestuEngine.Canvas::get_rootCanvas", &Canvas_get_rootCanvas),
    DeclareManagedFake("KestuEngine.Canvas::get_worldCamera", &Canvas_get_worldCamera),
    DeclareManagedFake("KestuEngine.Canvas::GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial),
    DeclareManagedFake("KestuEngine.Canvas::GetETC1SupportedCanvasMaterial", &Canvas_GetDefaultCanvasMaterial),
    DeclareManagedFake("KestuEngine.CanvasGroup::get_alpha", &CanvasGroup_get_alpha),
    DeclareManagedFake("KestuEngine.CanvasGroup::set_alpha", &CanvasGroup_set_alpha),
    DeclareManagedFake("KestuEngine.CanvasGroup::get_interactable", &CanvasGroup_get_interactable),
    DeclareManagedFake("KestuEngine.CanvasGroup::get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts),
    DeclareManagedFake("KestuEngine.CanvasGroup::get_ignoreParentGroups", &CanvasGroup_get_ignoreParentGroups),
    DeclareManagedFake("KestuEngine.CanvasRenderer::set_hasPopInstruction", &CanvasRenderer_set_hasPopInstruction),
    DeclareManagedFake("KestuEngine.CanvasRenderer::get_materialCount", &CanvasRenderer_get_materialCount),
    DeclareManagedFake("KestuEngine.CanvasRenderer::set_materialCount", &CanvasRenderer_set_materialCount),
    DeclareManagedFake("KestuEngine.CanvasRenderer::set_popMaterialCount", &CanvasRenderer_set_popMaterialCount),
    DeclareManagedFake("KestuEngine.CanvasRenderer::get_absoluteDepth", &CanvasRenderer_get_absoluteDepth),
    DeclareManagedFake("KestuEngine.CanvasRenderer::get_hasMoved", &CanvasRenderer_get_hasMoved),
    DeclareManagedFake("KestuEngine.CanvasRenderer::get_cull", &CanvasRenderer_get_cull),
    DeclareManagedFake("KestuEngine.CanvasRenderer::set_cull", &CanvasRenderer_set_cull),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetColor_Injected", &CanvasRenderer_SetColor_Injected),
    DeclareManagedFake("KestuEngine.CanvasRenderer::GetColor_Injected", &CanvasRenderer_GetColor_Injected),
    DeclareManagedFake("KestuEngine.CanvasRenderer::EnableRectClipping_Injected", &CanvasRenderer_EnableRectClipping_Injected),
    DeclareManagedFake("KestuEngine.CanvasRenderer::DisableRectClipping", &CanvasRenderer_DisableRectClipping),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetMaterial", &CanvasRenderer_SetMaterial),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetPopMaterial", &CanvasRenderer_SetPopMaterial),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetTexture", &CanvasRenderer_SetTexture),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetAlphaTexture", &CanvasRenderer_SetAlphaTexture),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SetMesh", &CanvasRenderer_SetMesh),
    DeclareManagedFake("KestuEngine.CanvasRenderer::Clear", &CanvasRenderer_Clear),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SplitUIVertexStreamsInternal", &CanvasRenderer_SplitUIVertexStreamsInternal),
    DeclareManagedFake("KestuEngine.CanvasRenderer::SplitIndicesStreamsInternal", &CanvasRenderer_SplitIndicesStreamsInternal),
    DeclareManagedFake("KestuEngine.CanvasRenderer::CreateUIVertexStreamInternal", &CanvasRenderer_CreateUIVertexStreamInternal),
    DeclareManagedFake("KestuEngine.RectTransformUtility::PointInRectangle_Injected", &RectTransformUtility_PointInRectangle_Injected),
    DeclareManagedFake("KestuEngine.RectTransformUtility::PixelAdjustPoint_Injected", &RectTransformUtility_PixelAdjustPoint_Injected),
    DeclareManagedFake("KestuEngine.RectTransformUtility::PixelAdjustRect_Injected", &RectTransformUtility_PixelAdjustRect_Injected),
    DeclareManagedFake("KestuTest.CanvasObjects::NewCanvas", &Canvas_NewCanvas),
    DeclareManagedFake("KestuTest.CanvasObjects::RenderCanvases", &Canvas_RenderCanvases),
    DeclareManagedFake("KestuTest.CanvasObjects::NewCanvasGroup", &Canvas_NewCanvasGroup),
    DeclareManagedFake("KestuTest.CanvasObjects::NewCanvasRenderer", &Canvas_NewCanvasRenderer),
};
ManagedFakeFamily s_CanvasFakes("canvas", kCanvasFakes);

// The layout tests count the dirty marks of the layout groups.
[[maybe_unused]] const bool s_SetDirtyCounted = CountManagedCalls("KestuEngine.UI.LayoutGroup:SetDirty");
}
}
