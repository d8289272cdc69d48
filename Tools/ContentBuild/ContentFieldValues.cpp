#include "Tools/ContentBuild/ContentFieldValues.h"
#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemEmissionData.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeDataWalker.h"

namespace
{
// A leaf's kind and size, as its type tree gives them.
struct LeafType
{
    TypeTreeScalarKind kind;
    int32_t size;
    const char* name;
};

bool LeafTypeOf(const TypeTreeIterator& node, LeafType& type)
{
    type = LeafType{TypeTreeScalarKindOf(node), node.GetNode().m_ByteSize, node.Type()};
    return type.kind != kTypeTreeScalarNone && (type.size == 1 || type.size == 2 || type.size == 4 || type.size == 8) &&
        (type.kind != kTypeTreeScalarFloat || type.size >= 4);
}

// A checked scalar: the bits of its kind are set.
struct FieldScalar
{
    TypeTreeScalarKind kind;
    bool boolean;
    int64_t whole; // signed and unsigned (as bits) leaves
    double real;
};

bool IsArrayNode(const TypeTreeIterator& node)
{
    return !node.IsNull() && node.GetNode().m_IsArray != 0;
}

bool HasMetaAlign(const TypeTreeIterator& node)
{
    return (node.GetNode().m_MetaFlag & MetaAlign) != 0;
}

// The class a reference field holds, from "PPtr<$Name>" or "PPtr<Name>"; empty for no reference.
std::string ReferenceClassName(const char* type)
{
    const size_t length = std::strlen(type);
    if (length < 6 || std::strncmp(type, "PPtr<", 5) != 0 || type[length - 1] != '>')
        return std::string();
    std::string name(type + 5, length - 6);
    if (!name.empty() && name[0] == '$')
        name.erase(0, 1);
    return name;
}

const char* const kColor32Channels[4] = {"r", "g", "b", "a"};

// A Color32 is stored as one "rgba" word (r the lowest byte); the engine's JSON has its channels.
bool IsColor32Node(const TypeTreeIterator& node)
{
    const TypeTreeIterator word = node.Children();
    return std::strcmp(node.Type(), "ColorRGBA") == 0 && !word.IsNull() && word.Next().IsNull() && std::strcmp(word.Name(), "rgba") == 0 &&
        word.GetNode().m_ByteSize == 4;
}

// How far apart two field names are for a reader: the edits between them, letters compared
// without case and the stored names' "m_" passed over.
size_t FieldNameDistance(const std::string& given, const char* name)
{
    if ((name[0] == 'm' || name[0] == 'M') && name[1] == '_' && !(given.size() > 1 && given[1] == '_'))
        name += 2;
    const size_t length = std::strlen(name);
    std::vector<size_t> row(length + 1);
    for (size_t j = 0; j <= length; ++j)
        row[j] = j;
    for (size_t i = 1; i <= given.size(); ++i)
    {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= length; ++j)
        {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(given[i - 1])) == std::tolower(static_cast<unsigned char>(name[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[length];
}

// The names a value may take, nearest to the one given first (ties in the stored order), each
// quoted: "'m_Volume', 'm_Pitch', ...".
std::string NearestFieldNames(const std::string& given, const std::vector<const char*>& names)
{
    std::vector<std::pair<size_t, size_t>> order;
    for (size_t i = 0; i < names.size(); ++i)
        order.emplace_back(FieldNameDistance(given, names[i]), i);
    std::stable_sort(order.begin(), order.end());
    std::string text;
    for (const auto& [distance, index] : order)
        text += (text.empty() ? "'" : ", '") + std::string(names[index]) + "'";
    return text;
}

std::string ValueText(const JsonValue& value)
{
    char buffer[64];
    if (value.IsInt64())
        std::snprintf(buffer, sizeof(buffer), "%" PRId64, value.GetInt64());
    else if (value.IsUint64())
        std::snprintf(buffer, sizeof(buffer), "%" PRIu64, value.GetUint64());
    else if (value.IsNumber())
        std::snprintf(buffer, sizeof(buffer), "%.15g", value.GetDouble());
    else if (value.IsString())
        return std::string("\"") + value.GetString() + "\"";
    else if (value.IsBool())
        return value.GetBool() ? "true" : "false";
    else if (value.IsNull())
        return "null";
    else
        return value.IsArray() ? "an array of " + std::to_string(value.Size()) : "an object";
    return buffer;
}

// Receives the checked values in tree order: each node of the walk is kept (no value given),
// set, or opened as a compound or an array.
// What a persistent listener's method takes, by the listener's mode (1 none, 3 int, 4 float,
// 5 string, 6 bool).
const char* ListenerArgumentText(int mode)
{
    switch (mode)
    {
        case 3: return "an int";
        case 4: return "a float";
        case 5: return "a string";
        case 6: return "a bool";
        default: return "no argument";
    }
}

// Whether the player's lookup takes the method for a listener of the mode: an instance method
// whose parameter the fixed argument converts to (an int widens to the wider numbers, a float
// to double, a string goes to an object parameter too).
bool MethodTakesListenerArgument(ScriptingMethodPtr method, int mode)
{
    if (!ScriptingMethodIsInstance(method))
        return false;
    const int32_t count = ScriptingMethodGetArgumentCount(method);
    if (mode == 1)
        return count == 0;
    if (count != 1)
        return false;
    const int32_t kind = ScriptingTypeGetKind(ScriptingMethodGetArgumentType(method, 0));
    switch (mode)
    {
        case 3: return kind == kScriptingTypeI4 || kind == kScriptingTypeI8 || kind == kScriptingTypeR4 || kind == kScriptingTypeR8;
        case 4: return kind == kScriptingTypeR4 || kind == kScriptingTypeR8;
        case 5: return kind == kScriptingTypeString || kind == kScriptingTypeObject;
        case 6: return kind == kScriptingTypeBoolean;
        default: return false;
    }
}

// The managed class of what a reference resolved to: a behaviour's script class, else the
// engine's class of the native object; null when there is none to ask.
ScriptingClassPtr ManagedClassOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    if (object == nullptr)
        return nullptr;
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
        return behaviour->GetScriptClass();
    return GetScriptingClassForNativeType(object->GetType());
}

bool IsEngineClass(ScriptingClassPtr klass)
{
    return std::strncmp(ScriptingClassGetNamespace(klass), "KestuEngine", 11) == 0;
}

class FieldValueSink
{
public:
    virtual ~FieldValueSink() = default;
    virtual void Keep(const TypeTreeIterator& node) = 0;
    virtual void Scalar(const TypeTreeIterator& node, const LeafType& type, const FieldScalar& value) = 0;
    virtual void String(const TypeTreeIterator& node, const char* text, size_t length) = 0;
    virtual void Reference(const TypeTreeIterator& node, int32_t instanceID) = 0;
    // A Color32 by its channels r, g, b, a; -1 keeps a channel.
    virtual void Color32(const TypeTreeIterator& node, const int32_t channels[4]) = 0;
    virtual void BeginCompound(const TypeTreeIterator& node) = 0;
    virtual void EndCompound(const TypeTreeIterator& node) = 0;
    // fieldNode holds the Array node; the elements follow as values of its element node.
    virtual void BeginArray(const TypeTreeIterator& fieldNode, int32_t count) = 0;
    virtual void EndArray(const TypeTreeIterator& fieldNode) = 0;
};

// The managed classes behind a node of a script's fields: the field's own class and, for arrays
// and lists, the element class. Enum members are looked up through them.
struct ManagedFieldClasses
{
    ScriptingClassPtr value = nullptr;
    ScriptingClassPtr element = nullptr;
};

ManagedFieldClasses ClassesOfField(ScriptingClassPtr owner, const char* name)
{
    ManagedFieldClasses classes;
    ScriptingFieldPtr field = owner != nullptr ? ScriptingClassGetFieldFromName(owner, name) : nullptr;
    if (field == nullptr)
        return classes;
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    if (ScriptingTypeGetKind(type) == kScriptingTypeSzArray)
    {
        classes.element = ScriptingTypeGetClassOrElementClass(type);
        return classes;
    }
    classes.value = ScriptingClassFromType(type);
    if (ScriptingFieldPtr items = ScriptingListGetItemsField(classes.value))
        classes.element = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items));
    return classes;
}

// A count stored beside the array it counts (which elements of it play): a description that
// gives the array and leaves the count out counts every element it gives.
struct CountedArray
{
    const char* type;
    const char* count;
    const char* array;
};

const CountedArray kCountedArrays[] = {{"EmissionModule", "m_BurstCount", "m_Bursts"}};

class FieldValueChecker
{
public:
    FieldValueChecker(const ContentFieldOwner& owner, ContentDescription& report, FieldValueSink& sink)
        : m_Owner(owner), m_Report(report), m_Sink(sink)
    {
    }

