#include "Kits/Foundation/NSUserDefaults.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/Foundation/Base64.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSProcessInfo.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
constexpr int kMaxDepth = 64;
constexpr const char* kFileFormat = "kits-user-defaults";

std::mutex s_SharedMutex;
kits::Ref<NSUserDefaults> s_Shared;

void WriteAtExit()
{
    kits::Ref<NSUserDefaults> shared;
    {
        std::lock_guard<std::mutex> lock(s_SharedMutex);
        shared = s_Shared;
    }
    // A temporary home goes away at exit: nothing to keep.
    if (shared && !kits::sim::HomeIsTemporary())
        shared->synchronize();
}

bool IsPropertyList(const NSObject* value, int depth)
{
    if (value == nullptr || depth > kMaxDepth)
        return false;
    if (kits::Cast<NSString>(const_cast<NSObject*>(value)) || kits::Cast<NSNumber>(const_cast<NSObject*>(value)) ||
        kits::Cast<NSData>(const_cast<NSObject*>(value)) || kits::Cast<NSDate>(const_cast<NSObject*>(value)))
        return true;
    if (const NSArray* array = kits::Cast<NSArray>(const_cast<NSObject*>(value)))
    {
        for (const kits::Ref<NSObject>& element : array->objects())
            if (!IsPropertyList(element.get(), depth + 1))
                return false;
        return true;
    }
    if (const NSDictionary* dictionary = kits::Cast<NSDictionary>(const_cast<NSObject*>(value)))
    {
        for (const auto& entry : dictionary->entries())
            if (!IsPropertyList(entry.second.get(), depth + 1))
                return false;
        return true;
    }
    return false;
}

typedef rapidjson::Writer<rapidjson::StringBuffer> JsonWriter;

void WriteValue(JsonWriter& writer, const NSObject* value)
{
    NSObject* object = const_cast<NSObject*>(value);
    writer.StartObject();
    writer.Key("t");
    if (const NSNumber* number = kits::Cast<NSNumber>(object))
    {
        writer.String(number->objCType());
        writer.Key("v");
        if (number->isFloatingPoint())
            writer.Double(number->doubleValue());
        else
            writer.Int64(number->longLongValue());
    }
    else if (const NSString* string = kits::Cast<NSString>(object))
    {
        writer.String("string");
        writer.Key("v");
        writer.String(string->utf8().data(), rapidjson::SizeType(string->utf8().size()));
    }
    else if (const NSData* data = kits::Cast<NSData>(object))
    {
        writer.String("data");
        writer.Key("v");
        const std::string text = EncodeBase64(static_cast<const uint8_t*>(data->bytes()), data->length());
        writer.String(text.data(), rapidjson::SizeType(text.size()));
    }
    else if (const NSDate* date = kits::Cast<NSDate>(object))
    {
        writer.String("date");
        writer.Key("v");
        writer.Double(date->timeIntervalSince1970());
    }
    else if (const NSArray* array = kits::Cast<NSArray>(object))
    {
        writer.String("array");
        writer.Key("v");
        writer.StartArray();
        for (const kits::Ref<NSObject>& element : array->objects())
            WriteValue(writer, element.get());
        writer.EndArray();
    }
    else if (const NSDictionary* dictionary = kits::Cast<NSDictionary>(object))
    {
        writer.String("dictionary");
        writer.Key("v");
        writer.StartObject();
        for (const auto& entry : dictionary->entries())
        {
            writer.Key(entry.first.data(), rapidjson::SizeType(entry.first.size()));
            WriteValue(writer, entry.second.get());
        }
        writer.EndObject();
    }
    writer.EndObject();
}

