// Conversions between engine strings and the platform's strings. They never fail: missing text
// becomes the empty string.
#pragma once
#include "Kits/Foundation/NSString.h"
#include "Runtime/Utilities/BasicString.h"

// Null gives the empty string.
kits::Ref<NSString> CreateNSStringFromUTF8(const char* text);
kits::Ref<NSString> CreateNSStringFromUTF8(const basic_string& text);
// Nil, or a string without a UTF-8 form, gives an empty string (label String).
basic_string NSStringToEngineString(const NSString* text);
