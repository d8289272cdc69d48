#include "Runtime/Scripting/ScriptingUtility.h"
#include <cstring>
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

basic_string ScriptingStringToUTF8(ScriptingStringPtr string)
{
    if (string == nullptr)
        return basic_string(MemLabelIdentifier::String);
    const size_t length = size_t(ScriptingStringGetLength(string));
    if (length == 0)
        return basic_string(MemLabelIdentifier::String);
    // Four bytes per unit at most; below 2000 bytes (499 units) the buffer is on the stack.
    KESTU_ALLOC_TEMP(buffer, char, 4 * length);
    size_t count = 0;
    ConvertUTF16ToUTF8(ScriptingStringGetChars(string), length, buffer, count);
    return basic_string(buffer, count, MemLabelIdentifier::String);
}

basic_string ScriptingStringToUTF8(ScriptingStringPtr* string)
{
    return ScriptingStringToUTF8(string != nullptr ? *string : nullptr);
}

uint32_t ScriptingStringCRC32(ScriptingStringPtr string)
{
    if (string == nullptr)
        return 0;
    // The hash is of the native text, which ends at the first NUL.
    const size_t fullLength = size_t(ScriptingStringGetLength(string));
    const uint16_t* chars = ScriptingStringGetChars(string);
    size_t length = 0;
    bool ascii = true;
    for (; length < fullLength && chars[length] != 0; ++length)
        ascii = ascii && chars[length] < 128;
    uint32_t state = 0xFFFFFFFFu;
    if (ascii)
    {
        CRC32::UpdateWide(state, chars, chars + length);
    }
    else
    {
        const basic_string text = ScriptingStringToUTF8(string);
        CRC32::Update(state, text.data(), text.data() + std::strlen(text.c_str()));
    }
    return ~state;
}

const basic_string& ScriptingStringArgument::ToUTF8()
{
    if (!m_Converted)
    {
        m_Native = ScriptingStringToUTF8(m_Managed);
        m_Converted = true;
    }
    return m_Native;
}
