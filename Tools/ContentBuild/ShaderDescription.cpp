#include "Tools/ContentBuild/ShaderDescription.h"
#include <cmath>
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Tools/ContentBuild/ContentDescription.h"

namespace
{
struct NamedNumber
{
    const char* name;
    int32_t value;
};

const NamedNumber kPropertyTypes[] = {{"color", 0}, {"vector", 1}, {"float", 2}, {"range", 3}, {"texture", 4}};
// Mesh channels by name, in channel order.
const char* const kChannelNames[] = {"position", "normal", "tangent", "color", "texcoord0", "texcoord1", "texcoord2", "texcoord3",
    "texcoord4", "texcoord5", "texcoord6", "texcoord7"};
constexpr int32_t kMaxVertexInput = 12;

class ShaderDescriptionReader : public ContentJsonChecks
{
public:
    ShaderDescriptionReader(const std::string& file, const std::string& folder, ShaderDescription& description, std::vector<std::string>& errors)
        : m_File(file), m_Folder(folder), m_Description(description), m_Errors(errors)
    {
    }

    bool Read(const JsonValue& root)
    {
        ContentLocation at;
        at.file = &m_File;
        at.path = "$";
        if (!Expect(root, at, root.IsObject(), "a shader description object"))
            return false;
        CheckKeys(root, at, {"name", "properties", "subShaders", "fallback", "customEditor", "dependencies", "disableNoSubshadersMessage"});
        Name(root, at, m_Description.name);
        m_Description.fallback = Text(root, "fallback", at);
        m_Description.customEditor = Text(root, "customEditor", at);
        m_Description.disableNoSubshadersMessage = Bool(root, "disableNoSubshadersMessage", at, false);
        ForEachElement(root, "properties", at, "an array of properties", [&](const JsonValue& value, const ContentLocation& here) { ReadProperty(value, here); });
        ForEachElement(root, "dependencies", at, "an array of dependencies", [&](const JsonValue& value, const ContentLocation& here) {
            if (!Expect(value, here, value.IsObject(), "a dependency object"))
                return;
            CheckKeys(value, here, {"from", "to"});
            m_Description.dependencies.emplace_back(Text(value, "from", here), Text(value, "to", here));
        });
        ForEachElement(root, "subShaders", at, "an array of sub-shaders", [&](const JsonValue& value, const ContentLocation& here) { ReadSubShader(value, here); });
        if (m_Description.subShaders.empty() && m_Ok)
            Fail(at, "a shader has at least one sub-shader");
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Errors.push_back(at.Describe() + ": " + message); }

    template<class Each>
    void ForEachElement(const JsonValue& object, const char* key, const ContentLocation& at, const char* wanted, Each each)
    {
        const JsonValue* array = Member(object, key);
        if (array == nullptr)
            return;
        const ContentLocation here = at.Member(key);
        if (!Expect(*array, here, array->IsArray(), wanted))
            return;
        for (rapidjson::SizeType i = 0; i < array->Size(); ++i)
            each((*array)[i], here.Element(i));
    }

    bool Integer(const JsonValue& object, const char* key, const ContentLocation& at, int64_t low, int64_t high, int64_t& out)
    {
        const JsonValue* value = Member(object, key);
        if (value == nullptr)
            return false;
        if (!Expect(*value, at.Member(key), value->IsInt64(), "a whole number"))
            return false;
        if (value->GetInt64() < low || value->GetInt64() > high)
            return Fail(at.Member(key), "the number lies outside " + std::to_string(low) + " to " + std::to_string(high));
        out = value->GetInt64();
        return true;
    }

    void ReadTags(const JsonValue& object, const ContentLocation& at, ShaderDescriptionTags& tags)
    {
        const JsonValue* value = Member(object, "tags");
        if (value == nullptr)
            return;
        const ContentLocation here = at.Member("tags");
        if (!Expect(*value, here, value->IsObject(), "an object of tag texts"))
            return;
        CheckRepeatedKeys(*value, here);
        for (JsonValue::ConstMemberIterator it = value->MemberBegin(); it != value->MemberEnd(); ++it)
        {
            std::string text;
            if (String(it->value, here.Member(it->name.GetString()), text))
                tags.emplace_back(it->name.GetString(), text);
        }
    }

