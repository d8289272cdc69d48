#include "Tools/ContentBuild/VariantCollectionWriter.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
class VariantCollectionReader : public ContentJsonChecks
{
public:
    VariantCollectionReader(const DescribedAsset& asset, ContentDescription& description) : m_Asset(asset), m_Description(description) {}

    bool Write(const JsonValue& variants, ShaderVariantCollection& collection, const ContentShaderFinder& findShader)
    {
        const std::string owner = "variant collection '" + m_Asset.name + "'";
        const ContentLocation at = m_Asset.at.Member("variants");
        if (!Expect(variants, at, variants.IsArray(), "an array of variants"))
            return false;
        for (rapidjson::SizeType i = 0; i < variants.Size(); ++i)
        {
            const JsonValue& variant = variants[i];
            const ContentLocation where = at.Element(i);
            if (!Expect(variant, where, variant.IsObject(), "an object with \"shader\", \"keywords\" and \"passType\""))
                continue;
            CheckKeys(variant, where, {"shader", "keywords", "passType"});
            std::string shaderName;
            const JsonValue* name = Member(variant, "shader");
            if (name == nullptr)
            {
                Fail(where, owner + ": a variant names its \"shader\"");
                continue;
            }
            if (!String(*name, where.Member("shader"), shaderName))
                continue;
            Shader* shader = findShader(shaderName);
            if (shader == nullptr)
            {
                Fail(where.Member("shader"), owner + ": the build writes no shader '" + shaderName + "'");
                continue;
            }
            int32_t passType = 0;
            if (const JsonValue* type = Member(variant, "passType"))
            {
                if (type->IsInt() && type->GetInt() >= 0 && type->GetInt() < kShaderLightModeCount)
                    passType = type->GetInt();
                else
                {
                    Fail(where.Member("passType"), owner + ": the pass type is a light mode from 0 to 14");
                    continue;
                }
            }
            std::string keywords;
            bool wordsOk = true;
            if (const JsonValue* list = Member(variant, "keywords"))
            {
                const ContentLocation listAt = where.Member("keywords");
                if (!Expect(*list, listAt, list->IsArray(), "an array of keyword names"))
                    continue;
                for (rapidjson::SizeType k = 0; k < list->Size(); ++k)
                {
                    std::string keyword;
                    if (!String((*list)[k], listAt.Element(k), keyword))
                    {
                        wordsOk = false;
                        continue;
                    }
                    if (keyword.empty() || keyword.find_first_of(" \t\r\n") != std::string::npos)
                    {
                        Fail(listAt.Element(k), owner + ": a keyword is one word");
                        wordsOk = false;
                        continue;
                    }
                    keywords += (keywords.empty() ? "" : " ") + keyword;
                }
            }
            if (wordsOk && !collection.AddVariant(shader, keywords.c_str(), passType))
                Fail(where, owner + ": the variant is listed twice");
        }
        return m_Ok;
    }

protected:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

private:
    const DescribedAsset& m_Asset;
    ContentDescription& m_Description;
};
} // namespace

bool WriteVariantCollectionAsset(const DescribedAsset& asset, ShaderVariantCollection& collection, const ContentShaderFinder& findShader,
    ContentDescription& description)
{
    if (asset.variants == nullptr)
        return true;
    VariantCollectionReader reader(asset, description);
    return reader.Write(*asset.variants, collection, findShader);
}
