// The per-material layout of shaders whose variants' parameters are laid out by hand: the layout
// of "KestuPerMaterial", the material-texture table and each variant's bindings, and the
// sub-shaders' batching statuses.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using Fill = std::function<void(GpuProgramParameters&)>;

int32_t AddBuffer(GpuProgramParameters& params, const char* name, uint32_t size, int32_t bindIndex)
{
    GpuProgramConstantBuffer buffer;
    buffer.name = FastPropertyName(name);
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    params.GetConstantBuffers().push_back(buffer);
    return int32_t(params.GetConstantBuffers().size()) - 1;
}

void AddVector(GpuProgramParameters& params, const char* name, int32_t offset, int32_t buffer, int32_t valueType = 0)
{
    params.AddValueParam(name, offset, 0, valueType, 4, buffer, -1, nullptr);
}

class PerMaterialLayout : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }

    // One sub-shader of passCount passes named "P0", "P1"..., each with a vertex and a fragment
    // variant; the shader declares "_Color" and "_MainTex".
    static SerializedShader Parsed(const char* name, int32_t passCount)
    {
        SerializedShader parsed = passapplytest::OnePassShader(name, std::string(),
            {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}, {"_MainTex", kSerializedPropertyTexture, {}}}, passapplytest::PassRecord());
        SerializedPass pass = parsed.m_SubShaders[0].m_Passes[0];
        parsed.m_SubShaders[0].m_Passes.clear();
        for (int32_t p = 0; p < passCount; ++p)
        {
            pass.m_State.m_Name.assign(("P" + std::to_string(p)).c_str());
            parsed.m_SubShaders[0].m_Passes.push_back(pass);
        }
        return parsed;
    }

    Shader* Build(const SerializedShader& parsed)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        m_Shaders.push_back(shader);
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        return shader;
    }

    static ShaderLab::SubProgram& Variant(Shader* shader, int32_t subShader, int32_t pass, int32_t stage)
    {
        return *shader->GetShaderLabShader()->GetSubShader(subShader)->GetPass(pass)->GetState().programs[stage]->GetSubProgram(0);
    }

    // Each (pass, stage) variant's parameters afresh, then the layout again.
    static void Lay(Shader* shader, const std::vector<std::pair<std::pair<int32_t, int32_t>, Fill>>& fills)
    {
        for (const auto& fill : fills)
        {
            GpuProgramParameters& params = Variant(shader, 0, fill.first.first, fill.first.second).GetParameters();
            params = GpuProgramParameters();
            fill.second(params);
            params.MakeReady();
        }
        ASSERT_TRUE(shader->ComputePerMaterialLayout());
    }

    static int32_t Status(Shader* shader, int32_t subShader = 0)
    {
        return shader->GetShaderLabShader()->GetSubShader(subShader)->GetPerDrawLayout().status;
    }

    std::vector<Shader*> m_Shaders;
};
} // namespace

TEST_F(PerMaterialLayout, WithoutAPerMaterialBufferTheSizeStaysUnsetAndTheSubShaderCanQualify)
{
    Shader* shader = Build(Parsed("A", 1));
    Lay(shader, {{{0, 1}, [](GpuProgramParameters& p) { AddVector(p, "_Tint", 0, -1); }}});
    EXPECT_EQ(-1, shader->GetPerMaterialBufferSize());
    EXPECT_TRUE(shader->GetPerMaterialLayout().empty());
    EXPECT_EQ(0, Status(shader));
    EXPECT_TRUE(shader->IsPerMaterialLayoutCompatible());
}

TEST_F(PerMaterialLayout, BuffersOfTwoSizesKeepTheFirstsMembersAndNameThePass)
{
    Shader* shader = Build(Parsed("A", 2));
    Lay(shader, {{{0, 2}, [](GpuProgramParameters& p) {
                      const int32_t b = AddBuffer(p, "KestuPerMaterial", 64, 3);
                      AddVector(p, "_Color", 16, b);
                      AddVector(p, "_Count", 32, b, 1);
                  }},
                    {{1, 2}, [](GpuProgramParameters& p) { AddVector(p, "_Other", 0, AddBuffer(p, "KestuPerMaterial", 80, 3)); }}});
    EXPECT_EQ(14, Status(shader));
    EXPECT_FALSE(shader->IsPerMaterialLayoutCompatible());
    EXPECT_EQ(64, shader->GetPerMaterialBufferSize());
    const dynamic_array<PerMaterialLayoutEntry>& layout = shader->GetPerMaterialLayout();
    ASSERT_EQ(2u, layout.size());
    EXPECT_LT(layout[0].name.index, layout[1].name.index);
    for (const PerMaterialLayoutEntry& entry : layout)
    {
        const bool color = entry.name == FastPropertyName("_Color");
        EXPECT_EQ(color ? 16 : 32, entry.offset);
        EXPECT_EQ(color ? 0 : 1, entry.isInteger);
        EXPECT_EQ(0, entry.kind);
        EXPECT_EQ(4, entry.size);
    }
    EXPECT_EQ(3, Variant(shader, 0, 0, 2).GetBatchingBindings().perMaterialBindPoint);
    EXPECT_EQ(-1, Variant(shader, 0, 1, 2).GetBatchingBindings().perMaterialBindPoint);
}