    void ReadProperty(const JsonValue& object, const ContentLocation& at)
    {
        if (!Expect(object, at, object.IsObject(), "a property object"))
            return;
        CheckKeys(object, at, {"name", "type", "description", "attributes", "flags", "default", "range", "dim"});
        ShaderDescriptionProperty property;
        if (!Name(object, at, property.name))
            return;
        for (const ShaderDescriptionProperty& earlier : m_Description.properties)
            if (earlier.name == property.name)
                Fail(at.Member("name"), "the property " + Quoted(property.name.c_str()) + " is described twice");
        const std::string type = Text(object, "type", at);
        bool known = false;
        for (const NamedNumber& kind : kPropertyTypes)
            if (type == kind.name)
            {
                property.type = kind.value;
                known = true;
            }
        if (!known)
        {
            Fail(at.Member("type"), "the type is \"color\", \"vector\", \"float\", \"range\" or \"texture\"");
            return;
        }
        property.description = Text(object, "description", at);
        ForEachElement(object, "attributes", at, "an array of attribute texts", [&](const JsonValue& value, const ContentLocation& here) {
            std::string text;
            if (String(value, here, text))
                property.attributes.push_back(text);
        });
        int64_t flags = 0;
        if (Integer(object, "flags", at, 0, 0xFFFFFFFFll, flags))
            property.flags = uint32_t(flags);
        const JsonValue* value = Member(object, "default");
        const ContentLocation here = at.Member("default");
        switch (property.type)
        {
            case 0:
            case 1:
                if (property.type == 0)
                    property.defaults[0] = property.defaults[1] = property.defaults[2] = property.defaults[3] = 1.0f;
                if (value != nullptr && Expect(*value, here, value->IsArray() && value->Size() == 4, "four numbers"))
                    for (rapidjson::SizeType i = 0; i < 4; ++i)
                        Float((*value)[i], here.Element(i), property.defaults[i]);
                break;
            case 2:
            case 3:
                if (value != nullptr)
                    Float(*value, here, property.defaults[0]);
                break;
            default:
                property.texture = "gray";
                if (value != nullptr)
                    String(*value, here, property.texture);
                break;
        }
        if (const JsonValue* range = Member(object, "range"))
        {
            const ContentLocation rangeAt = at.Member("range");
            if (Expect(*range, rangeAt, property.type == 3, "no range outside a range property") &&
                Expect(*range, rangeAt, range->IsArray() && range->Size() == 2, "[min, max]"))
            {
                Float((*range)[0], rangeAt.Element(0), property.defaults[1]);
                Float((*range)[1], rangeAt.Element(1), property.defaults[2]);
            }
        }
        int64_t dimension = 2;
        if (Member(object, "dim") != nullptr && Expect(object, at.Member("dim"), property.type == 4, "no dimension outside a texture property") &&
            Integer(object, "dim", at, 1, 6, dimension))
            property.dimension = int32_t(dimension);
        m_Description.properties.push_back(property);
    }

    void ReadSubShader(const JsonValue& object, const ContentLocation& at)
    {
        if (!Expect(object, at, object.IsObject(), "a sub-shader object"))
            return;
        CheckKeys(object, at, {"tags", "lod", "passes"});
        ShaderDescriptionSubShader subShader;
        ReadTags(object, at, subShader.tags);
        int64_t lod = 0;
        if (Integer(object, "lod", at, 0, 0x7FFFFFFF, lod))
            subShader.lod = int32_t(lod);
        ForEachElement(object, "passes", at, "an array of passes", [&](const JsonValue& value, const ContentLocation& here) {
            ShaderDescriptionPass pass;
            if (ReadPass(value, here, pass))
                subShader.passes.push_back(std::move(pass));
        });
        if (subShader.passes.empty() && m_Ok)
            Fail(at, "a sub-shader has at least one pass");
        m_Description.subShaders.push_back(std::move(subShader));
    }

