// Test doubles of the canvas renderer bodies until the native canvas renderer exists. The
// renderers are real native objects bound to the script's wrapper (BindFakeNativeObject) with
// their settings here; setters store, getters answer what was stored. The vertex-stream bodies
// do the real work on the managed lists.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"

namespace CanvasFakes
{
namespace
{
struct Renderer
{
    int32_t materialCount = 0;
    int32_t popMaterialCount = 0;
    bool hasPopInstruction = false;
    bool cull = false;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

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

Renderer& RendererOf(ScriptingObjectPtr self) { return StateOf(s_Renderers, self); }

std::string NameOf(ScriptingObjectPtr object)
{
    return object != nullptr && ScriptingObjectGetCachedPtr(object) != nullptr ? std::to_string(ScriptingObjectGetInstanceID(object)) : "null";
}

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

template<class State>
ScriptingObjectPtr NewComponent(const char* className, std::map<int32_t, State>& states, const State& state)
{
    ScriptingObjectPtr component = ScriptingObjectNew(FindScriptingClass("KestuEngine.UIModule.dll", "KestuEngine", className));
    states[BindFakeNativeObject(component)] = state;
    return component;
}

// Test hook: canvas renderers over native objects of their own (no game object).
ScriptingObjectPtr Canvas_NewCanvasRenderer(int32_t materialCount)
{
    Renderer renderer;
    renderer.materialCount = materialCount;
    return NewComponent("CanvasRenderer", s_Renderers, renderer);
}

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

const ManagedFake kCanvasFakes[] = {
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
    DeclareManagedFake("KestuTest.CanvasObjects::NewCanvasRenderer", &Canvas_NewCanvasRenderer),
    DeclareManagedFake("KestuTest.CanvasObjects::SetGroupFlags", &Canvas_SetGroupFlags),
    DeclareManagedFake("KestuTest.CanvasObjects::GroupAlphaOf", &Canvas_GroupAlphaOf),
};
ManagedFakeFamily s_CanvasFakes("canvas renderer", kCanvasFakes);

// The layout tests count the dirty marks of the layout groups.
[[maybe_unused]] const bool s_SetDirtyCounted = CountManagedCalls("KestuEngine.UI.LayoutGroup:SetDirty");
}
}
