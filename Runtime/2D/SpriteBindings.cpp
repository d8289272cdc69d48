#include "Runtime/2D/SpriteBindings.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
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

// A new managed gradient owning a copy (released by its finaliser, as one a script made).
ScriptingObjectPtr TrailRenderer_GetColorGradientCopy(ScriptingObjectPtr self)
{
    const Gradient& source = CoreBindingReceiver<TrailRenderer>(self).GetColorGradient();
    ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().gradient);
    if (wrapper == nullptr)
        return nullptr;
    Gradient* copy = KESTU_NEW(Gradient, MemLabelIdentifier::NewDelete, source);
    ScriptingObjectSetCachedPtr(wrapper, copy);
    return wrapper;
}

void TrailRenderer_SetColorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
{
    TrailRenderer& trail = CoreBindingReceiver<TrailRenderer>(self);
    trail.SetColorGradient(CoreBindingBlock<Gradient>(gradient));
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
}

void RegisterSpriteRendererBindings()
{
    AddCoreBinding("KestuEngine.SpriteRenderer::get_sprite", &SpriteRenderer_get_sprite);
    AddCoreBinding("KestuEngine.SpriteRenderer::set_sprite", &SpriteRenderer_set_sprite);
    AddCoreBinding("KestuEngine.TrailRenderer::GetColorGradientCopy", &TrailRenderer_GetColorGradientCopy);
    AddCoreBinding("KestuEngine.TrailRenderer::SetColorGradient", &TrailRenderer_SetColorGradient);
    AddCoreBinding("KestuEngine.TrailRenderer::get_time", &TrailRenderer_get_time);
    AddCoreBinding("KestuEngine.TrailRenderer::get_minVertexDistance", &TrailRenderer_get_minVertexDistance);
    AddCoreBinding("KestuEngine.TrailRenderer::get_startWidth", &TrailRenderer_get_startWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::get_endWidth", &TrailRenderer_get_endWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::set_endWidth", &TrailRenderer_set_endWidth);
    AddCoreBinding("KestuEngine.TrailRenderer::set_emitting", &TrailRenderer_set_emitting);
}
