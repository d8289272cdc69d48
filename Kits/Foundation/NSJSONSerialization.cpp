#include "Kits/Foundation/NSJSONSerialization.h"
#include <cmath>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Kits/Foundation/NSCollections.h"

KITS_OBJC_IMPLEMENT_CLASS(NSNull, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSJSONSerialization, nullptr)

NSNull* NSNull::null()
{
    static NSNull* const s_Null = new NSNull();
    return s_Null;
}

namespace
{
constexpr int kJsonMaxDepth = 64;

typedef rapidjson::Writer<rapidjson::StringBuffer> JsonWriter;

bool WriteJson(JsonWriter& writer, const NSObject* object, int depth, std::string& error)
{
    if (depth > kJsonMaxDepth)
    {
        error = "JSON write: nesting deeper than 64 levels";
        return false;
    }
    if (const NSString* string = kits::Cast<NSString>(const_cast<NSObject*>(object)))
    {
        if (string->UTF8String() == nullptr)
        {
            error = "JSON write: a string is not valid UTF-8";
            return false;
        }
        return writer.String(string->utf8().data(), rapidjson::SizeType(string->utf8().size()));
    }
    if (const NSNumber* number = kits::Cast<NSNumber>(const_cast<NSObject*>(object)))
    {
        if (number->objCType()[0] == 'c')
            return writer.Bool(number->boolValue());
        if (!number->isFloatingPoint())
            return writer.Int64(number->longLongValue());
        if (!std::isfinite(number->doubleValue()))
        {
            error = "Invalid number value (NaN or infinity) in JSON write";
            return false;
        }
        return writer.Double(number->doubleValue());
    }
    if (kits::Cast<NSNull>(const_cast<NSObject*>(object)) != nullptr)
        return writer.Null();
    if (const NSArray* array = kits::Cast<NSArray>(const_cast<NSObject*>(object)))
    {
        writer.StartArray();
        for (const kits::Ref<NSObject>& element : array->objects())
            if (!WriteJson(writer, element.get(), depth + 1, error))
                return false;
        return writer.EndArray();
    }
    if (const NSDictionary* dictionary = kits::Cast<NSDictionary>(const_cast<NSObject*>(object)))
    {
        writer.StartObject();
        for (const auto& entry : dictionary->entries())
        {
            writer.Key(entry.first.data(), rapidjson::SizeType(entry.first.size()));
            if (!WriteJson(writer, entry.second.get(), depth + 1, error))
                return false;
        }
        return writer.EndObject();
    }
    error = std::string("Invalid type in JSON write (") + (object != nullptr ? object->getClass()->name() : "nil") + ")";
    return false;
}

// Builds the objects as the reader walks the text; containers wait on a stack until they end.
class JsonBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonBuilder>
{
public:
    bool Null() { return add(kits::Ref<NSObject>(NSNull::null())); }
    bool Bool(bool value) { return add(NSNumber::numberWithBool(value)); }
    bool Int(int value) { return add(NSNumber::numberWithLongLong(value)); }
    bool Uint(unsigned value) { return add(NSNumber::numberWithLongLong(value)); }
    bool Int64(int64_t value) { return add(NSNumber::numberWithLongLong(value)); }
    bool Uint64(uint64_t value) { return value > uint64_t(INT64_MAX) ? add(NSNumber::numberWithDouble(double(value))) : add(NSNumber::numberWithLongLong(int64_t(value))); }
    bool Double(double value) { return add(NSNumber::numberWithDouble(value)); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return add(NSString::string(std::string_view(text, length))); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        m_Stack.back().key.assign(text, length);
        return true;
    }
    bool StartObject() { return push(kits::New<NSMutableDictionary>()); }
    bool StartArray() { return push(kits::New<NSMutableArray>()); }
    bool EndObject(rapidjson::SizeType) { return pop(); }
    bool EndArray(rapidjson::SizeType) { return pop(); }

    kits::Ref<NSObject> result;
    bool tooDeep = false;

private:
    struct Open
    {
        kits::Ref<NSObject> container;
        std::string key;
    };

    bool add(kits::Ref<NSObject> value)
    {
        if (m_Stack.empty())
        {
            result = std::move(value);
            return true;
        }
        Open& open = m_Stack.back();
        if (NSMutableDictionary* dictionary = kits::Cast<NSMutableDictionary>(open.container))
            dictionary->setObject(value.get(), open.key);
        else
            static_cast<NSMutableArray*>(open.container.get())->addObject(value.get());
        return true;
    }
    bool push(kits::Ref<NSObject> container)
    {
        if (m_Stack.size() >= size_t(kJsonMaxDepth))
        {
            tooDeep = true;
            return false;
        }
        m_Stack.push_back(Open{std::move(container), std::string()});
        return true;
    }
    bool pop()
    {
        kits::Ref<NSObject> done = std::move(m_Stack.back().container);
        m_Stack.pop_back();
        return add(std::move(done));
    }

    std::vector<Open> m_Stack;
};
}

kits::Ref<NSData> NSJSONSerialization::dataWithJSONObject(const NSObject* object, NSUInteger, std::string* error)
{
    std::string reason;
    if (kits::Cast<NSArray>(const_cast<NSObject*>(object)) == nullptr && kits::Cast<NSDictionary>(const_cast<NSObject*>(object)) == nullptr)
        reason = "Invalid top-level type in JSON write";
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    if (reason.empty() && WriteJson(writer, object, 1, reason))
        return NSData::dataWithBytes(buffer.GetString(), buffer.GetSize());
    if (error != nullptr)
        *error = reason;
    return nullptr;
}

kits::Ref<NSObject> NSJSONSerialization::JSONObjectWithData(const NSData* data, NSUInteger, std::string* error)
{
    if (data == nullptr)
    {
        if (error != nullptr)
            *error = "data parameter is nil";
        return nullptr;
    }
    const std::string_view text(static_cast<const char*>(data->bytes()), data->length());
    std::string reason;
    if (!IsValidUTF8(text))
        reason = "The data couldn't be read because it isn't valid UTF-8.";
    else
    {
        JsonBuilder builder;
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(text.data(), text.size());
        const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, builder);
        if (parsed && builder.result)
        {
            // Only blanks may follow the value.
            size_t end = stream.Tell();
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r'))
                ++end;
            if (end == text.size())
                return builder.result;
            reason = "Garbage at end of JSON text at offset " + std::to_string(end);
        }
        else if (builder.tooDeep)
            reason = "JSON text nested deeper than 64 levels";
        else
            reason = std::string(rapidjson::GetParseError_En(parsed.Code())) + " at offset " + std::to_string(parsed.Offset());
    }
    if (error != nullptr)
        *error = reason;
    return nullptr;
}
