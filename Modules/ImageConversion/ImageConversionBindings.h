// The script side of texture encoding: "KestuEngine.ImageConversion::EncodeToPNG".
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Texture2D;

namespace ImageConversionBindings
{
// The PNG bytes of the texture into result; false (the null result) for a null texture, a
// texture that cannot be encoded, and a texture scripts may not read, which also sets the
// argument exception to raise.
bool EncodeToPNG(Texture2D* texture, dynamic_array<uint8_t>& result, ScriptingExceptionPtr* exception);
} // namespace ImageConversionBindings

void RegisterImageConversionBindings();
