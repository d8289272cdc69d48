#include "Kits/Foundation/PropertyList.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include "Kits/Foundation/Base64.h"
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSValue.h"

namespace
{
constexpr int kMaxPropertyListDepth = 64;

std::string ElementText(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

bool IsElement(xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

xmlNode* NextElement(xmlNode* node)
{
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

kits::Ref<NSObject> ReadXMLValue(xmlNode* node, int depth, std::string& error)
{
    if (depth > kMaxPropertyListDepth)
    {
        error = "property list nested too deeply";
        return nullptr;
    }
    if (IsElement(node, "string") || IsElement(node, "date"))
        return NSString::string(ElementText(node));
    if (IsElement(node, "integer"))
    {
        const std::string text = ElementText(node);
        char* end = nullptr;
        errno = 0;
        const long long value = strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0)
        {
            error = "bad integer \"" + text + "\"";
            return nullptr;
        }
        return NSNumber::numberWithLongLong(value);
    }
    if (IsElement(node, "real"))
    {
        const std::string text = ElementText(node);
        char* end = nullptr;
        const double value = strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0')
        {
            error = "bad real \"" + text + "\"";
            return nullptr;
        }
        return NSNumber::numberWithDouble(value);
    }
    if (IsElement(node, "true") || IsElement(node, "false"))
        return NSNumber::numberWithBool(IsElement(node, "true"));
    if (IsElement(node, "data"))
    {
        std::vector<uint8_t> bytes;
        if (!DecodeBase64(ElementText(node), bytes))
        {
            error = "bad data";
            return nullptr;
        }
        return kits::New<NSData>(std::move(bytes));
    }
    if (IsElement(node, "array"))
    {
        kits::Ref<NSMutableArray> array = kits::New<NSMutableArray>();
        for (xmlNode* child = NextElement(node->children); child != nullptr; child = NextElement(child->next))
        {
            kits::Ref<NSObject> value = ReadXMLValue(child, depth + 1, error);
            if (!value)
                return nullptr;
            array->addObject(value.get());
        }
        return array;
    }
    if (IsElement(node, "dict"))
    {
        kits::Ref<NSMutableDictionary> dictionary = kits::New<NSMutableDictionary>();
        for (xmlNode* child = NextElement(node->children); child != nullptr; child = NextElement(child->next))
        {
            if (!IsElement(child, "key"))
            {
                error = "dict entry without key";
                return nullptr;
            }
            const std::string key = ElementText(child);
            xmlNode* valueNode = NextElement(child->next);
            if (valueNode == nullptr)
            {
                error = "key \"" + key + "\" without value";
                return nullptr;
            }
            kits::Ref<NSObject> value = ReadXMLValue(valueNode, depth + 1, error);
            if (!value)
                return nullptr;
            dictionary->setObject(value.get(), key);
            child = valueNode;
        }
        return dictionary;
    }
    error = std::string("unknown element <") + reinterpret_cast<const char*>(node->name) + ">";
    return nullptr;
}

kits::Ref<NSObject> ReadXMLDocument(xmlDoc* document, std::string& error)
{
    if (document == nullptr)
    {
        error = "not a well-formed XML document";
        return nullptr;
    }
    kits::Ref<NSObject> result;
    xmlNode* root = xmlDocGetRootElement(document);
    if (root == nullptr || !IsElement(root, "plist"))
        error = "no <plist> root element";
    else if (xmlNode* value = NextElement(root->children); value == nullptr)
        error = "empty property list";
    else
        result = ReadXMLValue(value, 1, error);
    xmlFreeDoc(document);
    return result;
}

// No network, no entity substitution, no external DTD.
constexpr int kXMLOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

kits::Ref<NSObject> ReadJSONValue(const rapidjson::Value& value, int depth, std::string& error)
{
    if (depth > kMaxPropertyListDepth)
    {
        error = "property list nested too deeply";
        return nullptr;
    }
    if (value.IsString())
        return NSString::string(std::string_view(value.GetString(), value.GetStringLength()));
    if (value.IsBool())
        return NSNumber::numberWithBool(value.GetBool());
    if (value.IsInt64())
        return NSNumber::numberWithLongLong(value.GetInt64());
    if (value.IsNumber())
        return NSNumber::numberWithDouble(value.GetDouble());
    if (value.IsArray())
    {
        kits::Ref<NSMutableArray> array = kits::New<NSMutableArray>();
        for (const rapidjson::Value& element : value.GetArray())
        {
            kits::Ref<NSObject> converted = ReadJSONValue(element, depth + 1, error);
            if (!converted)
                return nullptr;
            array->addObject(converted.get());
        }
        return array;
    }
    if (value.IsObject())
    {
        kits::Ref<NSMutableDictionary> dictionary = kits::New<NSMutableDictionary>();
        for (const auto& member : value.GetObject())
        {
            kits::Ref<NSObject> converted = ReadJSONValue(member.value, depth + 1, error);
            if (!converted)
                return nullptr;
            dictionary->setObject(converted.get(), std::string(member.name.GetString(), member.name.GetStringLength()));
        }
        return dictionary;
    }
    error = "null is not a property list value";
    return nullptr;
}
}

kits::Ref<NSObject> ParseXMLPropertyList(const char* bytes, size_t length, std::string& error)
{
    if (length > size_t(INT32_MAX))
    {
        error = "property list too large";
        return nullptr;
    }
    return ReadXMLDocument(xmlReadMemory(bytes, int(length), nullptr, nullptr, kXMLOptions), error);
}

kits::Ref<NSObject> ReadXMLPropertyList(const char* path, std::string& error)
{
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path, &error);
    if (!data)
        return nullptr;
    return ParseXMLPropertyList(static_cast<const char*>(data->bytes()), data->length(), error);
}

kits::Ref<NSObject> ParseJSONPropertyList(const char* bytes, size_t length, std::string& error)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(bytes != nullptr ? bytes : "", length);
    if (document.HasParseError())
    {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " + std::to_string(document.GetErrorOffset());
        return nullptr;
    }
    return ReadJSONValue(document, 1, error);
}

kits::Ref<NSObject> ReadJSONPropertyList(const char* path, std::string& error)
{
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path, &error);
    if (!data)
        return nullptr;
    return ParseJSONPropertyList(static_cast<const char*>(data->bytes()), data->length(), error);
}
