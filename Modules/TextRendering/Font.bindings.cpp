#include "Modules/TextRendering/Font.bindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
using TextRendering::Font;

// Null when the material does not resolve.
ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
{
    Font& font = CoreBindingReceiver<Font>(self);
    Object* material = DereferenceInstanceID(font.GetMaterial().GetInstanceID());
    return material != nullptr && material->Is<Material>() ? GetOrCreateScriptingWrapper(material) : nullptr;
}

int32_t Font_get_fontSize(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Font>(self).GetFontSize();
}

ScriptingBool Font_get_dynamic(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Font>(self).IsDynamic();
}

ScriptingBool Font_HasCharacter(ScriptingObjectPtr self, int32_t code)
{
    return CoreBindingReceiver<Font>(self).HasCharacter(code);
}
}

void RegisterFontBindings()
{
    AddCoreBinding("KestuEngine.Font::get_material", &Font_get_material);
    AddCoreBinding("KestuEngine.Font::get_fontSize", &Font_get_fontSize);
    AddCoreBinding("KestuEngine.Font::get_dynamic", &Font_get_dynamic);
    AddCoreBinding("KestuEngine.Font::HasCharacter", &Font_HasCharacter);
}