    bool ReadPass(const JsonValue& object, const ContentLocation& at, ShaderDescriptionPass& pass)
    {
        if (!Expect(object, at, object.IsObject(), "a pass object"))
            return false;
        if (const JsonValue* use = Member(object, "usePass"))
        {
            CheckKeys(object, at, {"usePass"});
            pass.type = 1;
            if (String(*use, at.Member("usePass"), pass.useName) && pass.useName.find('/') == std::string::npos)
                Fail(at.Member("usePass"), "a borrowed pass is named \"Shader/PASS\"");
            return true;
        }
        if (const JsonValue* grab = Member(object, "grab"))
        {
            CheckKeys(object, at, {"grab", "name", "tags"});
            pass.type = 2;
            String(*grab, at.Member("grab"), pass.textureName);
            pass.name = Text(object, "name", at);
            ReadTags(object, at, pass.tags);
            return true;
        }
        CheckKeys(object, at, {"name", "tags", "state", "variants", "glsl", "metal", "channels"});
        pass.name = Text(object, "name", at);
        ReadTags(object, at, pass.tags);
        if (const JsonValue* state = Member(object, "state"))
            ReadState(*state, at.Member("state"), pass.state);
        ForEachElement(object, "variants", at, "an array of keyword lists", [&](const JsonValue& value, const ContentLocation& here) {
            std::vector<std::string> keywords;
            if (!Expect(value, here, value.IsArray(), "an array of keywords"))
                return;
            for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            {
                std::string keyword;
                if (!String(value[i], here.Element(i), keyword))
                    continue;
                if (keyword.empty() || keyword.find_first_of(" \t\r\n") != std::string::npos)
                    Fail(here.Element(i), "a keyword is one word");
                else
                    keywords.push_back(keyword);
            }
            pass.variants.push_back(keywords);
        });
        if (pass.variants.empty())
            pass.variants.emplace_back();
        ReadProgramText(object, "glsl", at, pass.glsl, pass.glslPath);
        ReadProgramText(object, "metal", at, pass.metal, pass.metalPath);
        if (pass.glslPath.empty() && pass.metalPath.empty() && m_Ok)
            Fail(at, "a pass names its programs: \"glsl\", \"metal\" or both");
        if (const JsonValue* channels = Member(object, "channels"))
            ReadChannels(*channels, at.Member("channels"), pass);
        return true;
    }

    void ReadProgramText(const JsonValue& object, const char* key, const ContentLocation& at, std::string& text, std::string& path)
    {
        std::string name;
        if (Member(object, key) == nullptr || !String(*Member(object, key), at.Member(key), name))
            return;
        path = name.empty() || name[0] == '/' ? name : m_Folder + "/" + name;
        if (!ReadContentTextFile(path, text))
            Fail(at.Member(key), "cannot read the program text " + Quoted(path.c_str()));
    }