TEST_F(PerMaterialLayout, WhereAMaterialPropertyIsDeclaredDecidesTheStatus)
{
    struct Case
    {
        const char* what;
        Fill fill;
        int32_t status;
        size_t entries;
    };
    const Case cases[] = {
        {"loose", [](GpuProgramParameters& p) { AddVector(p, "_Color", 0, -1); }, 10, 0},
        {"in the per-material buffer", [](GpuProgramParameters& p) { AddVector(p, "_Color", 0, AddBuffer(p, "KestuPerMaterial", 16, 0)); }, 0, 1},
        {"in another buffer", [](GpuProgramParameters& p) { AddVector(p, "_Color", 0, AddBuffer(p, "Other", 16, 0)); }, 9, 0},
        {"a built-in per-draw value outside its buffer", [](GpuProgramParameters& p) { AddVector(p, "kestu_SHAr", 0, AddBuffer(p, "KestuPerMaterial", 16, 0)); }, 8, 1},
        {"a loose object matrix", [](GpuProgramParameters& p) { p.AddMatrixParam("kestu_ObjectToWorld", 0, 0, 0, 4, 4, -1, -1, nullptr); }, 8, 0},
        {"a struct-typed member", [](GpuProgramParameters& p) { AddVector(p, "_Color", 0, AddBuffer(p, "KestuPerMaterial", 16, 0), 3); }, 13, 0},
        {"an unsupported per-draw member", [](GpuProgramParameters& p) { AddVector(p, "_Odd", 0, AddBuffer(p, "KestuPerDraw", 16, 0), 3); }, 12, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Shader* shader = Build(Parsed("A", 1));
        Lay(shader, {{{0, 1}, c.fill}});
        EXPECT_EQ(c.status, Status(shader));
        EXPECT_EQ(c.entries, shader->GetPerMaterialLayout().size());
    }
}

TEST_F(PerMaterialLayout, APerDrawBufferLaidOutByGroupsGivesTheSubShaderItsOffsets)
{
    Shader* shader = Build(Parsed("A", 1));
    auto perDraw = [](GpuProgramParameters& p) {
        const int32_t b = AddBuffer(p, "KestuPerDraw", 176, 5);
        p.AddMatrixParam("kestu_ObjectToWorld", 0, 0, 0, 4, 4, b, -1, nullptr);
        p.AddMatrixParam("kestu_WorldToObject", 64, 0, 0, 4, 4, b, -1, nullptr);
        AddVector(p, "kestu_LODFade", 128, b);
    };
    Lay(shader, {{{0, 1}, perDraw}, {{0, 2}, perDraw}});
    const PerDrawLayout& record = shader->GetShaderLabShader()->GetSubShader(0)->GetPerDrawLayout();
    EXPECT_EQ(0, record.status);
    EXPECT_EQ(1u, record.foundGroups);
    EXPECT_EQ(176, record.bufferSize);
    EXPECT_EQ((std::vector<int32_t>{0, -1, -1, -1, -1, -1, -1, -1, -1}), std::vector<int32_t>(record.groupOffsets, record.groupOffsets + kPerDrawGroupCount));
    EXPECT_EQ(5, Variant(shader, 0, 0, 1).GetBatchingBindings().perDrawBindPoint);
}

TEST_F(PerMaterialLayout, LightingTexturesInTwoStagesAndSharedMaterialTextures)
{
    Shader* shader = Build(Parsed("A", 1));
    Lay(shader, {{{0, 1}, [](GpuProgramParameters& p) {
                      p.AddTextureParam("kestu_Lightmap", 2, 7, false, 2, nullptr);
                      p.AddTextureParam("_MainTex", 0, 1, false, 2, nullptr);
                  }},
                    {{0, 2}, [](GpuProgramParameters& p) {
                        p.AddTextureParam("_Undeclared", 1, 1, false, 2, nullptr);
                        p.AddTextureParam("_MainTex", 3, 4, false, 2, nullptr);
                        p.AddTextureParam("kestu_SpecCube0", 5, 6, false, 4, nullptr);
                    }}});
    EXPECT_EQ(11, Status(shader));
    ASSERT_EQ(1, shader->GetMaterialTextureCount());
    EXPECT_TRUE(shader->GetMaterialTexture(0).name == FastPropertyName("_MainTex"));
    EXPECT_EQ(2, shader->GetMaterialTexture(0).dimension);
    const ShaderLab::SubProgramBatchingBindings& vertex = Variant(shader, 0, 0, 1).GetBatchingBindings();
    const ShaderLab::SubProgramBatchingBindings& fragment = Variant(shader, 0, 0, 2).GetBatchingBindings();
    ASSERT_EQ(1, vertex.materialTextureCount);
    ASSERT_EQ(1, fragment.materialTextureCount);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), (std::vector<int32_t>{vertex.materialTextures[0].index, vertex.materialTextures[0].unit, vertex.materialTextures[0].sampler}));
    EXPECT_EQ((std::vector<int32_t>{0, 3, 4}), (std::vector<int32_t>{fragment.materialTextures[0].index, fragment.materialTextures[0].unit, fragment.materialTextures[0].sampler}));
    EXPECT_EQ(1, vertex.lightingTextureCount);
    EXPECT_EQ(2 | 7 << 16, vertex.lightingTextures[2]);
    EXPECT_EQ(5 | 6 << 16, fragment.lightingTextures[5]);
    EXPECT_EQ(-1, fragment.lightingTextures[2]);
}

