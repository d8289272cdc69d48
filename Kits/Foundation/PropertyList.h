// Property lists as the bundle reads them: an XML property list (dict, array, string, integer,
// real, true, false, data, date as text) or the same values as JSON (objects, arrays,
// strings, numbers, booleans). Reading untrusted files: nesting deeper than 64 levels, a
// malformed document or an unknown element gives null and the reason.
#pragma once
#include <string>
#include "Kits/Foundation/NSObject.h"

kits::Ref<NSObject> ReadXMLPropertyList(const char* path, std::string& error);
kits::Ref<NSObject> ReadJSONPropertyList(const char* path, std::string& error);
// The same from bytes in memory.
kits::Ref<NSObject> ParseXMLPropertyList(const char* bytes, size_t length, std::string& error);
kits::Ref<NSObject> ParseJSONPropertyList(const char* bytes, size_t length, std::string& error);