kits::Ref<NSObject> ReadValue(const rapidjson::Value& json, int depth, std::string& error)
{
    if (depth > kMaxDepth)
    {
        error = "values nested too deeply";
        return nullptr;
    }
    if (!json.IsObject() || !json.HasMember("t") || !json["t"].IsString() || !json.HasMember("v"))
    {
        error = "a value without its type";
        return nullptr;
    }
    const std::string type = json["t"].GetString();
    const rapidjson::Value& value = json["v"];
    if (type.size() == 1 && strchr("cCiIsSlLqQ", type[0]) != nullptr && value.IsInt64())
        return kits::New<NSNumber>(type[0], value.GetInt64(), 0.0);
    if ((type == "f" || type == "d") && value.IsNumber())
        return kits::New<NSNumber>(type[0], 0, value.GetDouble());
    if (type == "string" && value.IsString())
        return NSString::string(std::string_view(value.GetString(), value.GetStringLength()));
    if (type == "date" && value.IsNumber())
        return NSDate::dateWithTimeIntervalSince1970(value.GetDouble());
    if (type == "data" && value.IsString())
    {
        std::vector<uint8_t> bytes;
        if (DecodeBase64(value.GetString(), bytes))
            return kits::New<NSData>(std::move(bytes));
    }
    if (type == "array" && value.IsArray())
    {
        kits::Ref<NSMutableArray> array = kits::New<NSMutableArray>();
        for (const rapidjson::Value& element : value.GetArray())
        {
            kits::Ref<NSObject> converted = ReadValue(element, depth + 1, error);
            if (!converted)
                return nullptr;
            array->addObject(converted.get());
        }
        return array;
    }
    if (type == "dictionary" && value.IsObject())
    {
        kits::Ref<NSMutableDictionary> dictionary = kits::New<NSMutableDictionary>();
        for (const auto& member : value.GetObject())
        {
            kits::Ref<NSObject> converted = ReadValue(member.value, depth + 1, error);
            if (!converted)
                return nullptr;
            dictionary->setObject(converted.get(), std::string(member.name.GetString(), member.name.GetStringLength()));
        }
        return dictionary;
    }
    error = "a value of type \"" + type + "\" that does not match its contents";
    return nullptr;
}
}

bool ParseUserDefaultsFile(const char* bytes, size_t length, std::map<std::string, kits::Ref<NSObject>>& values, std::string& error)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(bytes != nullptr ? bytes : "", length);
    if (document.HasParseError())
    {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " + std::to_string(document.GetErrorOffset());
        return false;
    }
    if (!document.IsObject() || !document.HasMember("format") || !document["format"].IsString() ||
        strcmp(document["format"].GetString(), kFileFormat) != 0 || !document.HasMember("values") || !document["values"].IsObject())
    {
        error = "not a user-defaults file";
        return false;
    }
    for (const auto& member : document["values"].GetObject())
    {
        kits::Ref<NSObject> value = ReadValue(member.value, 1, error);
        if (!value)
            return false;
        values[std::string(member.name.GetString(), member.name.GetStringLength())] = value;
    }
    return true;
}