    bool Ok() const { return m_Ok; }

    // The root's children from the first settable one on take the values named after them; the
    // ones before it, and the reserved ones, are kept.
    void Fields(const TypeTree& tree, const TypeTreeIterator& firstSettable, const std::vector<DescribedField>& fields,
        std::initializer_list<const char*> reserved, ScriptingClassPtr scriptClass, const char* className)
    {
        std::vector<bool> used(fields.size(), false);
        const TypeTreeIterator root = tree.Root();
        m_Sink.BeginCompound(root);
        bool settable = false;
        for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        {
            settable = settable || child == firstSettable;
            const DescribedField* given = nullptr;
            for (size_t i = 0; settable && given == nullptr && i < fields.size(); ++i)
            {
                if (!used[i] && fields[i].name == child.Name())
                {
                    used[i] = true;
                    given = &fields[i];
                }
            }
            const bool isReserved = std::any_of(reserved.begin(), reserved.end(), [&](const char* name) { return std::strcmp(name, child.Name()) == 0; });
            if (given != nullptr && isReserved)
            {
                Fail(given->at, given->name, "this field is set by the builder");
                m_Sink.Keep(child);
            }
            else if (given != nullptr)
                Value(child, *given->value, given->at, given->name, ClassesOfField(scriptClass, child.Name()));
            else
                m_Sink.Keep(child);
        }
        m_Sink.EndCompound(root);
        std::vector<const char*> names;
        settable = false;
        for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        {
            settable = settable || child == firstSettable;
            if (settable && std::none_of(reserved.begin(), reserved.end(), [&](const char* name) { return std::strcmp(name, child.Name()) == 0; }))
                names.push_back(child.Name());
        }
        for (size_t i = 0; i < fields.size(); ++i)
        {
            if (!used[i])
                Unknown(fields[i].at, fields[i].name, fields[i].name, className, names);
        }
    }

private:
    void Fail(const ContentLocation& at, const std::string& field, const std::string& problem)
    {
        if (!IsContentConsequence(problem))
            m_Report.AddError(at, m_Owner.name + ", field '" + field + "': " + problem);
        m_Ok = false;
    }

    // An unknown field names the ones there are: the class's (or the nested value's) serialized
    // fields, nearest to the name given first.
    void Unknown(const ContentLocation& at, const std::string& field, const std::string& given, const char* owner, const std::vector<const char*>& names)
    {
        std::string message = m_Owner.name + ": unknown field '" + field + "'";
        if (!names.empty())
            message += std::string("; the serialized fields of ") + owner + ", nearest first: " + NearestFieldNames(given, names);
        else
            message += std::string("; ") + owner + " has no serialized field a description sets";
        m_Report.AddError(at, message);
        m_Ok = false;
    }

