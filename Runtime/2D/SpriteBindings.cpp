#include "Runtime/2D/SpriteBindings.h"
#include <cstring>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ScriptingObjectPtr SpriteRenderer_get_sprite(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(CoreBindingReceiver<SpriteRenderer>(self).GetSprite());
}

// A null or dead sprite wrapper clears the sprite.
void SpriteRenderer_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    CoreBindingReceiver<SpriteRenderer>(self).SetSprite(ScriptingObjectToNative<Sprite>(sprite));
}

void SpriteRenderer_get_size_Injected(ScriptingObjectPtr self, Vector2f* size)
{
    *size = CoreBindingReceiver<SpriteRenderer>(self).GetSize();
}

void SpriteRenderer_set_size_Injected(ScriptingObjectPtr self, const Vector2f* size)
{
    CoreBindingReceiver<SpriteRenderer>(self).SetSize(*size);
}

void SpriteRenderer_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* color)
{
    *color = CoreBindingReceiver<SpriteRenderer>(self).GetColor();
}

void SpriteRenderer_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CoreBindingReceiver<SpriteRenderer>(self).SetColor(*color);
}

int32_t TrailRenderer_get_positionCount(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<TrailRenderer>(self).GetPositionCount();
}

void TrailRenderer_SetPosition_Injected(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    CoreBindingReceiver<TrailRenderer>(self).SetPosition(index, *position);
}

// An index out of range gives the zero vector.
void TrailRenderer_GetPosition_Injected(ScriptingObjectPtr self, int32_t index, Vector3f* position)
{
    *position = CoreBindingReceiver<TrailRenderer>(self).GetPosition(index);
}

void TrailRenderer_Clear(ScriptingObjectPtr self)
{
    CoreBindingReceiver<TrailRenderer>(self).Clear();
}

// A new managed gradient owning a copy (released by its finaliser, as one a script made).
ScriptingObjectPtr TrailRenderer_GetColorGradientCopy(ScriptingObjectPtr self)
{
    const Gradient& source = CoreBindingReceiver<TrailRenderer>(self).GetParameters().colorGradient;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().gradient);
    if (wrapper == nullptr)
        return nullptr;
    Gradient* copy = KESTU_NEW(Gradient, MemLabelIdentifier::NewDelete, source);
    ScriptingObjectSetCachedPtr(wrapper, copy);
    return wrapper;
}

// A null gradient, or one without its native block, is refused naming the parameter "curve".
void TrailRenderer_SetColorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
{
    TrailRenderer& trail = CoreBindingReceiver<TrailRenderer>(self);
    const Gradient* block = ScriptingObjectToNative<Gradient>(gradient);
    if (block == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("curve"));
    trail.SetColorGradient(*block);
}

float TrailRenderer_get_time(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<TrailRenderer>(self).GetTime();
}

float TrailRenderer_get_minVertexDistance(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<TrailRenderer>(self).GetMinVertexDistance();
}

float TrailRenderer_get_startWidth(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<TrailRenderer>(self).GetStartWidth();
}

float TrailRenderer_get_endWidth(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<TrailRenderer>(self).GetEndWidth();
}

void TrailRenderer_set_endWidth(ScriptingObjectPtr self, float width)
{
    CoreBindingReceiver<TrailRenderer>(self).SetEndWidth(width);
}

void TrailRenderer_set_emitting(ScriptingObjectPtr self, ScriptingBool emitting)
{
    CoreBindingReceiver<TrailRenderer>(self).SetEmitting(emitting != 0);
}

// Sprite queries. Each array call copies from a reference of its own to the shared mesh.
void Sprite_get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetRect();
}

void Sprite_get_border_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetBorder();
}

float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Sprite>(self).GetPixelsToUnits();
}

void Sprite_get_pivot_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    const Sprite& sprite = CoreBindingReceiver<Sprite>(self);
    *result = Vector2f(sprite.GetPivot().x * sprite.GetRect().width, sprite.GetPivot().y * sprite.GetRect().height);
}

ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(static_cast<Texture2D*>(CoreBindingReceiver<Sprite>(self).GetRenderData().texture));
}

ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(static_cast<Texture2D*>(CoreBindingReceiver<Sprite>(self).GetRenderData().alphaTexture));
}

void Sprite_GetTextureRect_Injected(ScriptingObjectPtr self, Rectf* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetRenderData().textureRect;
}

int32_t Sprite_GetPackingMode(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingReceiver<Sprite>(self).GetPackingMode());
}

int32_t Sprite_GetPacked(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Sprite>(self).GetPacked() ? 1 : 0;
}

void Sprite_GetPadding_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetPadding();
}

void Sprite_GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetOuterUVs();
}

void Sprite_GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetInnerUVs();
}

void Sprite_get_bounds_Injected(ScriptingObjectPtr self, AABB* result)
{
    *result = CoreBindingReceiver<Sprite>(self).GetBounds(false, false, false);
}

// One Vector2 per vertex from the channel's first two floats (zeros without the channel).
ScriptingArrayPtr CopyChannelAsVector2(const SpriteRenderData& data, int32_t channel)
{
    SpriteMeshData* mesh = data.AcquireSharedMeshData();
    const VertexData& vertices = mesh->vertices;
    const uint32_t count = vertices.GetVertexCount();
    ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().vector2, int32_t(sizeof(Vector2f)), int64_t(count));
    uint32_t stride = 0;
    const uint8_t* source = vertices.GetChannelDataOfFormat(channel, kVertexFormatFloat, 2, stride);
    if (array != nullptr && source != nullptr)
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(Vector2f))), source + size_t(i) * stride, sizeof(Vector2f));
    mesh->Release();
    return array;
}

