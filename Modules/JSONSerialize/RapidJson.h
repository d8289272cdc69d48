// The RapidJSON definitions behind the JSON transfers and the other JSON writers of the modules.
// Only .cpp files include this; headers name the types through JsonTypes.h.
#pragma once
#include "Modules/JSONSerialize/JsonAllocator.h"
#include "Modules/JSONSerialize/JsonTypes.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <new>
#include <utility>

// The parse stack's first size; it grows by half.
constexpr size_t kJsonParseStackCapacity = 1024;

typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JsonAllocator> JsonStringBuffer;
// The writer's printers write the special doubles themselves (JsonTransferWriter.cpp): the
// indented printer of this RapidJSON release cannot be combined with its NaN-and-infinity write
// option.
typedef rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> JsonCompactWriter;
typedef rapidjson::PrettyWriter<JsonStringBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> JsonIndentedWriter;

// Turns node into the leaf built from args. A node that owns no memory (the empty object a
// written field starts as, a number, a bool, null) is built over directly: the value's
// destructor is an out-of-line call that costs more than the leaf itself.
template<class... Args>
inline void SetJsonLeaf(JsonValue& node, Args&&... args)
{
    const bool ownsNothing = node.IsNumber() || node.IsBool() || node.IsNull() || (node.IsObject() && node.MemberBegin().operator->() == nullptr);
    if (!ownsNothing)
        node.SetNull();
    new (&node) JsonValue(std::forward<Args>(args)...);
}