    void Value(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field,
        const ManagedFieldClasses& classes)
    {
        const char* type = node.Type();
        const TypeTreeIterator firstChild = node.Children();
        const std::string referenced = ReferenceClassName(type);
        if (!referenced.empty())
            Reference(node, value, at, field, referenced);
        else if (std::strcmp(type, "string") == 0 && IsArrayNode(firstChild))
        {
            if (value.IsString())
                m_Sink.String(node, value.GetString(), value.GetStringLength());
            else
            {
                Fail(at, field, "expected a string, found " + ValueText(value));
                m_Sink.Keep(node);
            }
        }
        else if (IsColor32Node(node))
            Color32(node, value, at, field);
        else if (IsArrayNode(firstChild))
            Array(node, value, at, field, classes.element);
        else if (firstChild.IsNull())
            Leaf(node, value, at, field, classes.value);
        else
            Compound(node, value, at, field, classes.value);
    }

    static bool IsReferenceText(const JsonValue& value)
    {
        return value.IsString() && value.GetStringLength() > 1 &&
            (value.GetString()[0] == '@' || value.GetString()[0] == '#' || std::strncmp(value.GetString(), "prefab:", 7) == 0);
    }

    void Reference(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field,
        const std::string& className)
    {
        int32_t instanceID = 0;
        if (!value.IsNull())
        {
            std::string problem;
            if (m_Owner.references == nullptr)
                problem = "references are not taken here";
            else if (!IsReferenceText(value) && (!value.IsObject() || value.MemberCount() != 1 ||
                     (JsonTransferReader::FindChildNode(&value, "object") == nullptr && JsonTransferReader::FindChildNode(&value, "asset") == nullptr &&
                         JsonTransferReader::FindChildNode(&value, "prefab") == nullptr)))
                problem = "a reference is null, {\"object\": \"<path>\"}, {\"asset\": \"<name>\"}, {\"prefab\": \"<path>\"}, \"@<name>\", "
                          "\"prefab:<path>\" or \"#<Scene>/<Path>[:<Component>]\", not " +
                    ValueText(value);
            else
                instanceID = m_Owner.references->Resolve(value, className.c_str(), problem);
            if (instanceID == 0)
                Fail(at, field, problem);
        }
        m_Sink.Reference(node, instanceID);
    }

    void Leaf(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field, ScriptingClassPtr klass)
    {
        LeafType type;
        FieldValue(node, LeafTypeOf(node, type) ? &type : nullptr, value, at, field, klass);
    }

    void FieldValue(const TypeTreeIterator& node, const LeafType* type, const JsonValue& value, const ContentLocation& at, const std::string& field,
        ScriptingClassPtr klass)
    {
        FieldScalar scalar{};
        if (type == nullptr)
        {
            Fail(at, field, std::string("the builder cannot set a field of type ") + node.Type());
            m_Sink.Keep(node);
            return;
        }
        scalar.kind = type->kind;
        bool ok = false;
        switch (type->kind)
        {
            case kTypeTreeScalarBool:
                ok = value.IsBool();
                if (ok)
                    scalar.boolean = value.GetBool();
                else
                    Fail(at, field, "expected true or false, found " + ValueText(value));
                break;
            case kTypeTreeScalarFloat:
                ok = value.IsNumber();
                if (!ok)
                    Fail(at, field, std::string("expected a number, found ") + ValueText(value));
                else if (type->size == 4 && std::isfinite(value.GetDouble()) && std::fabs(value.GetDouble()) > FLT_MAX)
                {
                    ok = false;
                    Fail(at, field, ValueText(value) + " is out of range for float");
                }
                else
                    scalar.real = value.GetDouble();
                break;
            default: // whole numbers
                ok = WholeNumber(*type, value, at, field, klass, scalar.whole);
                break;
        }
        if (ok)
            m_Sink.Scalar(node, *type, scalar);
        else
            m_Sink.Keep(node);
    }

    bool WholeNumber(const LeafType& type, const JsonValue& value, const ContentLocation& at, const std::string& field, ScriptingClassPtr klass,
        int64_t& out)
    {
        const bool isEnum = klass != nullptr && ScriptingClassIsEnum(klass);
        if (value.IsString())
        {
            if (isEnum && ScriptingClassGetEnumValue(klass, value.GetString(), out))
                return true;
            if (isEnum)
                Fail(at, field, ValueText(value) + " is not a member of " + ScriptingClassGetName(klass));
            else
                Fail(at, field, "expected a whole number, found " + ValueText(value));
            return false;
        }
        if (!value.IsNumber())
        {
            Fail(at, field, std::string("expected ") + (isEnum ? "a member name or a whole number" : "a whole number") + ", found " + ValueText(value));
            return false;
        }
        // The number as a signed or an unsigned 64-bit value, and whether it is negative.
        bool negative = false;
        uint64_t magnitude = 0;
        if (value.IsUint64())
            magnitude = value.GetUint64();
        else if (value.IsInt64())
        {
            negative = true;
            magnitude = uint64_t(0) - uint64_t(value.GetInt64());
        }
        else
        {
            const double real = value.GetDouble();
            if (!std::isfinite(real) || real != std::floor(real))
            {
                Fail(at, field, ValueText(value) + " is not a whole number");
                return false;
            }
            if (std::fabs(real) >= 18446744073709551616.0)
                magnitude = ~uint64_t(0); // past every range
            else
            {
                negative = real < 0;
                magnitude = uint64_t(std::fabs(real));
            }
        }
        const int bits = type.size * 8;
        const uint64_t maxPositive = type.kind == kTypeTreeScalarUnsigned ? (bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1) : (uint64_t(1) << (bits - 1)) - 1;
        const uint64_t maxNegative = type.kind == kTypeTreeScalarUnsigned ? 0 : uint64_t(1) << (bits - 1);
        if ((!negative && magnitude > maxPositive) || (negative && magnitude > maxNegative))
        {
            char range[96];
            if (type.kind == kTypeTreeScalarUnsigned)
                std::snprintf(range, sizeof(range), "0 to %" PRIu64, maxPositive);
            else
                std::snprintf(range, sizeof(range), "%" PRId64 " to %" PRIu64, maxNegative == (uint64_t(1) << 63) ? INT64_MIN : -int64_t(maxNegative),
                    maxPositive);
            Fail(at, field, ValueText(value) + " is out of range for " + type.name + " (" + range + ")");
            return false;
        }
        out = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
        return true;
    }