    void ReadChannels(const JsonValue& object, const ContentLocation& at, ShaderDescriptionPass& pass)
    {
        if (!Expect(object, at, object.IsObject(), "an object of mesh channels and vertex inputs"))
            return;
        CheckRepeatedKeys(object, at);
        for (JsonValue::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        {
            const ContentLocation here = at.Member(it->name.GetString());
            int32_t channel = -1;
            for (int32_t i = 0; i < int32_t(std::size(kChannelNames)); ++i)
                if (std::strcmp(kChannelNames[i], it->name.GetString()) == 0)
                    channel = i;
            if (channel < 0)
            {
                Fail(here, "the mesh channels are \"position\", \"normal\", \"tangent\", \"color\" and \"texcoord0\" to \"texcoord7\"");
                continue;
            }
            if (!Expect(it->value, here, it->value.IsInt() && it->value.GetInt() >= 0 && it->value.GetInt() <= kMaxVertexInput,
                    "a vertex input from 0 to 12"))
                continue;
            for (const std::pair<int32_t, int32_t>& earlier : pass.channels)
                if (earlier.second == it->value.GetInt())
                    Fail(here, "two channels feed the vertex input " + std::to_string(it->value.GetInt()));
            pass.channels.emplace_back(channel, it->value.GetInt());
        }
    }

    // A number in [low, high], or the name of a float or range property.
    void Value(const JsonValue& object, const char* key, const ContentLocation& at, float low, float high, ShaderDescriptionValue& out)
    {
        if (const JsonValue* value = Member(object, key))
            Value(*value, at.Member(key), low, high, out);
    }
    void Value(const JsonValue& value, const ContentLocation& at, float low, float high, ShaderDescriptionValue& out)
    {
        if (value.IsString())
        {
            out.property.assign(value.GetString(), value.GetStringLength());
            for (const ShaderDescriptionProperty& property : m_Description.properties)
                if (property.name == out.property && (property.type == 2 || property.type == 3))
                    return;
            Fail(at, "the state names " + Quoted(out.property.c_str()) + ", which is no float or range property of the shader");
            return;
        }
        float number = 0;
        if (!Float(value, at, number))
            return;
        if (number < low || number > high)
        {
            char range[64];
            std::snprintf(range, sizeof(range), "%g to %g", double(low), double(high));
            Fail(at, std::string("the value lies outside ") + range);
            return;
        }
        out.value = number;
        out.property.clear();
    }
    // One value, or an array of two (the second defaults to the first).
    void ValuePair(const JsonValue& object, const char* key, const ContentLocation& at, float low, float high, ShaderDescriptionValue& first,
        ShaderDescriptionValue& second)
    {
        const JsonValue* value = Member(object, key);
        if (value == nullptr)
            return;
        const ContentLocation here = at.Member(key);
        if (!value->IsArray())
        {
            Value(*value, here, low, high, first);
            second = first;
            return;
        }
        if (Expect(*value, here, value->Size() == 2, "one value or two"))
        {
            Value((*value)[0], here.Element(0), low, high, first);
            Value((*value)[1], here.Element(1), low, high, second);
        }
    }

    void ReadState(const JsonValue& object, const ContentLocation& at, ShaderDescriptionState& state)
    {
        if (!Expect(object, at, object.IsObject(), "a state object"))
            return;
        CheckKeys(object, at, {"cull", "zTest", "zWrite", "zClip", "blend", "blendOp", "colorMask", "offset", "alphaToMask", "stencil", "lighting"});
        Value(object, "cull", at, 0, 2, state.cull);
        Value(object, "zTest", at, 0, 8, state.zTest);
        Value(object, "zWrite", at, 0, 1, state.zWrite);
        Value(object, "zClip", at, 0, 1, state.zClip);
        if (const JsonValue* blend = Member(object, "blend"))
        {
            const ContentLocation here = at.Member("blend");
            if (Expect(*blend, here, blend->IsArray() && (blend->Size() == 2 || blend->Size() == 4), "[src, dst] or [src, dst, srcAlpha, dstAlpha]"))
            {
                Value((*blend)[0], here.Element(0), 0, 10, state.srcBlend);
                Value((*blend)[1], here.Element(1), 0, 10, state.destBlend);
                state.srcBlendAlpha = state.srcBlend;
                state.destBlendAlpha = state.destBlend;
                if (blend->Size() == 4)
                {
                    Value((*blend)[2], here.Element(2), 0, 10, state.srcBlendAlpha);
                    Value((*blend)[3], here.Element(3), 0, 10, state.destBlendAlpha);
                }
            }
        }
        ValuePair(object, "blendOp", at, 0, 35, state.blendOp, state.blendOpAlpha);
        Value(object, "colorMask", at, 0, 15, state.colorMask);
        if (const JsonValue* offset = Member(object, "offset"))
        {
            const ContentLocation here = at.Member("offset");
            if (Expect(*offset, here, offset->IsArray() && offset->Size() == 2, "[factor, units]"))
            {
                Value((*offset)[0], here.Element(0), -1.0e6f, 1.0e6f, state.offsetFactor);
                Value((*offset)[1], here.Element(1), -1.0e6f, 1.0e6f, state.offsetUnits);
            }
        }
        Value(object, "alphaToMask", at, 0, 1, state.alphaToMask);
        state.lighting = Bool(object, "lighting", at, false);
        if (const JsonValue* stencil = Member(object, "stencil"))
        {
            const ContentLocation here = at.Member("stencil");
            if (!Expect(*stencil, here, stencil->IsObject(), "a stencil object"))
                return;
            CheckKeys(*stencil, here, {"ref", "readMask", "writeMask", "comp", "pass", "fail", "zFail"});
            state.hasStencil = true;
            Value(*stencil, "ref", here, 0, 255, state.stencilRef);
            Value(*stencil, "readMask", here, 0, 255, state.stencilReadMask);
            Value(*stencil, "writeMask", here, 0, 255, state.stencilWriteMask);
            Value(*stencil, "comp", here, 0, 8, state.stencilComp);
            Value(*stencil, "pass", here, 0, 7, state.stencilPass);
            Value(*stencil, "fail", here, 0, 7, state.stencilFail);
            Value(*stencil, "zFail", here, 0, 7, state.stencilZFail);
        }
    }

    const std::string& m_File;
    std::string m_Folder;
    ShaderDescription& m_Description;
    std::vector<std::string>& m_Errors;
};
} // namespace

std::string ShaderDescription::FileStem() const
{
    std::string stem = name;
    for (char& c : stem)
        if (c == '/')
            c = '-';
    return stem;
}

bool ReadShaderDescriptionText(const std::string& file, const std::string& folder, const std::string& text, ShaderDescription& description,
    std::vector<std::string>& errors)
{
    return ParseContentDescription(file, text, errors, [&](const JsonValue& document) {
        ShaderDescriptionReader reader(file, folder, description, errors);
        return reader.Read(document);
    });
}

bool ReadShaderDescriptionFile(const std::string& path, ShaderDescription& description, std::vector<std::string>& errors)
{
    std::string text;
    if (!ReadContentDescriptionText(path, "shader description", text, errors))
        return false;
    const size_t slash = path.rfind('/');
    return ReadShaderDescriptionText(path, slash == std::string::npos ? std::string(".") : path.substr(0, slash), text, description, errors);
}
