// Conversions of managed values to engine values.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

// The UTF-8 text of a managed string (label String); a null string gives an empty text.
// Strings of up to 499 code units convert without a heap allocation besides the result.
basic_string ScriptingStringToUTF8(ScriptingStringPtr string);
// The same for a string reached through a reference.
basic_string ScriptingStringToUTF8(ScriptingStringPtr* string);

// CRC-32 of the string's UTF-8 form; 0 for a null string. Pure ASCII is hashed from the
// characters' low bytes without converting.
uint32_t ScriptingStringCRC32(ScriptingStringPtr string);