    // The channels r, g, b and a, whole numbers 0 to 255, by name or as an array of four; a
    // channel left out keeps its value. The stored word is refused: the engine's JSON reader
    // would pass over it.
    void Color32(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field)
    {
        const LeafType channelType{kTypeTreeScalarUnsigned, 1, "UInt8"};
        int32_t channels[4] = {-1, -1, -1, -1};
        bool ok = true;
        const auto channel = [&](int index, const JsonValue& given, const ContentLocation& where) {
            int64_t whole = 0;
            if (WholeNumber(channelType, given, where, field + "." + kColor32Channels[index], nullptr, whole))
                channels[index] = int32_t(whole);
            else
                ok = false;
        };
        if (value.IsArray() && value.Size() == 4)
        {
            for (rapidjson::SizeType i = 0; i < 4; ++i)
                channel(int(i), value[i], at.Element(i));
        }
        else if (value.IsObject())
        {
            for (JsonValue::ConstMemberIterator it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            {
                const char* name = it->name.GetString();
                const char* const* found = std::find_if(std::begin(kColor32Channels), std::end(kColor32Channels),
                    [&](const char* known) { return std::strcmp(known, name) == 0; });
                if (found != std::end(kColor32Channels))
                    channel(int(found - std::begin(kColor32Channels)), it->value, at.Member(name));
                else if (std::strcmp(name, "rgba") == 0)
                {
                    Fail(at.Member(name), field, "a Color32 takes its channels \"r\", \"g\", \"b\" and \"a\" (0 to 255), not the stored \"rgba\" word");
                    ok = false;
                }
                else
                {
                    Unknown(at.Member(name), field + "." + name, name, "Color32", {"r", "g", "b", "a"});
                    ok = false;
                }
            }
        }
        else
        {
            Fail(at, field, "expected an object of the channels \"r\", \"g\", \"b\" and \"a\" or 4 whole numbers, found " +
                                (value.IsArray() ? "an array of " + std::to_string(value.Size()) : ValueText(value)));
            ok = false;
        }
        if (ok)
            m_Sink.Color32(node, channels);
        else
            m_Sink.Keep(node);
    }

    // Members by name; an array of numbers gives the members in order when every member is a
    // number (vectors, quaternions, colours, rects).
    // An event's persistent listeners written as [{"target", "method", "argument"}]: the event's
    // stored group of them. The argument's kind picks the listener's mode: none, a string, a
    // boolean, a whole number (int) or another number (float).
    const JsonValue* EventListeners(const JsonValue& value, const ContentLocation& at, const std::string& field)
    {
        JsonDocument& group = m_Report.MakeValue();
        JsonAllocator& allocator = group.GetAllocator();
        JsonValue entries(rapidjson::kArrayType);
        bool ok = true;
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        {
            const JsonValue& listener = value[i];
            const ContentLocation here = at.Element(i);
            const std::string name = field + "[" + std::to_string(i) + "]";
            const JsonValue* target = listener.IsObject() ? JsonTransferReader::FindChildNode(&listener, "target") : nullptr;
            const JsonValue* method = listener.IsObject() ? JsonTransferReader::FindChildNode(&listener, "method") : nullptr;
            const JsonValue* argument = listener.IsObject() ? JsonTransferReader::FindChildNode(&listener, "argument") : nullptr;
            if (target == nullptr || method == nullptr || !method->IsString() || listener.MemberCount() != 2u + (argument != nullptr ? 1u : 0u))
            {
                Fail(here, name, "a listener is {\"target\": <reference>, \"method\": \"<name>\", \"argument\": <value>} (the argument optional)");
                ok = false;
                continue;
            }
            JsonValue arguments(rapidjson::kObjectType);
            int mode = 1;
            if (argument == nullptr)
                mode = 1;
            else if (argument->IsString())
                mode = 5, arguments.AddMember("m_StringArgument", JsonValue(*argument, allocator), allocator);
            else if (argument->IsBool())
                mode = 6, arguments.AddMember("m_BoolArgument", JsonValue(*argument, allocator), allocator);
            else if (argument->IsInt())
                mode = 3, arguments.AddMember("m_IntArgument", JsonValue(*argument, allocator), allocator);
            else if (argument->IsNumber())
                mode = 4, arguments.AddMember("m_FloatArgument", JsonValue(*argument, allocator), allocator);
            else
            {
                Fail(here.Member("argument"), name, "a listener's argument is a string, a boolean or a number, not " + ValueText(*argument));
                ok = false;
                continue;
            }
            if (!ListenerMethodExists(*target, method->GetString(), mode, here.Member("method"), name))
            {
                ok = false;
                continue;
            }
            JsonValue entry(rapidjson::kObjectType);
            entry.AddMember("m_Target", JsonValue(*target, allocator), allocator);
            entry.AddMember("m_MethodName", JsonValue(*method, allocator), allocator);
            entry.AddMember("m_Mode", JsonValue(mode), allocator);
            entry.AddMember("m_Arguments", arguments, allocator);
            entry.AddMember("m_CallState", JsonValue(2), allocator);
            entries.PushBack(entry, allocator);
        }
        if (!ok)
            return nullptr;
        JsonValue inner(rapidjson::kObjectType);
        inner.AddMember("m_Entries", entries, allocator);
        group.SetObject();
        group.AddMember("m_PersistentGroup", inner, allocator);
        return &group;
    }

    // The player calls a listener's method by name on its target: a name the target's class does
    // not have for the listener's argument is refused, with the names it has, nearest first. A
    // target that does not resolve is reported as the listener's target.
    bool ListenerMethodExists(const JsonValue& target, const std::string& method, int mode, const ContentLocation& at, const std::string& field)
    {
        if (m_Owner.references == nullptr)
            return true;
        std::string unused;
        const ScriptingClassPtr targetClass = ManagedClassOf(m_Owner.references->Resolve(target, "Object", unused));
        if (targetClass == nullptr)
            return true;
        const bool engineTarget = IsEngineClass(targetClass);
        bool named = false;
        std::vector<std::string> names;
        for (ScriptingClassPtr klass = targetClass; klass != nullptr && ScriptingClassGetParent(klass) != nullptr; klass = ScriptingClassGetParent(klass))
        {
            dynamic_array<ScriptingMethodPtr, 0> methods(MemLabelIdentifier::TempAlloc);
            ScriptingClassGetMethods(klass, methods);
            const bool listed = engineTarget || !IsEngineClass(klass);
            for (ScriptingMethodPtr candidate : methods)
            {
                const std::string candidateName = ScriptingMethodGetName(candidate);
                const bool fits = MethodTakesListenerArgument(candidate, mode);
                if (candidateName == method && fits)
                    return true;
                named = named || (candidateName == method && ScriptingMethodIsInstance(candidate));
                if (fits && listed && candidateName.rfind("get_", 0) != 0 && candidateName.find('<') == std::string::npos &&
                    candidateName != ".ctor" && std::find(names.begin(), names.end(), candidateName) == names.end())
                    names.push_back(candidateName);
            }
        }
        const std::string className = ScriptingClassGetName(targetClass);
        std::string problem = named ? "the method '" + method + "' of " + className + " does not take " + ListenerArgumentText(mode) +
                                          ", which the listener gives it"
                                    : className + " has no method '" + method + "'";
        std::vector<const char*> candidates;
        for (const std::string& candidate : names)
            candidates.push_back(candidate.c_str());
        if (!candidates.empty())
            problem += std::string("; the methods that take ") + ListenerArgumentText(mode) + ", nearest first: " + NearestFieldNames(method, candidates);
        Fail(at, field, problem);
        return false;
    }

    static bool IsEventNode(const TypeTreeIterator& node)
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            if (std::strcmp(child.Name(), "m_PersistentGroup") == 0)
                return true;
        return false;
    }