TEST_F(PerMaterialLayout, MoreMaterialTexturesThanTheTableHoldsLeaveTheSubShaderUnevaluated)
{
    SerializedShader parsed = Parsed("Many", 1);
    for (int32_t t = 0; t < 65; ++t)
    {
        SerializedProperty property;
        property.m_Name.assign(("_T" + std::to_string(t)).c_str());
        property.m_Type = kSerializedPropertyTexture;
        property.m_DefTexture.m_TexDim = 2;
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    Shader* shader = Build(parsed);
    LogCollector log(LogCollector::kQuietConsole);
    Lay(shader, {{{0, 2}, [](GpuProgramParameters& p) {
                      for (int32_t t = 0; t < 65; ++t)
                          p.AddTextureParam(("_T" + std::to_string(t)).c_str(), t % 16, -1, false, 2, nullptr);
                  }}});
    EXPECT_EQ(1, Status(shader));
    EXPECT_EQ(64, shader->GetMaterialTextureCount());
    EXPECT_EQ(64, Variant(shader, 0, 0, 2).GetBatchingBindings().materialTextureCount);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Shader 'Many' reads more than 64 material textures: its sub-shaders are not drawn batched", log.Entries()[0].message);
}

TEST_F(PerMaterialLayout, AFallbackCopyIsEvaluatedAgainForTheBorrowingShader)
{
    // The fallback declares "_Color", which its pass reads loose: status 10 there. The borrowing
    // shader does not declare it, so the same pass qualifies for it.
    Shader* fallback = Build(Parsed("Lender", 1));
    Lay(fallback, {{{0, 1}, [](GpuProgramParameters& p) { AddVector(p, "_Color", 0, -1); }}});
    ASSERT_EQ(10, Status(fallback));
    SerializedShader borrower;
    borrower.m_Name.assign("Borrower");
    borrower.m_FallbackName.assign("Lender");
    dynamic_array<PPtr<Shader>> dependencies(MemLabelIdentifier::Shader);
    dependencies.push_back(PPtr<Shader>(fallback));
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    m_Shaders.push_back(shader);
    shader->SetShaderLabShader(ShaderLab::BuildRuntimeShader(borrower, dependencies, true, *shader));
    ASSERT_EQ(1, shader->GetShaderLabShader()->GetSubShaderCount());
    ASSERT_TRUE(shader->GetShaderLabShader()->GetSubShader(0)->IsFromFallback());
    EXPECT_EQ(10, Status(shader));
    ASSERT_TRUE(shader->ComputePerMaterialLayout());
    EXPECT_EQ(0, Status(shader));
    EXPECT_EQ(10, Status(fallback));
}
