// The renderer base's script bodies: sorting layer and order, enabling, the first material and
// the world bounds. A destroyed renderer raises an empty NullReferenceException.
#include "Runtime/Graphics/RendererBindings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
Renderer& RendererOf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Renderer>(self);
}

int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self) { return RendererOf(self).GetSortingLayerID(); }
void Renderer_set_sortingLayerID(ScriptingObjectPtr self, int32_t uniqueID) { RendererOf(self).SetSortingLayerID(uniqueID); }
int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self) { return RendererOf(self).GetSortingOrder(); }
// Scripts pass an int: it is kept to 16 bits, as stored.
void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t order) { RendererOf(self).SetSortingOrder(int16_t(order)); }
void Renderer_set_enabled(ScriptingObjectPtr self, ScriptingBool enabled) { RendererOf(self).SetEnabled(enabled != 0); }
ScriptingBool Renderer_get_enabled(ScriptingObjectPtr self) { return RendererOf(self).GetEnabled(); }
void Renderer_get_bounds_Injected(ScriptingObjectPtr self, AABB* bounds) { *bounds = RendererOf(self).GetWorldAABB(); }

// The first slot, made when the renderer has none; a null material empties it.
void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = RendererOf(self);
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterial(material != nullptr ? ScriptingObjectGetInstanceID(material) : 0, 0);
}
} // namespace

void RegisterRendererBindings()
{
    AddCoreBinding("KestuEngine.Renderer::get_sortingLayerID", &Renderer_get_sortingLayerID);
    AddCoreBinding("KestuEngine.Renderer::set_sortingLayerID", &Renderer_set_sortingLayerID);
    AddCoreBinding("KestuEngine.Renderer::get_sortingOrder", &Renderer_get_sortingOrder);
    AddCoreBinding("KestuEngine.Renderer::set_sortingOrder", &Renderer_set_sortingOrder);
    AddCoreBinding("KestuEngine.Renderer::set_enabled", &Renderer_set_enabled);
    AddCoreBinding("KestuEngine.Renderer::get_enabled", &Renderer_get_enabled);
    AddCoreBinding("KestuEngine.Renderer::SetMaterial", &Renderer_SetMaterial);
    AddCoreBinding("KestuEngine.Renderer::get_bounds_Injected", &Renderer_get_bounds_Injected);
}