    void Compound(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field, ScriptingClassPtr klass)
    {
        if (value.IsArray() && IsEventNode(node))
        {
            const JsonValue* group = EventListeners(value, at, field);
            if (group == nullptr)
                m_Sink.Keep(node);
            else
                Compound(node, *group, at, field, klass);
            return;
        }
        if (value.IsArray())
        {
            std::vector<TypeTreeIterator> members;
            bool numeric = true;
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            {
                LeafType type;
                numeric = numeric && LeafTypeOf(child, type) && type.kind != kTypeTreeScalarBool;
                members.push_back(child);
            }
            if (!numeric || members.size() != value.Size())
            {
                Fail(at, field, "expected an object of its fields" + std::string(numeric ? " or " + std::to_string(members.size()) + " numbers" : "") +
                                    ", found an array of " + std::to_string(value.Size()));
                m_Sink.Keep(node);
                return;
            }
            m_Sink.BeginCompound(node);
            for (size_t i = 0; i < members.size(); ++i)
            {
                LeafType type;
                LeafTypeOf(members[i], type);
                FieldValue(members[i], &type, value[rapidjson::SizeType(i)], at.Element(i), field + "." + members[i].Name(), nullptr);
            }
            m_Sink.EndCompound(node);
            return;
        }
        if (!value.IsObject())
        {
            Fail(at, field, "expected an object of its fields, found " + ValueText(value));
            m_Sink.Keep(node);
            return;
        }
        m_Sink.BeginCompound(node);
        size_t found = 0;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        {
            const JsonValue* member = JsonTransferReader::FindChildNode(&value, child.Name());
            if (member == nullptr)
            {
                if (!CountGivenElements(node, child, value))
                    m_Sink.Keep(child);
                continue;
            }
            ++found;
            Value(child, *member, at.Member(child.Name()), field + "." + child.Name(), ClassesOfField(klass, child.Name()));
        }
        m_Sink.EndCompound(node);
        if (found == value.MemberCount())
            return;
        std::vector<const char*> names;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            names.push_back(child.Name());
        for (JsonValue::ConstMemberIterator it = value.MemberBegin(); it != value.MemberEnd(); ++it)
        {
            bool known = false;
            for (TypeTreeIterator child = node.Children(); !known && !child.IsNull(); child = child.Next())
                known = std::strcmp(child.Name(), it->name.GetString()) == 0;
            if (!known)
                Unknown(at.Member(it->name.GetString()), field + "." + it->name.GetString(), it->name.GetString(),
                    klass != nullptr ? ScriptingClassGetName(klass) : node.Type(), names);
        }
    }

    // A count left out beside the array it counts, the array given: the count of its elements.
    bool CountGivenElements(const TypeTreeIterator& node, const TypeTreeIterator& child, const JsonValue& value)
    {
        for (const CountedArray& counted : kCountedArrays)
        {
            if (std::strcmp(node.Type(), counted.type) != 0 || std::strcmp(child.Name(), counted.count) != 0)
                continue;
            const JsonValue* elements = JsonTransferReader::FindChildNode(&value, counted.array);
            LeafType type;
            if (elements == nullptr || !elements->IsArray() || !LeafTypeOf(child, type) ||
                (type.kind != kTypeTreeScalarSigned && type.kind != kTypeTreeScalarUnsigned))
                return false;
            FieldScalar scalar{};
            scalar.kind = type.kind;
            scalar.whole = int64_t(elements->Size());
            m_Sink.Scalar(child, type, scalar);
            return true;
        }
        return false;
    }