bool kits::WriteFileAtomically(const std::string& path, const std::string& contents)
{
    kits::MakeFolders(path.substr(0, path.rfind('/')));
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd == -1)
        return false;
    size_t done = 0;
    while (done < contents.size())
    {
        const ssize_t count = write(fd, contents.data() + done, contents.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    const bool written = done == contents.size() && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string FormatUserDefaultsFile(const std::map<std::string, kits::Ref<NSObject>>& values)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("format");
    writer.String(kFileFormat);
    writer.Key("version");
    writer.Int(1);
    writer.Key("values");
    writer.StartObject();
    for (const auto& entry : values)
    {
        writer.Key(entry.first.data(), rapidjson::SizeType(entry.first.size()));
        WriteValue(writer, entry.second.get());
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace
{
kits::Ref<NSArray> AppleLanguages()
{
    std::vector<kits::Ref<NSObject>> languages;
    for (const std::string& language : kits::sim::GetConfig().languages)
        languages.emplace_back(NSString::string(language));
    return kits::New<NSArray>(std::move(languages));
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSUserDefaults, [](kits::objc::Class*) { kits::sim::AddResetHook(&NSUserDefaults::resetStandardUserDefaults); })

NSUserDefaults::NSUserDefaults() = default;

NSUserDefaults* NSUserDefaults::standardUserDefaults()
{
    std::lock_guard<std::mutex> lock(s_SharedMutex);
    if (!s_Shared)
    {
        static const bool s_ExitWriterInstalled = atexit(&WriteAtExit) == 0;
        (void)s_ExitWriterInstalled;
        s_Shared = kits::New<NSUserDefaults>();
    }
    return s_Shared.get();
}

void NSUserDefaults::resetStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(s_SharedMutex);
    s_Shared = nullptr;
}

std::string NSUserDefaults::filePath() const
{
    kits::Ref<NSString> identifier = NSBundle::mainBundle()->bundleIdentifier();
    std::string name = identifier && !identifier->utf8().empty() ? identifier->utf8() : NSProcessInfo::processInfo()->processName()->utf8();
    // The name becomes one file name: no folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return kits::sim::HomePath() + "/Library/Preferences/" + name + ".json";
}

void NSUserDefaults::loadLocked() const
{
    if (m_Loaded)
        return;
    m_Loaded = true;
    m_Values.clear();
    const std::string path = filePath();
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return;
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path.c_str(), &error);
    std::map<std::string, kits::Ref<NSObject>> values;
    if (data && ParseUserDefaultsFile(static_cast<const char*>(data->bytes()), data->length(), values, error))
    {
        m_Values.swap(values);
        return;
    }
    const std::string aside = path + ".corrupt";
    if (rename(path.c_str(), aside.c_str()) == 0)
        NSLog("The user defaults file %s could not be read (%s); it was moved to %s and the defaults start empty.", path.c_str(), error.c_str(), aside.c_str());
    else
    {
        m_WriteBlocked = true;
        NSLog("The user defaults file %s could not be read (%s) nor moved aside (%s); the defaults start empty and will not be saved.", path.c_str(), error.c_str(), strerror(errno));
    }
}

bool NSUserDefaults::writeLocked()
{
    if (m_WriteBlocked)
        return false;
    const std::string path = filePath();
    if (!kits::WriteFileAtomically(path, FormatUserDefaultsFile(m_Values)))
    {
        NSLog("The user defaults could not be written to %s (%s).", path.c_str(), strerror(errno));
        return false;
    }
    m_Dirty = false;
    return true;
}

void NSUserDefaults::storeLocked(const std::string& key, kits::Ref<NSObject> value)
{
    loadLocked();
    if (value)
        m_Values[key] = std::move(value);
    else
        m_Values.erase(key);
    m_Dirty = true;
}

void NSUserDefaults::setInteger(NSInteger value, const NSString* key)
{
    setObject(NSNumber::numberWithInteger(value).get(), key);
}

void NSUserDefaults::setFloat(float value, const NSString* key)
{
    setObject(NSNumber::numberWithFloat(value).get(), key);
}

void NSUserDefaults::setDouble(double value, const NSString* key)
{
    setObject(NSNumber::numberWithDouble(value).get(), key);
}

void NSUserDefaults::setBool(bool value, const NSString* key)
{
    setObject(NSNumber::numberWithBool(value).get(), key);
}

void NSUserDefaults::setObject(NSObject* value, const NSString* key)
{
    if (key == nullptr)
        return;
    if (value != nullptr && !IsPropertyList(value, 1))
        throw NSException(NSInvalidArgumentException, "Attempt to insert non-property list object for key " + key->utf8());
    std::lock_guard<std::mutex> lock(m_Mutex);
    storeLocked(key->utf8(), kits::Ref<NSObject>(value));
}

void NSUserDefaults::removeObjectForKey(const NSString* key)
{
    if (key == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    storeLocked(key->utf8(), nullptr);
}

kits::Ref<NSObject> NSUserDefaults::objectForKey(const NSString* key) const
{
    if (key == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        loadLocked();
        auto it = m_Values.find(key->utf8());
        if (it != m_Values.end())
            return it->second;
    }
    if (key->utf8() == "AppleLanguages")
        return AppleLanguages();
    return nullptr;
}

kits::Ref<NSString> NSUserDefaults::stringForKey(const NSString* key) const
{
    return kits::Ref<NSString>(kits::Cast<NSString>(objectForKey(key)));
}

kits::Ref<NSArray> NSUserDefaults::arrayForKey(const NSString* key) const
{
    return kits::Ref<NSArray>(kits::Cast<NSArray>(objectForKey(key)));
}

NSInteger NSUserDefaults::integerForKey(const NSString* key) const
{
    return kits::msg(kits::Cast<NSNumber>(objectForKey(key)), &NSNumber::integerValue);
}

bool NSUserDefaults::boolForKey(const NSString* key) const
{
    return kits::msg(kits::Cast<NSNumber>(objectForKey(key)), &NSNumber::boolValue);
}

float NSUserDefaults::floatForKey(const NSString* key) const
{
    return kits::msg(kits::Cast<NSNumber>(objectForKey(key)), &NSNumber::floatValue);
}

kits::Ref<NSDictionary> NSUserDefaults::dictionaryRepresentation() const
{
    std::map<std::string, kits::Ref<NSObject>> entries;
    entries["AppleLanguages"] = AppleLanguages();
    std::lock_guard<std::mutex> lock(m_Mutex);
    loadLocked();
    for (const auto& entry : m_Values)
        entries[entry.first] = entry.second;
    return kits::New<NSDictionary>(std::move(entries));
}

bool NSUserDefaults::synchronize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Dirty)
        return writeLocked();
    // Nothing pending: see what other processes synchronized meanwhile.
    m_Loaded = false;
    loadLocked();
    return true;
}
