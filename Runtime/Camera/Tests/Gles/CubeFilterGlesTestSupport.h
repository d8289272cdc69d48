// The cube filter shaders ("Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur") and the copy blit as the
// content builder makes them from Tools/ContentBuild/Shaders and the player reads them back,
// found by name through a script mapper of the test's; cube render textures filled face by face
// and mip by mip with clears, and read back.
#pragma once
#include "Runtime/Graphics/Blit.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace cubefiltertest
{
using Colour = std::array<uint8_t, 4>;

// The modules of the binary's sprite drawing checks (the camera's with the shaders', textures'
// and 2D ones). A process sets up the batcher suites' smaller description first: these suites'
// files sort after theirs.
inline const TestModules& kCubeFilterTestModules = spritetest::kSpriteRendererTestModules;

// A shader the builder made, written out and read back as the player reads it (null when the
// build failed); the made one is destroyed.
inline Shader* ReadBackBuiltShader(Shader* made, bool madeOk, const ShaderWriteOutput& output, const char* what)
{
    dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
    if (madeOk)
        WriteObjectLayout(*made, stored);
    DestroySingleObject(made);
    EXPECT_TRUE(madeOk) << what << ": " << ::testing::PrintToString(output.errors);
    if (!madeOk)
        return nullptr;
    Shader* built = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    transfertest::MemoryData data(transfertest::Bytes(stored.begin(), stored.end()));
    LayoutBinaryReader reader;
    reader.BeginReading(data.Cacher(), 0, stored.size());
    reader.TransferObject(*built);
    reader.EndReading();
    built->ParseAndBuild();
    built->PostParse();
    return built;
}

// A built-in shader written by the builder and read back as the player reads it.
inline Shader* BuildBuiltinShader(const char* description)
{
    Shader* made = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    ShaderWriteOutput output;
    const bool madeOk = BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + description, *made, output);
    return ReadBackBuiltShader(made, madeOk, output, description);
}

// A test's own shader description built and read back the same way.
inline Shader* BuildDescribedShader(const ShaderDescription& description)
{
    Shader* made = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    ShaderWriteOutput output;
    const bool madeOk = BuildShaderFromDescription(description.name, description, *made, output);
    return ReadBackBuiltShader(made, madeOk, output, description.name.c_str());
}

// The three shaders in a mapper of their own while installed (withShaders false: an empty one).
class CubeFilterShaders
{
public:
    void Install(bool withShaders = true)
    {
        // Material and sheet textures are bound through the texture class's query (installed
        // again each time: it is idempotent, and another suite may have cleaned the class up).
        Texture::InitializeClass();
        m_MadeContext = GetGlobalShaderPassContext() == nullptr;
        if (m_MadeContext)
            CreateGlobalShaderPassContext();
        ForgetCubeFilterMaterials();
        ForgetBlitMaterials();
        m_Mapper = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
        m_Previous = GetManagerPtrFromContext(kScriptMapper);
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        if (!withShaders)
            return;
        for (const char* description : {"Internal-CubeBlend.json", "Internal-CubeCopy.json", "Internal-CubeBlur.json", "Internal-BlitCopy.json"})
            if (Shader* shader = BuildBuiltinShader(description))
            {
                m_Shaders.push_back(shader);
                m_Mapper->AddShader(PPtr<Shader>(shader), shader->GetShaderName());
            }
    }
    void Remove()
    {
        if (m_Mapper == nullptr)
            return;
        ForgetCubeFilterMaterials();
        ForgetBlitMaterials();
        SetManagerPtrInContext(kScriptMapper, m_Previous);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        m_Shaders.clear();
        DestroySingleObject(m_Mapper);
        m_Mapper = nullptr;
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
    }
    size_t Count() const { return m_Shaders.size(); }

private:
    ScriptMapper* m_Mapper = nullptr;
    Object* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    bool m_MadeContext = false;
};

// An RGBA8 cube render texture of that side, with a full mip chain when asked, created.
inline RenderTexture* MakeCube(int32_t side, bool mips)
{
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    texture->SetWidth(side);
    texture->SetHeight(side);
    texture->SetColorFormat(kRTFormatRGBA32);
    texture->SetDepthFormat(0);
    texture->SetDimension(kTexDimCUBE);
    texture->SetMipMap(mips);
    texture->SetAutoGenerateMips(false);
    texture->Create();
    texture->PostLoad(kPostLoadModeCreated);
    return texture;
}

// Every mip of face f cleared to colours[f].
inline void FillCube(GfxDevice& device, RenderTexture* texture, const Colour (&colours)[6])
{
    const int32_t mips = texture->HasMipMap() ? texture->GetMipmapCount() : 1;
    for (int32_t mip = 0; mip < mips; ++mip)
        for (int32_t face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(texture, mip, face, 0);
            const float colour[4] = {colours[face][0] / 255.0f, colours[face][1] / 255.0f, colours[face][2] / 255.0f, colours[face][3] / 255.0f};
            device.Clear(kGfxClearColor, colour, 1.0f, 0);
        }
    RenderTexture::SetActive(nullptr);
}

// The texels of one mip of one face, rows from t = 0 up, four bytes each.
inline std::vector<uint8_t> ReadCubeFace(GfxDevice& device, RenderTexture* texture, int32_t mip, int32_t face)
{
    const int32_t side = std::max(1, texture->GetWidth() >> mip);
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 0xEE);
    if (!RenderTexture::SetActive(texture, mip, face, 0))
        return {};
    ImageReference image(side, side, side * 4, kTexFormatRGBA32, rgba.data());
    if (!device.ReadbackImage(&image, 0, 0, side, side, 0, 0))
        return {};
    return rgba;
}
} // namespace cubefiltertest