ScriptingArrayPtr Sprite_get_vertices(ScriptingObjectPtr self)
{
    return CopyChannelAsVector2(CoreBindingReceiver<Sprite>(self).GetRenderData(), kShaderChannelVertex);
}

ScriptingArrayPtr Sprite_get_triangles(ScriptingObjectPtr self)
{
    SpriteMeshData* mesh = CoreBindingReceiver<Sprite>(self).GetRenderData().AcquireSharedMeshData();
    const uint32_t count = mesh->GetIndexCount();
    ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().uInt16, 2, int64_t(count));
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, 2), mesh->indexData.data(), size_t(count) * 2);
    mesh->Release();
    return array;
}

ScriptingArrayPtr Sprite_get_uv(ScriptingObjectPtr self)
{
    Sprite& sprite = CoreBindingReceiver<Sprite>(self);
    sprite.PrepareRenderData(true);
    return CopyChannelAsVector2(sprite.GetRenderData(), kShaderChannelTexCoord0);
}
}

void RegisterSpriteRendererBindings()
{
    AddCoreBinding("KestuEngine.Sprite::get_rect_Injected", &Sprite_get_rect_Injected);
    AddCoreBinding("KestuEngine.Sprite::get_border_Injected", &Sprite_get_border_Injected);
    AddCoreBinding("KestuEngine.Sprite::get_pixelsPerUnit", &Sprite_get_pixelsPerUnit);
    AddCoreBinding("KestuEngine.Sprite::get_pivot_Injected", &Sprite_get_pivot_Injected);
    AddCoreBinding("KestuEngine.Sprite::get_texture", &Sprite_get_texture);
    AddCoreBinding("KestuEngine.Sprite::get_associatedAlphaSplitTexture", &Sprite_get_associatedAlphaSplitTexture);
    AddCoreBinding("KestuEngine.Sprite::GetTextureRect_Injected", &Sprite_GetTextureRect_Injected);
    AddCoreBinding("KestuEngine.Sprite::GetPackingMode", &Sprite_GetPackingMode);
    AddCoreBinding("KestuEngine.Sprite::GetPacked", &Sprite_GetPacked);
    AddCoreBinding("KestuEngine.Sprite::GetPadding_Injected", &Sprite_GetPadding_Injected);
    AddCoreBinding("KestuEngine.Sprite::GetOuterUVs_Injected", &Sprite_GetOuterUVs_Injected);
    AddCoreBinding("KestuEngine.Sprite::GetInnerUVs_Injected", &Sprite_GetInnerUVs_Injected);
    AddCoreBinding("KestuEngine.Sprite::get_bounds_Injected", &Sprite_get_bounds_Injected);
    AddCoreBinding("KestuEngine.Sprite::get_vertices", &Sprite_get_vertices);
    AddCoreBinding("KestuEngine.Sprite::get_triangles", &Sprite_get_triangles);
    AddCoreBinding("KestuEngine.Sprite::get_uv", &Sprite_get_uv);
    AddCoreBinding("KestuEngine.SpriteRenderer::get_sprite", &SpriteRenderer_get_sprite);
    AddCoreBinding("KestuEngine.SpriteRenderer::set_sprite", &SpriteRenderer_set_sprite);
    AddCoreBinding("KestuEngine.SpriteRenderer::get_size_Injected", &SpriteRenderer_get_size_Injected);
    AddCoreBinding("KestuEngine.SpriteRenderer::set_size_Injected", &SpriteRenderer_set_size_Injected);
    AddCoreBinding("KestuEngine.SpriteRenderer::get_color_Injected", &SpriteRenderer_get_color_Injected);
    AddCoreBinding("KestuEngine.SpriteRenderer::set_color_Injected", &SpriteRenderer_set_color_Injected);
    AddCoreBinding("KestuEngine.TrailRenderer::GetColorGradientCopy", &TrailRenderer_GetColorGradientCopy);
    AddCoreBinding("KestuEngine.TrailRenderer::SetColorGradient", &TrailRenderer_SetColorGradient);
    AddCoreBinding("KestuEngine.TrailRenderer::get_time", &TrailRenderer_get_time);
    AddCoreBinding("KestuEngine.TrailRenderer::get_minVertexDistance", &TrailRenderer_get_minVertexDistance);
    AddCoreBinding("KestuEngine.TrailRenderer::get_startWidth", &TrailRenderer_get_startWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::get_endWidth", &TrailRenderer_get_endWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::set_endWidth", &TrailRenderer_set_endWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::set_emitting", &TrailRenderer_set_emitting);
    AddCoreBinding("KestuEngine.TrailRenderer::get_positionCount", &TrailRenderer_get_positionCount);
    AddCoreBinding("KestuEngine.TrailRenderer::SetPosition_Injected", &TrailRenderer_SetPosition_Injected);
    AddCoreBinding("KestuEngine.TrailRenderer::GetPosition_Injected", &TrailRenderer_GetPosition_Injected);
    AddCoreBinding("KestuEngine.TrailRenderer::Clear", &TrailRenderer_Clear);
}
