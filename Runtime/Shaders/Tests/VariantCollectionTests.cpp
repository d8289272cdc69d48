// Shader variant collections: their stored form read from bytes laid out by hand, and the warm-up's
// frame and pass applications on a recording null device (the draws are checked on the real
// OpenGL ES device).
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/VariantWarmUpDrawing.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace
{
using shadertest::Bytes;
using shadertest::Put;
using shadertest::PutReference;
using shadertest::PutText;

class VariantWarmUpFrames : public testing::Test
{
protected:
    VariantWarmUpFrames()
        : m_Device(kGfxRendererNull), m_Previous(IsGfxDeviceCreated() ? GetGfxDevice() : nullptr),
          m_PreviousReal(IsRealGfxDeviceCreated() ? GetRealGfxDevice() : nullptr)
    {
    }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        StaticVertexFormat::ResolveAll();
        InstallVariantWarmUpServices();
        CreateGlobalShaderPassContext();
        m_Shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        *m_Shader->GetParsedForm() = passapplytest::UnlitColor(std::string("void main() {}"));
        m_Shader->ParseAndBuild();
        m_Shader->PostParse();
    }
    void TearDown() override
    {
        for (ShaderVariantCollection* collection : m_Collections)
            DestroySingleObject(collection);
        DestroySingleObject(m_Shader);
        DestroyGlobalShaderPassContext();
        RemoveVariantWarmUpServices();
        StaticVertexFormat::ClearAll();
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    ShaderVariantCollection* Collection()
    {
        m_Collections.push_back(ProduceObject<ShaderVariantCollection>());
        return m_Collections.back();
    }

    GfxDeviceRecorder m_Device;
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
    Shader* m_Shader = nullptr;
    std::vector<ShaderVariantCollection*> m_Collections;
};
} // namespace

TEST_F(VariantWarmUpFrames, AVariantIsDrawnOnceInAFrameOfItsOwn)
{
    ShaderVariantCollection* collection = Collection();
    EXPECT_TRUE(collection->AddVariant(m_Shader, "", 0));
    EXPECT_FALSE(collection->AddVariant(m_Shader, "", 0));
    // A light mode no pass has, and one outside the table, draw nothing.
    EXPECT_TRUE(collection->AddVariant(m_Shader, "", 8));
    EXPECT_TRUE(collection->AddVariant(m_Shader, "", 99));
    EXPECT_EQ(3, collection->GetVariantCount());
    m_Device.ClearLines();
    EXPECT_EQ(1, WarmUpVariantCollection(*collection));
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(1u, m_Device.CountCalls("BeginFrame"));
    EXPECT_EQ(1u, m_Device.CountCalls("EndFrame"));
    // One pass applied; its two stages' programs made. The null device gets no geometry.
    EXPECT_EQ(1u, m_Device.CountCalls("AddSetPassCallStat"));
    EXPECT_EQ(2u, m_Device.CountCalls("CreateGpuProgram"));
    EXPECT_FALSE(m_Device.IsInsideFrame());
    m_Device.ClearLines();
    EXPECT_EQ(0, WarmUpVariantCollection(*collection));
    EXPECT_TRUE(m_Device.GetLines().empty());
}

TEST_F(VariantWarmUpFrames, InsideAFrameItDrawsThereAndOutsideAValidStateNothing)
{
    ShaderVariantCollection* inside = Collection();
    inside->AddVariant(m_Shader, "FOG_EXP", 0);
    m_Device.BeginFrame();
    m_Device.ClearLines();
    EXPECT_EQ(1, WarmUpVariantCollection(*inside));
    EXPECT_EQ(0u, m_Device.CountCalls("BeginFrame") + m_Device.CountCalls("EndFrame"));
    EXPECT_TRUE(m_Device.IsInsideFrame());
    m_Device.EndFrame();

    ShaderVariantCollection* refused = Collection();
    refused->AddVariant(m_Shader, "", 0);
    m_Device.SetValidState(false);
    m_Device.ClearLines();
    EXPECT_EQ(0, WarmUpVariantCollection(*refused));
    EXPECT_EQ(1u, m_Device.CountCalls("BeginFrame"));
    EXPECT_EQ(1u, m_Device.CountCalls("EndFrame"));
    EXPECT_EQ(0u, m_Device.CountCalls("AddSetPassCallStat"));
    EXPECT_TRUE(refused->IsWarmedUp());
    m_Device.SetValidState(true);
    // An empty collection draws nothing and opens no frame.
    m_Device.ClearLines();
    EXPECT_EQ(0, WarmUpVariantCollection(*Collection()));
    EXPECT_TRUE(m_Device.GetLines().empty());
}

TEST_F(VariantWarmUpFrames, TheStoredFormIsReadFromBytesLaidOutByHand)
{
    Bytes bytes;
    PutText(bytes, "Preload");
    Put(bytes, 2); // two shaders, the second first in the file
    PutReference(bytes, 987654);
    Put(bytes, 0);
    PutReference(bytes, m_Shader->GetInstanceID());
    Put(bytes, 2);
    PutText(bytes, "FOG_EXP _A");
    Put(bytes, 0);
    PutText(bytes, "");
    Put(bytes, 8);
    shadertest::MemoryData data(bytes);
    ShaderVariantCollection* collection = Collection();
    LayoutBinaryReader reader;
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(*collection);
    EXPECT_EQ(bytes.size(), reader.EndReading());
    collection->PostLoad(0);
    EXPECT_STREQ("Preload", collection->GetName());
    const dynamic_array<ShaderVariantEntry>& shaders = collection->GetShaders();
    ASSERT_EQ(2u, shaders.size());
    const ShaderVariantEntry& entry = shaders[0].first.GetInstanceID() == m_Shader->GetInstanceID() ? shaders[0] : shaders[1];
    ASSERT_EQ(2u, entry.second.variants.size());
    EXPECT_EQ(0, entry.second.variants[0].passType);
    ShaderKeywordSet expected;
    ParseShaderKeywordString("_A FOG_EXP", expected);
    EXPECT_TRUE(expected == entry.second.variants[0].keywordSet);
    EXPECT_EQ(8, entry.second.variants[1].passType);
    // Ordered by shader; the listed one that does not load is skipped by the warm-up.
    EXPECT_LT(shaders[0].first.GetInstanceID(), shaders[1].first.GetInstanceID());
    EXPECT_EQ(1, WarmUpVariantCollection(*collection));
}

TEST_F(VariantWarmUpFrames, CountsPastTheBytesAreRefused)
{
    Bytes bytes;
    PutText(bytes, "Broken");
    Put(bytes, 0x40000000u);
    shadertest::MemoryData data(bytes);
    ShaderVariantCollection* collection = Collection();
    LayoutBinaryReader reader;
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(*collection);
    reader.EndReading();
    EXPECT_TRUE(collection->GetShaders().empty());
}
