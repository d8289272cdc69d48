// Test hooks of the graphics tests: device format support and video memory, readability, wrap
// modes and object counts of textures, and probes of meshes, shaders and materials.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include <set>

namespace
{
// Test hooks: the device's support of a graphics format (usage bits; answers the previous
// bits) and a texture's readability.
int32_t Graphics_SetFormatUsages(int32_t format, int32_t usages)
{
    if (format < 0 || format >= kGraphicsFormatCount)
        return 0;
    const uint32_t previous = GetGraphicsCaps().formatUsages[format];
    GetGraphicsCaps().formatUsages[format] = static_cast<uint32_t>(usages);
    return static_cast<int32_t>(previous);
}

// Test hook: the capabilities' video memory in megabytes; answers the previous amount.
float Graphics_SetVideoMemory(float megabytes)
{
    const float previous = GetGraphicsCaps().videoMemoryMB;
    GetGraphicsCaps().videoMemoryMB = megabytes;
    return previous;
}

// Test hook: the native texture's wrap mode (all three axes).
void Graphics_SetWrapMode(ScriptingObjectPtr texture, int32_t mode)
{
    CoreBindingReceiver<Texture>(texture).SetWrapMode(mode);
}

// Textures and meshes are the engine's own: the readability is set on them.
void Graphics_SetReadable(ScriptingObjectPtr object, ScriptingBool readable)
{
    Object* native = ScriptingObjectToNative<Object>(reinterpret_cast<ScriptingObjectPtr>(object));
    if (native != nullptr && native->Is<Mesh>())
        static_cast<Mesh*>(native)->SetIsReadable(readable != 0);
    else if (native != nullptr && native->Is<Texture2DArray>())
        static_cast<Texture2DArray*>(native)->SetIsReadable(readable != 0);
    else if (native != nullptr && native->Is<CubemapArray>())
        static_cast<CubemapArray*>(native)->SetIsReadable(readable != 0);
    else
        CoreBindingReceiver<Texture2D>(object).SetIsReadable(readable != 0);
}

// Test hook: how many textures of every kind exist.
int32_t Graphics_TextureCount()
{
    dynamic_array<Object*, 0> textures(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Texture>(), textures, false);
    return int32_t(textures.size());
}

// Test hook: how many 2D textures exist.
int32_t Graphics_Texture2DCount()
{
    dynamic_array<Object*, 0> textures(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Texture2D>(), textures, false);
    return int32_t(textures.size());
}

// The render texture's eleven fields as the native side holds them; the script's descriptor
// must match them word for word.
ScriptingArrayPtr Graphics_RenderTextureFields(ScriptingObjectPtr texture)
{
    const RenderTextureDesc& desc = CoreBindingReceiver<RenderTexture>(texture).GetRenderTextureDesc();
    ScriptingClassPtr intClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
    ScriptingArrayPtr fields = ScriptingArrayNew(intClass, 4, 11);
    memcpy(ScriptingArrayElementPtr(fields, 0, 4), &desc, sizeof(desc));
    return fields;
}

// Test hook: the native mesh's submesh count (bounds recalculated).
void Graphics_SetSubMeshCount(ScriptingObjectPtr mesh, int32_t count)
{
    CoreBindingReceiver<Mesh>(mesh).SetSubMeshCount(uint32_t(count), true);
}

// Test hook: the native mesh's local bounds (centre, extents).
void Graphics_MeshBounds(ScriptingObjectPtr mesh, AABB* bounds)
{
    *bounds = CoreBindingReceiver<Mesh>(mesh).GetLocalAABB();
}

// Test hooks: a real shader (one sub-shader of two grab passes) declaring these properties (a name ending in "Color" a colour of
// (1, 1, 1, 1), one ending in "Tex" a 2D texture, any other a float of 0), a material's saved
// float (NaN when it has none), whether it has a keyword, and a compute shader with these kernels.
ScriptingObjectPtr Graphics_NewShader(ScriptingArrayPtr propertyNames)
{
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name.assign("Test/Declared");
    for (int64_t i = 0; i < ScriptingArrayLength(propertyNames); ++i)
    {
        ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(propertyNames, static_cast<int32_t>(i)));
        const std::string text = ScriptingStringToUTF8(name).c_str();
        SerializedProperty property;
        property.m_Name.assign(text.c_str());
        const auto endsWith = [&text](const char* suffix) { return text.size() >= std::strlen(suffix) && text.compare(text.size() - std::strlen(suffix), std::string::npos, suffix) == 0; };
        property.m_Type = endsWith("Color") ? kSerializedPropertyColor : endsWith("Tex") ? kSerializedPropertyTexture : kSerializedPropertyFloat;
        if (property.m_Type == kSerializedPropertyColor)
            std::fill(std::begin(property.m_DefValue), std::end(property.m_DefValue), 1.0f);
        property.m_DefTexture.m_TexDim = 2;
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    // Two grab passes: a sub-shader every device supports, without programs.
    SerializedSubShader subShader;
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    subShader.m_Passes.push_back(grab);
    subShader.m_Passes.push_back(grab);
    parsed.m_SubShaders.push_back(subShader);
    shader->ParseAndBuild();
    shader->PostParse();
    return GetOrCreateScriptingWrapper(shader);
}

// Test hook: a sprite on the texture (or none) with a quad over its rectangle around the pivot,
// in world units, indices 0 1 2 2 1 3, and the given texture part and settings.
ScriptingObjectPtr Graphics_NewSprite(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit, const Vector4f* border,
    const Rectf* textureRect, const Vector4f* uvTransform, int32_t settings)
{
    Sprite* sprite = ProduceObject<Sprite>();
    sprite->SetRect(*rect);
    sprite->SetPivot(*pivot);
    sprite->SetPixelsToUnits(pixelsPerUnit);
    sprite->SetBorder(*border);
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = ScriptingObjectToNative<Texture2D>(texture);
    data.textureRect = *textureRect;
    data.uvTransform = *uvTransform;
    data.settingsRaw = uint32_t(settings);
    SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
    const float left = -pivot->x * rect->width / pixelsPerUnit;
    const float bottom = -pivot->y * rect->height / pixelsPerUnit;
    SetSpriteQuadMesh(*mesh, left, bottom, left + rect->width / pixelsPerUnit, bottom + rect->height / pixelsPerUnit);
    mesh->Release();
    sprite->PostLoad(0);
    return GetOrCreateScriptingWrapper(sprite);
}

// The sprite's texture-rectangle reader, which a tightly packed sprite must not reach.
[[maybe_unused]] const bool s_TextureRectCounted = CountManagedCalls("KestuEngine.Sprite:GetTextureRect");

float Graphics_MaterialFloat(ScriptingObjectPtr material, int32_t name)
{
    const Material& native = CoreBindingReceiver<Material>(material);
    FastPropertyName property;
    property.index = name;
    const float* saved = native.GetSavedProperties().FindFloat(property);
    return saved != nullptr ? *saved : NAN;
}

ScriptingBool Graphics_MaterialHasKeyword(ScriptingObjectPtr material, ScriptingStringPtr keyword)
{
    return CoreBindingReceiver<Material>(material).IsKeywordEnabled(ScriptingStringToUTF8(keyword).c_str());
}

ScriptingObjectPtr Graphics_NewComputeShader(ScriptingArrayPtr kernelNames)
{
    ComputeShader* shader = ProduceObject<ComputeShader>();
    GfxDevice* device = GetUncheckedGfxDevice();
    ComputeShaderVariant& variant = shader->GetVariants().push_back();
    variant.targetRenderer = device != nullptr ? int32_t(device->GetRenderer()) : 0;
    for (int64_t i = 0; i < ScriptingArrayLength(kernelNames); ++i)
    {
        ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(kernelNames, static_cast<int32_t>(i)));
        variant.kernels.push_back().name.Init(ScriptingStringToUTF8(name).c_str());
    }
    if (device != nullptr)
        shader->CreateKernels(*device);
    return GetOrCreateScriptingWrapper(shader);
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kTextureFakes[] = {
    FAKE("KestuTest.Graphics::SetFormatUsages", Graphics_SetFormatUsages),
    FAKE("KestuTest.Graphics::SetVideoMemory", Graphics_SetVideoMemory),
    FAKE("KestuTest.Graphics::SetReadable", Graphics_SetReadable),
    FAKE("KestuTest.Graphics::Texture2DCount", Graphics_Texture2DCount),
    FAKE("KestuTest.Graphics::TextureCount", Graphics_TextureCount),
    FAKE("KestuTest.Graphics::SetWrapMode", Graphics_SetWrapMode),
    FAKE("KestuTest.Graphics::RenderTextureFields", Graphics_RenderTextureFields),
};
ManagedFakeFamily s_TextureFakes("textures", kTextureFakes);

const ManagedFake kMeshMaterialFakes[] = {
    FAKE("KestuTest.Graphics::SetSubMeshCount", Graphics_SetSubMeshCount),
    FAKE("KestuTest.Graphics::MeshBounds", Graphics_MeshBounds),
    FAKE("KestuTest.Graphics::NewShader", Graphics_NewShader),
    FAKE("KestuTest.Graphics::NewSprite", Graphics_NewSprite),
    FAKE("KestuTest.Graphics::MaterialFloat", Graphics_MaterialFloat),
    FAKE("KestuTest.Graphics::MaterialHasKeyword", Graphics_MaterialHasKeyword),
    FAKE("KestuTest.Graphics::NewComputeShader", Graphics_NewComputeShader),
};
ManagedFakeFamily s_MeshMaterialFakes("meshes", kMeshMaterialFakes);
}
