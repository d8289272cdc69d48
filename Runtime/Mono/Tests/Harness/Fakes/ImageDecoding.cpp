// Test hook: a PNG (or any file stb_image reads) decoded by an independent reader, so that the
// scripts' encoding is checked against bytes the engine did not decode itself.
#include <cstring>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

namespace
{
// The pixels top row first, channels as the file holds them; null for what it cannot read.
ScriptingArrayPtr Graphics_DecodeImage(ScriptingArrayPtr file, int32_t* width, int32_t* height, int32_t* channels)
{
    *width = *height = *channels = 0;
    if (file == nullptr || ScriptingArrayLength(file) == 0)
        return nullptr;
    const int64_t length = ScriptingArrayLength(file);
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(ScriptingArrayElementPtr(file, 0, 1)), int(length), width, height, channels, 0);
    if (pixels == nullptr)
        return nullptr;
    const int64_t size = int64_t(*width) * *height * *channels;
    ScriptingArrayPtr result = ScriptingArrayNew(GetCommonScriptingClasses().byte, 1, size);
    memcpy(ScriptingArrayElementPtr(result, 0, 1), pixels, size_t(size));
    stbi_image_free(pixels);
    return result;
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kImageDecodingFakes[] = {
    FAKE("KestuTest.Graphics::DecodeImage", Graphics_DecodeImage),
};
ManagedFakeFamily s_ImageDecodingFakes("image decoding", kImageDecodingFakes);
} // namespace
