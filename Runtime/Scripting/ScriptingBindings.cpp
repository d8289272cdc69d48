#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/CRC32.h"

uint32_t PropertyNameFromScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    const uint16_t* chars = ScriptingStringGetChars(name);
    const int32_t length = ScriptingStringGetLength(name);
    bool ascii = true;
    for (int32_t i = 0; i < length && ascii; ++i)
        ascii = chars[i] < 128;
    uint32_t crc = CRC32Begin();
    if (ascii)
    {
        CRC32::UpdateWide(crc, chars, chars + length);
    }
    else
    {
        const basic_string text = ScriptingStringToUTF8(name);
        crc = CRC32Update(crc, text.c_str(), text.size());
    }
    return CRC32End(crc);
}
