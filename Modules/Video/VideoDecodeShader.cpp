#include "Modules/Video/VideoDecodeShader.h"
#include <cctype>
#include <cstring>
#include "Modules/Video/VideoMediaOutput.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const char* const kShaderName = "Hidden/VideoDecode";
// The conversion passes' variant that hands on linear colour.
const char* const kLinearColorSpaceKeyword = "KESTU_LINEAR_COLORSPACE";
const char* const kPassNames[] = {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA"};

struct DecodeShaderState
{
    bool built = false;
    VideoDecodePassEntry entries[kVideoDecodePassCount];
    VideoDecodePassEntry composite;
    Material* material = nullptr;
    // The material may be gone already when the player's objects are cleaned up first.
    int32_t materialID = 0;
};

DecodeShaderState& GetState()
{
    static DecodeShaderState state;
    return state;
}

struct DecodeProperties
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName secondTex{"_SecondTex"};
    FastPropertyName thirdTex{"_ThirdTex"};
    FastPropertyName alphaParam{"_AlphaParam"};
    FastPropertyName rightEyeUVOffset{"_RightEyeUVOffset"};
};

const DecodeProperties& GetProperties()
{
    static const DecodeProperties properties;
    return properties;
}

bool SameNameIgnoringCase(const basic_string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Material* CreateDecodeMaterial()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderName) : nullptr;
    BuiltinShaderSettings settings;
    settings.m_Shader = PPtr<Shader>(shader != nullptr ? shader->GetInstanceID() : 0);
    settings.m_Mode = 1;
    Material* material = nullptr;
    if (shader != nullptr)
        GraphicsSettings::CreateBuiltinShaderMaterial(settings, material, 1);
    if (material == nullptr)
    {
        ErrorStringMsg("Could not find material %s", kShaderName);
        return nullptr;
    }
    Shader* materialShader = material->GetShader();
    if (materialShader == nullptr)
        ErrorStringMsg("Material %s contains no shader.", material->GetName());
    else if (materialShader->GetShaderLabShader() == nullptr)
        ErrorStringMsg("Shader %s in material %s contains no internal shader.", materialShader->GetName(), kShaderName);
    return material;
}

DecodeShaderState& BuildTable()
{
    DecodeShaderState& state = GetState();
    if (state.built)
        return state;
    // The table takes no lock: it belongs to the main thread.
    Assert(Thread::CurrentThreadIsMainThread());
    state.built = true;
    state.material = CreateDecodeMaterial();
    state.materialID = state.material != nullptr ? state.material->GetInstanceID() : 0;
    if (state.material != nullptr)
    {
        for (int32_t entry = 0; entry <= kVideoDecodeFlipSemiPlanarYCbCrAToRGBA; ++entry)
            state.entries[entry] = FindDecodePass(state.material, kPassNames[entry]);
        state.composite = FindDecodePass(state.material, "Composite_RGBA_TO_RGBA");
    }
    return state;
}
}

VideoDecodePassEntry FindDecodePass(Material* material, const char* name)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader != nullptr)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            if (SameNameIgnoringCase(subShader->GetPass(i)->GetName(), name))
                return VideoDecodePassEntry{i, material};
    ErrorStringMsg("Could not find video decode shader pass %s in shader %s", name, shader != nullptr ? shader->GetName() : "<not found>");
    return VideoDecodePassEntry();
}

VideoDecodePassEntry GetDecodePass(int32_t entry)
{
    if (entry < 0 || entry >= kVideoDecodePassCount)
        return VideoDecodePassEntry();
    return BuildTable().entries[entry];
}

void PrewarmDecodeShader()
{
    GetDecodePass(kVideoDecodeYCbCrToRGB1);
}

bool IsDecodeShaderAvailable()
{
    return GetDecodePass(kVideoDecodeYCbCrToRGB1).material != nullptr;
}