    void Array(const TypeTreeIterator& node, const JsonValue& value, const ContentLocation& at, const std::string& field, ScriptingClassPtr elementClass)
    {
        if (!value.IsArray())
        {
            Fail(at, field, "expected an array, found " + ValueText(value));
            m_Sink.Keep(node);
            return;
        }
        const TypeTreeIterator sizeNode = node.Children().Children();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        m_Sink.BeginArray(node, int32_t(value.Size()));
        ManagedFieldClasses classes;
        classes.value = elementClass;
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            Value(element, value[i], at.Element(i), field + "[" + std::to_string(i) + "]", classes);
        m_Sink.EndArray(node);
    }

    const ContentFieldOwner& m_Owner;
    ContentDescription& m_Report;
    FieldValueSink& m_Sink;
    bool m_Ok = true;
};

// The stored form of a new element of the classes that start their elements from values of
// their own: a burst as a reset one (30 particles at time 0, firing once, always), a sub-emitter
// record emitting always. Null for the other classes, whose new elements start from zero.
struct NewElementForm
{
    const char* type;
    void (*write)(dynamic_array<uint8_t>& bytes);
};

const NewElementForm kNewElementForms[] = {
    {"ParticleSystemEmissionBurst",
        [](dynamic_array<uint8_t>& bytes) {
            ParticleSystemEmissionBurst burst(MemLabelIdentifier::Serialization);
            burst.Reset();
            WriteValueLayout(burst, bytes);
        }},
    {"SubEmitterData",
        [](dynamic_array<uint8_t>& bytes) {
            SubEmitterData record;
            WriteValueLayout(record, bytes);
        }},
};

// Written once per class; kept outside the engine's allocators, which end before the process.
const std::vector<uint8_t>* NewElementBytes(const char* type)
{
    static std::map<std::string, std::vector<uint8_t>> s_Written;
    for (const NewElementForm& form : kNewElementForms)
    {
        if (std::strcmp(form.type, type) != 0)
            continue;
        auto [entry, added] = s_Written.try_emplace(form.type);
        if (added)
        {
            dynamic_array<uint8_t> bytes(MemLabelIdentifier::Serialization);
            form.write(bytes);
            entry->second.assign(bytes.begin(), bytes.end());
        }
        return &entry->second;
    }
    return nullptr;
}

// Built-in objects: the object's own data, with the values given put in place of the fields'
// stored bytes. Fields without value keep the object's bytes; the elements of an array given
// start from a new element of their class (NewElementBytes), else from zero.
class NativeFieldSink : public FieldValueSink
{
public:
    NativeFieldSink(const uint8_t* original, size_t size) { m_Frames.push_back(Frame{original, size, 0, true, false}); }

    const std::vector<uint8_t>& Bytes() const { return m_Out; }

    void Keep(const TypeTreeIterator& node) override
    {
        Frame& frame = m_Frames.back();
        if (frame.elements)
        {
            if (const std::vector<uint8_t>* element = NewElementBytes(node.Type()))
            {
                Reemitter reemitter(*this, element->data());
                size_t position = 0;
                if (WalkTypeTreeData(node, element->data(), element->size(), position, reemitter))
                    return;
            }
        }
        else if (frame.hasOrigin)
        {
            Reemitter reemitter(*this, frame.data);
            if (WalkTypeTreeData(node, frame.data, frame.size, frame.position, reemitter))
                return;
            frame.hasOrigin = false;
        }
        Default(node);
    }

    void Scalar(const TypeTreeIterator& node, const LeafType& type, const FieldScalar& value) override
    {
        uint8_t bytes[8] = {};
        if (type.kind == kTypeTreeScalarBool)
            bytes[0] = value.boolean ? 1 : 0;
        else if (type.kind == kTypeTreeScalarFloat && type.size == 4)
        {
            const float single = float(value.real);
            std::memcpy(bytes, &single, 4);
        }
        else if (type.kind == kTypeTreeScalarFloat)
            std::memcpy(bytes, &value.real, 8);
        else
            std::memcpy(bytes, &value.whole, size_t(type.size)); // little-endian: the low bytes
        Append(bytes, size_t(type.size));
        Finish(node);
    }

    void String(const TypeTreeIterator& node, const char* text, size_t length) override
    {
        const int32_t count = int32_t(length);
        Append(&count, 4);
        Append(text, length);
        if (HasMetaAlign(node.Children()))
            Pad();
        Finish(node);
    }

    void Reference(const TypeTreeIterator& node, int32_t instanceID) override
    {
        // "m_FileID" holds the instance ID in the in-memory form, "m_PathID" 0.
        const int64_t pathID = 0;
        Append(&instanceID, 4);
        Append(&pathID, 8);
        Finish(node);
    }

    // The stored word with the given channels put in; the others keep the object's bytes.
    void Color32(const TypeTreeIterator& node, const int32_t channels[4]) override
    {
        uint8_t bytes[4] = {};
        const Frame& frame = m_Frames.back();
        if (frame.hasOrigin && frame.position <= frame.size && frame.size - frame.position >= 4)
            std::memcpy(bytes, frame.data + frame.position, 4);
        for (int i = 0; i < 4; ++i)
        {
            if (channels[i] >= 0)
                bytes[i] = uint8_t(channels[i]);
        }
        Append(bytes, 4);
        Finish(node);
    }

    void BeginCompound(const TypeTreeIterator& node) override
    {
        const Frame outer = m_Frames.back();
        m_Starts.push_back(outer.position);
        // An element given takes the values it leaves out from a new element of its class.
        const std::vector<uint8_t>* element = outer.elements ? NewElementBytes(node.Type()) : nullptr;
        if (element != nullptr)
            m_Frames.push_back(Frame{element->data(), element->size(), 0, true, false});
        else
            m_Frames.push_back(Frame{outer.data, outer.size, outer.position, outer.hasOrigin, false});
    }

