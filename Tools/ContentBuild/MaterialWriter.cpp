#include "Tools/ContentBuild/MaterialWriter.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/ContentBuild/ContentFieldValues.h"

namespace
{
class MaterialReader : public ContentJsonChecks
{
public:
    MaterialReader(const DescribedAsset& asset, ContentDescription& description) : m_Asset(asset), m_Description(description) {}

    bool Write(const JsonValue& value, Material& material, const ContentShaderFinder& findShader, ContentReferenceResolver& references)
    {
        const ContentLocation& at = m_Asset.at;
        m_Owner = "material '" + m_Asset.name + "'";
        if (const JsonValue* name = Member(value, "shader"))
        {
            std::string shaderName;
            if (String(*name, at.Member("shader"), shaderName))
            {
                m_Shader = findShader(shaderName);
                if (m_Shader == nullptr)
                    Fail(at.Member("shader"), m_Owner + ": the build writes no shader '" + shaderName + "'");
                else
                    material.SetShader(m_Shader);
            }
        }
        KestuPropertySheet& saved = material.GetWritableSavedProperties();
        ForEach(value, "floats", [&](const char* name, const JsonValue& entry, const ContentLocation& where) {
            float number = 0.0f;
            if (Float(entry, where, number) && Declares(name, kSerializedPropertyFloat, kSerializedPropertyRange, "float", where))
                saved.GetOrAddFloat(FastPropertyName(name), number) = number;
        });
        ForEach(value, "colors", [&](const char* name, const JsonValue& entry, const ContentLocation& where) {
            float channels[4] = {};
            if (Floats(entry, where, channels, 4, "[r, g, b, a]") && Declares(name, kSerializedPropertyColor, kSerializedPropertyVector, "colour", where))
                saved.GetOrAddColor(FastPropertyName(name), ColorRGBAf()) = ColorRGBAf(channels[0], channels[1], channels[2], channels[3]);
        });
        ForEach(value, "textures", [&](const char* name, const JsonValue& entry, const ContentLocation& where) {
            if (!Expect(entry, where, entry.IsObject(), "an object with \"asset\", \"scale\" and \"offset\""))
                return;
            CheckKeys(entry, where, {"asset", "scale", "offset"});
            KestuTexEnv texEnv;
            if (Member(entry, "scale") != nullptr)
                Floats(*Member(entry, "scale"), where.Member("scale"), &texEnv.m_Scale.x, 2, "[x, y]");
            if (Member(entry, "offset") != nullptr)
                Floats(*Member(entry, "offset"), where.Member("offset"), &texEnv.m_Offset.x, 2, "[x, y]");
            if (Member(entry, "asset") != nullptr)
            {
                std::string problem;
                const int32_t texture = references.Resolve(entry, "Texture", problem);
                if (texture == 0)
                {
                    Fail(where.Member("asset"), IsContentConsequence(problem) ? problem : m_Owner + ": " + problem);
                    return;
                }
                texEnv.m_Texture = PPtr<Object>(texture);
            }
            if (Declares(name, kSerializedPropertyTexture, kSerializedPropertyTexture, "texture", where))
                saved.GetOrAddTexEnv(FastPropertyName(name)) = texEnv;
        });
        if (const JsonValue* keywords = Member(value, "keywords"))
        {
            const ContentLocation where = at.Member("keywords");
            if (Expect(*keywords, where, keywords->IsArray(), "an array of keyword names"))
                for (rapidjson::SizeType i = 0; i < keywords->Size(); ++i)
                {
                    std::string keyword;
                    const ContentLocation element = where.Element(i);
                    if (!String((*keywords)[i], element, keyword))
                        continue;
                    if (keyword.empty() || keyword.find_first_of(" \t\r\n") != std::string::npos)
                        Fail(element, m_Owner + ": a keyword is one word");
                    else
                        material.EnableKeyword(keyword.c_str());
                }
        }
        if (const JsonValue* queue = Member(value, "renderQueue"))
        {
            if (queue->IsInt() && (queue->GetInt() == -1 || (queue->GetInt() >= 0 && queue->GetInt() <= 5000)))
                material.SetCustomRenderQueue(queue->GetInt());
            else
                Fail(at.Member("renderQueue"), m_Owner + ": the render queue is -1 (the shader's) or a whole number from 0 to 5000");
        }
        ForEach(value, "tags", [&](const char* name, const JsonValue& entry, const ContentLocation& where) {
            std::string text;
            if (String(entry, where, text))
                material.SetTag(GetShaderTagID(name), GetShaderTagID(text.c_str()));
        });
        return m_Ok;
    }

protected:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

private:
    template<class Function>
    void ForEach(const JsonValue& value, const char* key, Function function)
    {
        const JsonValue* map = Member(value, key);
        if (map == nullptr)
            return;
        const ContentLocation where = m_Asset.at.Member(key);
        if (!Expect(*map, where, map->IsObject(), "an object of property names"))
            return;
        CheckRepeatedKeys(*map, where);
        for (auto it = map->MemberBegin(); it != map->MemberEnd(); ++it)
            function(it->name.GetString(), it->value, where.Member(it->name.GetString()));
    }

    bool Floats(const JsonValue& value, const ContentLocation& at, float* out, rapidjson::SizeType count, const char* form)
    {
        if (!Expect(value, at, value.IsArray() && value.Size() == count, form))
            return false;
        bool ok = true;
        for (rapidjson::SizeType i = 0; i < count; ++i)
            ok = Float(value[i], at.Element(i), out[i]) && ok;
        return ok;
    }

    // Whether the shader declares the property as one of the two kinds; reported when not.
    bool Declares(const char* name, int32_t kind, int32_t otherKind, const char* kindName, const ContentLocation& at)
    {
        if (m_Shader == nullptr)
        {
            // Without a shader nothing is declared; a shader that was refused is reported already.
            if (Member(*m_Asset.material, "shader") == nullptr)
                Fail(at, m_Owner + ": a material without a shader has no properties");
            else
                Fail(at, std::string());
            return false;
        }
        if (const SerializedShader* parsed = m_Shader->GetParsedForm())
            for (const SerializedProperty& property : parsed->m_PropInfo.m_Props)
                if (std::strcmp(property.m_Name.c_str(), name) == 0 && (property.m_Type == kind || property.m_Type == otherKind))
                    return true;
        return Fail(at, m_Owner + ": shader '" + m_Shader->GetShaderName() + "' has no " + kindName + " property '" + name + "'");
    }

    const DescribedAsset& m_Asset;
    ContentDescription& m_Description;
    std::string m_Owner;
    Shader* m_Shader = nullptr;
};
} // namespace

bool WriteMaterialAsset(const DescribedAsset& asset, Material& material, const ContentShaderFinder& findShader, ContentReferenceResolver& references,
    ContentDescription& description)
{
    if (asset.material == nullptr)
        return true;
    MaterialReader reader(asset, description);
    return reader.Write(*asset.material, material, findShader, references);
}