bool BlitDecodePass(int32_t entry, Texture* source, Texture* destination)
{
    const VideoDecodePassEntry pass = GetDecodePass(entry);
    if (pass.material == nullptr || pass.pass < 0 || !IsGfxDeviceCreated())
        return false;
    const DecodeProperties& properties = GetProperties();
    pass.material->SetFloat(properties.alphaParam, 1.0f);
    pass.material->SetVector(properties.rightEyeUVOffset, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    pass.material->SetTexture(properties.mainTex, source);
    // The movie's pixels are gamma-encoded colour. In linear colour space the conversion passes
    // hand on linear colour, as every shader does: the player's texture is an sRGB render
    // texture (read-write mode 2), which stores what is written encoded and decodes it when it
    // is sampled; a linear target stores it as it is.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    if (linear != pass.material->IsKeywordEnabled(kLinearColorSpaceKeyword))
    {
        if (linear)
            pass.material->EnableKeyword(kLinearColorSpaceKeyword);
        else
            pass.material->DisableKeyword(kLinearColorSpaceKeyword);
    }
    RenderTexture* target = destination != nullptr && destination->Is<RenderTexture>() ? static_cast<RenderTexture*>(destination) : nullptr;
    if (target != nullptr)
        target->DiscardContents(true, true);

    GfxDevice& device = *GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    RenderTexture::SetActive(target);
    {
        SavedDeviceMatrices saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        ShaderPassContext context(MemLabelIdentifier::Video);
        pass.material->SetPass(pass.pass, context);
        device.ImmediateBegin(kPrimitiveQuads, 0);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        device.ImmediateTexCoordAll(0.0f, 0.0f, 0.0f);
        device.ImmediateVertex(0.0f, 0.0f, 0.1f);
        device.ImmediateTexCoordAll(0.0f, 1.0f, 0.0f);
        device.ImmediateVertex(0.0f, 1.0f, 0.1f);
        device.ImmediateTexCoordAll(1.0f, 1.0f, 0.0f);
        device.ImmediateVertex(1.0f, 1.0f, 0.1f);
        device.ImmediateTexCoordAll(1.0f, 0.0f, 0.0f);
        device.ImmediateVertex(1.0f, 0.0f, 0.1f);
        device.ImmediateEnd();
    }
    RenderTexture::SetActive(previous, 0, -1, 0);
    return true;
}

bool BlitDecodePassWithSecond(int32_t entry, Texture* source, Texture* second, Texture* destination)
{
    const VideoDecodePassEntry pass = GetDecodePass(entry);
    if (pass.material != nullptr)
        pass.material->SetTexture(GetProperties().secondTex, second);
    return BlitDecodePass(entry, source, destination);
}

bool BlitDecodePassWithThird(int32_t entry, Texture* source, Texture* second, Texture* third, Texture* destination)
{
    const VideoDecodePassEntry pass = GetDecodePass(entry);
    if (pass.material != nullptr && entry >= kVideoDecodeYCbCrToRGB1 && entry <= kVideoDecodeYCbCrAToRGBA)
        pass.material->SetTexture(GetProperties().thirdTex, third);
    return BlitDecodePassWithSecond(entry, source, second, destination);
}

bool CompositeToCamera(Texture* texture, int32_t layout, float xA, float yA, float xB, float yB, float z, float uA, float vA, float uB, float vB, float alpha)
{
    const VideoDecodePassEntry pass = BuildTable().composite;
    if (pass.material == nullptr || pass.pass < 0 || !IsGfxDeviceCreated())
        return true;
    const DecodeProperties& properties = GetProperties();
    pass.material->SetTexture(properties.mainTex, texture);
    pass.material->SetFloat(properties.alphaParam, alpha);
    float offsetX = 0.0f, offsetY = 0.0f;
    if (layout == 1)
    {
        offsetX = (uB - uA) * 0.5f;
        uB = uA + offsetX;
    }
    else if (layout == 2)
    {
        offsetY = (vB - vA) * -0.5f;
        vA = vA - offsetY;
    }
    pass.material->SetVector(properties.rightEyeUVOffset, Vector4f(offsetX, offsetY, 0.0f, 0.0f));
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext context(MemLabelIdentifier::Video);
    pass.material->SetPass(pass.pass, context);
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(uA, vA, 0.0f);
    device.ImmediateVertex(xA, yA, z);
    device.ImmediateTexCoordAll(uA, vB, 0.0f);
    device.ImmediateVertex(xA, yB, z);
    device.ImmediateTexCoordAll(uB, vB, 0.0f);
    device.ImmediateVertex(xB, yB, z);
    device.ImmediateTexCoordAll(uB, vA, 0.0f);
    device.ImmediateVertex(xB, yA, z);
    device.ImmediateEnd();
    pass.material->SetTexture(properties.mainTex, nullptr);
    return true;
}

void ReleaseDecodeShader()
{
    DecodeShaderState& state = GetState();
    if (Object* material = state.materialID != 0 ? DereferenceInstanceID(state.materialID) : nullptr)
        DestroySingleObject(material);
    state = DecodeShaderState();
}

void ReleaseFrameImageList(VideoFrameList& list)
{
    while (VideoClipImage* frame = list.first)
    {
        list.Unlink(frame);
        KESTU_DELETE(frame, MemLabelIdentifier::Video);
    }
}

void ReleaseFrameImageListLater(int32_t eventID, void* data)
{
    (void)eventID;
    VideoFrameList* list = static_cast<VideoFrameList*>(data);
    ReleaseFrameImageList(*list);
    KESTU_DELETE(list, MemLabelIdentifier::Video);
}
