// Names of the JSON document types without their definitions (they come from RapidJSON; see
// RapidJson.h).
#pragma once
#include <cstdint>
#include <rapidjson/fwd.h>

class JsonAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<char>, JsonAllocator> JsonValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<char>, JsonAllocator, JsonAllocator> JsonDocument;

// The layouts of the JSON writer's text.
enum JsonOutputFlags : uint32_t
{
    kJsonOutputCompact = 0,
    kJsonOutputIndented = 0x1, // four spaces per level, one item per line
};
