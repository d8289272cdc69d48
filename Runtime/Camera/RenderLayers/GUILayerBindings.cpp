// GUILayer.HitTest: the element under a screen position, or null. A destroyed layer raises an
// empty NullReferenceException; a position that is no finite number lies in no viewport.
#include "Runtime/Camera/RenderLayers/GUILayerBindings.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
ScriptingObjectPtr GUILayer_HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition)
{
    GUILayer& layer = CoreBindingReceiver<GUILayer>(self);
    return GetOrCreateScriptingWrapper(layer.HitTest(*screenPosition));
}
} // namespace

void RegisterGUILayerBindings()
{
    AddCoreBinding("KestuEngine.GUILayer::HitTest_Injected", &GUILayer_HitTest_Injected);
}