    void EndCompound(const TypeTreeIterator& node) override
    {
        m_Frames.pop_back();
        m_Frames.back().position = m_Starts.back();
        m_Starts.pop_back();
        Finish(node);
    }

    void BeginArray(const TypeTreeIterator& node, int32_t count) override
    {
        BeginCompound(node);
        Append(&count, 4);
        m_Frames.push_back(Frame{nullptr, 0, 0, false, true});
    }

    void EndArray(const TypeTreeIterator& node) override
    {
        m_Frames.pop_back();
        if (HasMetaAlign(node.Children()))
            Pad();
        EndCompound(node);
    }

private:
    struct Frame
    {
        const uint8_t* data; // the original data the nodes are kept from
        size_t size;
        size_t position; // where the next node's original data starts
        bool hasOrigin;
        bool elements; // the elements of an array given: no original data
    };

    // The kept node's original data written again, padded where the output needs it.
    class Reemitter : public TypeTreeDataVisitor
    {
    public:
        Reemitter(NativeFieldSink& sink, const uint8_t* data) : m_Sink(sink), m_Data(data) {}
        void Leaf(const TypeTreeIterator&, size_t position, int32_t size) override { m_Sink.Append(m_Data + position, size_t(size)); }
        void ArrayCount(const TypeTreeIterator&, size_t position, int32_t) override { m_Sink.Append(m_Data + position, 4); }
        void Bytes(const TypeTreeIterator&, size_t position, int32_t count) override { m_Sink.Append(m_Data + position, size_t(count)); }
        void EndNode(const TypeTreeIterator& node, size_t, int) override
        {
            if (HasMetaAlign(node))
                m_Sink.Pad();
        }

    private:
        NativeFieldSink& m_Sink;
        const uint8_t* m_Data;
    };

    void Append(const void* bytes, size_t size)
    {
        const uint8_t* at = static_cast<const uint8_t*>(bytes);
        m_Out.insert(m_Out.end(), at, at + size);
    }

    void Pad()
    {
        while (m_Out.size() % 4 != 0)
            m_Out.push_back(0);
    }

    // After a node's value: its padding, and the original data passed over.
    void Finish(const TypeTreeIterator& node)
    {
        if (HasMetaAlign(node))
            Pad();
        Frame& frame = m_Frames.back();
        if (frame.hasOrigin && !SkipTypeTreeData(node, frame.data, frame.size, frame.position))
            frame.hasOrigin = false;
    }

    // The zero value of a node: zero scalars, empty arrays and strings.
    void Default(const TypeTreeIterator& node)
    {
        const TypeTreeIterator firstChild = node.Children();
        if (IsArrayNode(node))
        {
            const int32_t none = 0;
            Append(&none, 4);
        }
        else if (firstChild.IsNull())
            m_Out.insert(m_Out.end(), size_t(std::max(node.GetNode().m_ByteSize, 0)), uint8_t(0));
        else
        {
            for (TypeTreeIterator child = firstChild; !child.IsNull(); child = child.Next())
                Default(child);
        }
        if (HasMetaAlign(node))
            Pad();
    }

    std::vector<uint8_t> m_Out;
    std::vector<Frame> m_Frames;
    std::vector<size_t> m_Starts;
};

// Script fields: the JSON text of the values given, as the engine's JSON reader takes it. Fields
// without value are left out, so the instance keeps them.
class ScriptJsonSink : public FieldValueSink
{
public:
    ScriptJsonSink() : m_Writer(m_Buffer) {}

    std::string Text() const { return std::string(m_Buffer.GetString(), m_Buffer.GetSize()); }

    void Keep(const TypeTreeIterator&) override {}

    void Scalar(const TypeTreeIterator& node, const LeafType& type, const FieldScalar& value) override
    {
        Key(node);
        if (type.kind == kTypeTreeScalarBool)
            m_Writer.Bool(value.boolean);
        else if (type.kind == kTypeTreeScalarSigned)
            m_Writer.Int64(value.whole);
        else if (type.kind == kTypeTreeScalarUnsigned)
            m_Writer.Uint64(uint64_t(value.whole));
        else if (std::isnan(value.real))
            m_Writer.RawValue("NaN", 3, rapidjson::kNumberType);
        else if (std::isinf(value.real))
            m_Writer.RawValue(value.real > 0 ? "Infinity" : "-Infinity", value.real > 0 ? 8 : 9, rapidjson::kNumberType);
        else
            m_Writer.Double(value.real);
    }

    void String(const TypeTreeIterator& node, const char* text, size_t length) override
    {
        Key(node);
        m_Writer.String(text, rapidjson::SizeType(length));
    }

    // A style's texture and font references take the style's own JSON form; a script field's
    // reference the script form.
    void Reference(const TypeTreeIterator& node, int32_t instanceID) override
    {
        Key(node);
        m_Writer.StartObject();
        if (m_StyleDepth > 0)
        {
            m_Writer.Key("instanceID");
            m_Writer.Int(instanceID);
        }
        else
        {
            m_Writer.Key("m_FileID");
            m_Writer.Int(instanceID);
            m_Writer.Key("m_PathID");
            m_Writer.Int64(0);
        }
        m_Writer.EndObject();
    }

    void Color32(const TypeTreeIterator& node, const int32_t channels[4]) override
    {
        Key(node);
        m_Writer.StartObject();
        for (int i = 0; i < 4; ++i)
        {
            if (channels[i] < 0)
                continue;
            m_Writer.Key(kColor32Channels[i]);
            m_Writer.Int(channels[i]);
        }
        m_Writer.EndObject();
    }

    void BeginCompound(const TypeTreeIterator& node) override
    {
        Key(node);
        m_Writer.StartObject();
        m_InArray.push_back(false);
        m_StyleDepth += IsStyle(node) ? 1 : 0;
    }

