#include "Modules/ImageConversion/ImageConversionBindings.h"
#include <cstring>
#include "Modules/ImageConversion/TextureEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

bool ImageConversionBindings::EncodeToPNG(Texture2D* texture, dynamic_array<uint8_t>& result, ScriptingExceptionPtr* exception)
{
    if (texture == nullptr)
        return false;
    if (!texture->IsReadable())
    {
        *exception = CreateArgumentException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.",
            texture->GetName());
        return false;
    }
    return EncodeTextureImage(*texture, result, kTextureEncodePNG, 0);
}

namespace
{
ScriptingArrayPtr EncodeToPNGInner(ScriptingObjectPtr texture, ScriptingExceptionPtr* exception)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    if (!ImageConversionBindings::EncodeToPNG(ScriptingObjectToNative<Texture2D>(texture), bytes, exception))
        return nullptr;
    ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
    if (byteClass == nullptr)
    {
        *exception = CreateArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, int64_t(bytes.size()));
    if (!bytes.empty())
        memcpy(ScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

ScriptingArrayPtr ImageConversion_EncodeToPNG(ScriptingObjectPtr texture)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr result = EncodeToPNGInner(texture, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}
} // namespace

void RegisterImageConversionBindings()
{
    AddCoreBinding("KestuEngine.ImageConversion::EncodeToPNG", &ImageConversion_EncodeToPNG);
}
