// The RapidJSON definitions behind the JSON transfers and the other JSON writers of the modules.
// Only .cpp files include this; headers name the types through JsonTypes.h.
#pragma once
#include "Modules/JSONSerialize/JsonAllocator.h"
#include "Modules/JSONSerialize/JsonTypes.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// The parse stack's first size; it grows by half.
constexpr size_t kJsonParseStackCapacity = 1024;

typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JsonAllocator> JsonStringBuffer;
typedef rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> JsonCompactWriter;
typedef rapidjson::PrettyWriter<JsonStringBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> JsonIndentedWriter;