    void EndCompound(const TypeTreeIterator& node) override
    {
        m_InArray.pop_back();
        m_Writer.EndObject();
        m_StyleDepth -= IsStyle(node) ? 1 : 0;
    }

    void BeginArray(const TypeTreeIterator& node, int32_t) override
    {
        Key(node);
        m_Writer.StartArray();
        m_InArray.push_back(true);
    }

    void EndArray(const TypeTreeIterator&) override
    {
        m_InArray.pop_back();
        m_Writer.EndArray();
    }

private:
    void Key(const TypeTreeIterator& node)
    {
        if (!m_InArray.empty() && !m_InArray.back())
            m_Writer.Key(node.Name());
    }

    static bool IsStyle(const TypeTreeIterator& node) { return std::strcmp(node.Type(), "GUIStyle") == 0; }

    JsonStringBuffer m_Buffer;
    JsonCompactWriter m_Writer;
    std::vector<bool> m_InArray;
    int32_t m_StyleDepth = 0;
};

// The tree of the object's class, from the owner's trees when it has them.
const TypeTree& TreeOf(Object& object, const ContentFieldOwner& owner, TypeTree& own)
{
    if (owner.trees != nullptr)
        return owner.trees->Of(object);
    GenerateTypeTree(object, own, kNoTransferFlags);
    return own;
}

// The root child named "m_Name": a behaviour's own fields end with it, its script's follow.
TypeTreeIterator ChildAfter(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
            return child.Next();
    }
    return TypeTreeIterator();
}
} // namespace

ContentTypeTrees::ContentTypeTrees() = default;
ContentTypeTrees::~ContentTypeTrees() = default;

const TypeTree& ContentTypeTrees::Of(Object& object)
{
    const MonoBehaviour* behaviour = object.Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(&object) : nullptr;
    const std::pair<const void*, const void*> key(object.GetType(), behaviour != nullptr ? behaviour->GetScriptClass() : nullptr);
    std::unique_ptr<TypeTree>& tree = m_Trees[key];
    if (tree == nullptr)
    {
        tree = std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree);
        GenerateTypeTree(object, *tree, kNoTransferFlags);
    }
    return *tree;
}

namespace
{
// The errors an object's own transfer logs about it while it takes the values.
struct RefusedValues
{
    int32_t instanceID;
    std::vector<std::string> messages;

    static void Collect(void* self, const LogEntry& entry, LogType type, bool)
    {
        RefusedValues& refused = *static_cast<RefusedValues*>(self);
        if ((type == LogTypeError || type == LogTypeException || type == LogTypeAssert) && entry.instanceID == refused.instanceID && entry.message != nullptr)
            refused.messages.push_back(entry.message);
    }
};
} // namespace

bool SetNativeFieldValues(Object& object, const std::vector<DescribedField>& fields, const ContentFieldOwner& owner,
    std::initializer_list<const char*> reserved, ContentDescription& report)
{
    if (fields.empty())
        return true;
    TypeTree own(MemLabelIdentifier::TypeTree);
    const TypeTree& tree = TreeOf(object, owner, own);
    dynamic_array<uint8_t> original(MemLabelIdentifier::Serialization);
    WriteObjectLayout(object, original, kNoTransferFlags);

    NativeFieldSink sink(original.data(), original.size());
    FieldValueChecker checker(owner, report, sink);
    checker.Fields(tree, tree.Root().Children(), fields, reserved, nullptr, object.GetType()->className);
    if (!checker.Ok())
        return false;

    // Read back through the class's own transfer, as a copy made in memory is. What the class
    // refuses to take (a texture's stored size that does not fit its pixels...) it reports as an
    // error of the object: the values are refused, not built into an emptied object.
    std::vector<uint8_t> merged = sink.Bytes();
    uint8_t* block = merged.data();
    MemoryCacherReadBlocks blocks(&block, merged.size(), std::max<uint64_t>(merged.size(), 1));
    LayoutBinaryReader reader(kNoTransferFlags);
    RefusedValues refused{object.GetInstanceID(), {}};
    GlobalCallbacks::Get().logMessage.Register(nullptr, &RefusedValues::Collect, &refused);
    reader.BeginReading(blocks, 0, merged.size());
    reader.TransferObject(object);
    const uint64_t read = reader.EndReading();
    GlobalCallbacks::Get().logMessage.Unregister(&RefusedValues::Collect, &refused);
    if (read != merged.size())
    {
        report.AddError(fields.front().at, owner.name + ": the values could not be read back into the object");
        return false;
    }
    if (!refused.messages.empty())
    {
        for (const std::string& message : refused.messages)
            report.AddError(fields.front().at, owner.name + ": the values are refused: " + message);
        return false;
    }
    return true;
}

bool SetScriptFieldValues(MonoBehaviour& behaviour, const std::vector<DescribedField>& fields, const ContentFieldOwner& owner,
    ContentDescription& report)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (fields.empty())
        return true;
    if (instance == nullptr)
    {
        report.AddError(fields.front().at, owner.name + ": the script has no instance to take the values");
        return false;
    }
    TypeTree own(MemLabelIdentifier::TypeTree);
    const TypeTree& tree = TreeOf(behaviour, owner, own);
    ScriptJsonSink sink;
    FieldValueChecker checker(owner, report, sink);
    checker.Fields(tree, ChildAfter(tree, "m_Name"), fields, {}, behaviour.GetScriptClass(), ScriptingClassGetName(behaviour.GetScriptClass()));
    if (!checker.Ok())
        return false;

    std::string text = sink.Text();
    basic_string error(MemLabelIdentifier::TempAlloc);
    if (!JsonUtility::FromJsonOverwrite(text.data(), instance, error, kNoTransferFlags, text.size()))
    {
        report.AddError(fields.front().at, owner.name + ": " + error.c_str());
        return false;
    }
    return true;
}
