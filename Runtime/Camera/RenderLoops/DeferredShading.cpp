#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightmapBindings.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/IntroSort.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
constexpr int32_t kLightModeDeferred = 10;
constexpr int32_t kNoSubShader = -1;
constexpr uint16_t kLastLightmapIndex = 0xFFFD;
// The screen-space shadow collection activates its target with these flags, as the forward
// loop's does.
constexpr uint32_t kDeferredScreenSpaceActivationFlags = 32;
constexpr int32_t kStereoCubemapKeywordBit = 31;
constexpr int32_t kGBufferColorFormat = 0;
constexpr int32_t kGBufferWideColorFormat = 8;
constexpr int32_t kGBufferWideGraphicsFormat = 75;
// Set-active flags of the G-buffer: colour only, or colour, depth and stencil cleared.
constexpr uint32_t kGBufferActivateColorOnly = 5;
constexpr uint32_t kGBufferActivateAll = 13;
constexpr uint32_t kCameraClearNothing = 4;
constexpr int32_t kDeferredReflectionsBuiltinType = 14;
// A 24-bit depth buffer.
constexpr int32_t kDeferredDepthCopyFormat = 2;

FastPropertyName DeferredName(const char* text)
{
    return FastPropertyName(text);
}

struct DeferredNames
{
    FastPropertyName lightBuffer = DeferredName("_LightBuffer");
    FastPropertyName stencilNonBackground = DeferredName("_StencilNonBackground");
    FastPropertyName cameraDepth = DeferredName("_CameraDepthTexture");
    FastPropertyName cameraNormals = DeferredName("_CameraNormalsTexture");
    FastPropertyName lastCameraDepth = DeferredName("_LastCameraDepthTexture");
    FastPropertyName lastCameraNormals = DeferredName("_LastCameraNormalsTexture");
    FastPropertyName reflections = DeferredName("_CameraReflectionsTexture");
    FastPropertyName gbuffer[kGBufferTargetCount] = {DeferredName("_CameraGBufferTexture0"), DeferredName("_CameraGBufferTexture1"), DeferredName("_CameraGBufferTexture2"),
        DeferredName("_CameraGBufferTexture3"), DeferredName("_CameraGBufferTexture4")};
    FastPropertyName srcBlend = DeferredName("_SrcBlend");
    FastPropertyName dstBlend = DeferredName("_DstBlend");
    FastPropertyName ambient = DeferredName("kestu_Ambient");
};

const DeferredNames& DeferredPropertyNames()
{
    static const DeferredNames s_Names;
    return s_Names;
}

int32_t DeferredVectorSlot(const char* name)
{
    int32_t slot = -1;
    BuiltinPropertyNameIndex::FindVector(name, &slot);
    return slot;
}

int32_t DeferredMatrixSlot(const char* name)
{
    int32_t slot = -1;
    BuiltinPropertyNameIndex::FindMatrix(name, &slot);
    return slot;
}

void SetDeferredBuiltinVector(GfxDevice& device, int32_t slot, const Vector4f& value)
{
    if (slot < 0)
        return;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.dirty = 1;
    builtins.vectors[slot] = value;
}

void SetDeferredBuiltinMatrix(GfxDevice& device, int32_t slot, const Matrix4x4f& value)
{
    if (slot < 0)
        return;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.dirty = 1;
    builtins.matrices[slot] = value;
}

// The built-in deferred materials, kept by instance ID so that a destroyed one is made again.
Material* GetBuiltinDeferredMaterial(int32_t type, int32_t requiredPasses)
{
    static int32_t s_MaterialIDs[3] = {};
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || type < 0 || type > 2)
        return nullptr;
    const BuiltinShaderSettings& shaderSettings = settings->GetBuiltinShaderSettings(type);
    Object* object = s_MaterialIDs[type] != 0 ? InstanceIDMapFind(s_MaterialIDs[type]) : nullptr;
    Material* material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    GraphicsSettings::CreateBuiltinShaderMaterial(shaderSettings, material, requiredPasses);
    s_MaterialIDs[type] = material != nullptr ? material->GetInstanceID() : 0;
    if (material == nullptr || material->GetShader() == nullptr || material->GetShader()->GetInstanceID() != shaderSettings.m_Shader.GetInstanceID())
        return nullptr;
    return material;
}

bool HasPassOfLightMode(const ShaderLab::SubShader& subShader, int32_t lightMode)
{
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        if (const ShaderLab::Pass* pass = subShader.GetPass(p); pass != nullptr && pass->GetLightMode() == lightMode)
            return true;
    return false;
}

// Once per material: the path's loop has no pass of the material's sub-shader to draw.
void ReportMaterialWithoutPass(const SharedMaterialData& material, const Shader* shader, const char* passName, int32_t renderingPath, const char* pathName)
{
    const Object* object = InstanceIDMapFind(material.materialInstanceID);
    LogMessageOnce(FormatString("Material '%s' (shader '%s') has no %s pass: cameras on rendering path %d (%s) do not draw it",
                       object != nullptr ? object->GetName() : "", shader != nullptr ? shader->GetShaderName() : "", passName, int(renderingPath),
                       pathName),
        kLogModeError, material.materialInstanceID);
}

int32_t DeferredNodeProbeMode(const RenderNode& node)
{
    return int32_t((node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift);
}

bool IsDeferredNodeLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex <= kLastLightmapIndex;
}

uint32_t DeferredLightmapWord(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.dynamicLightmapIndex) << 16);
}

// What a G-buffer, base or final pass draw of an object compares with the previous draw.
GBufferDrawState MakeGBufferDrawState(const RenderObjectData& object, const void* material, const ShaderLab::Pass* pass, const RenderNode& node,
    uint32_t stencilRef)
{
    GBufferDrawState state;
    state.material = material;
    state.shader = object.shader;
    state.pass = pass;
    state.word = uint32_t(object.subShaderIndex) & GBufferDrawState::kSubShaderMask;
    if ((node.rendererData.transformType & kOddNegativeScaleTransform) != 0)
        state.word |= GBufferDrawState::kOddNegativeScaleBit;
    if (node.lodFade > 0.0f)
        state.word |= GBufferDrawState::kLODFadeBit;
    state.lightmapIndices = DeferredLightmapWord(node);
    state.stencilRef = stencilRef;
    return state;
}

const DeviceStencilState* CreateDeferredStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask, CompareFunction compare, uint8_t pass,
    uint8_t fail, uint8_t depthFail)
{
    GfxStencilState state;
    state.stencilEnabled = enabled;
    state.readMask = readMask;
    state.writeMask = writeMask;
    for (int face = 0; face < 2; ++face)
    {
        state.stencilFunction[face] = compare;
        state.stencilPassOperation[face] = pass;
        state.stencilFailOperation[face] = fail;
        state.stencilZFailOperation[face] = depthFail;
    }
    return device.CreateStencilState(state);
}

void RunDeferredEvent(Camera& camera, int32_t event)
{
    const RenderLoopSteps& steps = GetRenderLoopSteps();
    if (steps.cameraEvent != nullptr)
        steps.cameraEvent(camera, event);
}

struct DeferredSavedMatrices
{
    Matrix4x4f world, view, projection;
    explicit DeferredSavedMatrices(GfxDevice& device) : world(device.GetWorldMatrix()), view(device.GetViewMatrix()), projection(device.GetProjectionMatrix()) {}
    void Restore(GfxDevice& device) const
    {
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
};

void LoadDeferredFullScreenOrtho(GfxDevice& device, const Camera& camera)
{
    LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetProjectionFar());
}

// The light buffer's colour with the camera's depth, unless bound already.
void BindDeferredTarget(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr)
        return;
    if (device.GetActiveRenderColorSurface(0) == color && device.GetActiveRenderDepthSurface() == depth)
        return;
    RenderTargetSetup setup;
    setup.InitSingle(color, depth);
    device.SetRenderTargets(setup);
}
void SetDeferredBuiltinCube(GfxDevice& device, int32_t slot, TextureID texture)
{
    if (slot < 0 || slot >= BuiltinShaderParamValues::kTexEnvCount)
        return;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    TextureBinding& binding = *reinterpret_cast<TextureBinding*>(builtins.texEnvs[slot].values);
    binding.textureID = texture;
    binding.dimension = kTexDimCUBE;
    builtins.dirty = 1;
}

int32_t DeferredTextureSlot(const char* name)
{
    int32_t slot = -1;
    BuiltinPropertyNameIndex::FindTexture(name, &slot);
    return slot;
}

// The unit cube the probes' boxes are drawn with, looked up again when it went away.
Mesh* GetReflectionBoxMesh()
{
    static int32_t s_CubeID = 0;
    Object* object = s_CubeID != 0 ? InstanceIDMapFind(s_CubeID) : nullptr;
    if (object == nullptr)
    {
        const basic_string name("Cube.fbx");
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        object = resources.GetResourceInstanceID(TypeOf<Mesh>(), name) != 0 ? resources.GetResource(TypeOf<Mesh>(), name) : nullptr;
        s_CubeID = object != nullptr ? object->GetInstanceID() : 0;
    }
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

struct ReflectionSlots
{
    int32_t cube0 = DeferredTextureSlot("kestu_SpecCube0");
    int32_t hdr0 = DeferredVectorSlot("kestu_SpecCube0_HDR");
    int32_t boxMax0 = DeferredVectorSlot("kestu_SpecCube0_BoxMax");
    int32_t boxMin0 = DeferredVectorSlot("kestu_SpecCube0_BoxMin");
    int32_t position0 = DeferredVectorSlot("kestu_SpecCube0_ProbePosition");
    int32_t position1 = DeferredVectorSlot("kestu_SpecCube1_ProbePosition");
};

const ReflectionSlots& GetReflectionSlots()
{
    static const ReflectionSlots s_Slots;
    return s_Slots;
}

// The per-object probe values: per probe cube, decode, box min and max, probe position.
struct ProbeBlendSlots
{
    int32_t cube[2];
    int32_t vectors[2][4];
    FastPropertyName names[2][4];
    ProbeBlendSlots()
    {
        const char* const suffixes[4] = {"_HDR", "_BoxMin", "_BoxMax", "_ProbePosition"};
        for (int i = 0; i < 2; ++i)
        {
            const basic_string base(i == 0 ? "kestu_SpecCube0" : "kestu_SpecCube1");
            cube[i] = DeferredTextureSlot(base.c_str());
            for (int k = 0; k < 4; ++k)
            {
                const basic_string name = base + suffixes[k];
                vectors[i][k] = DeferredVectorSlot(name.c_str());
                names[i][k] = FastPropertyName(name.c_str());
            }
        }
    }
};

const ProbeBlendSlots& GetProbeBlendSlots()
{
    static const ProbeBlendSlots s_Slots;
    return s_Slots;
}

void WriteBlendCube(BuiltinShaderParamValues& builtins, int32_t slot, float textureBits)
{
    if (slot < 0 || slot >= BuiltinShaderParamValues::kTexEnvCount)
        return;
    TextureID texture = 0;
    std::memcpy(&texture, &textureBits, sizeof(texture));
    TextureBinding& binding = *reinterpret_cast<TextureBinding*>(builtins.texEnvs[slot].values);
    binding.textureID = texture;
    binding.dimension = kTexDimCUBE;
    builtins.dirty = 1;
}

void ReflectionProbeBlendValues(const ReflectionProbeBlendInfo& data, int32_t i, Vector4f (&out)[4])
{
    const ReflectionProbeBlendSlot& slot = data.probes[i];
    const Vector3f low = slot.center - slot.extent, high = slot.center + slot.extent;
    out[0] = slot.decodeValues;
    out[1] = Vector4f(low.x, low.y, low.z, i == 0 ? data.weight : 1.0f);
    out[2] = Vector4f(high.x, high.y, high.z, 1.0f);
    out[3] = Vector4f(slot.boxProjectionPosition.x, slot.boxProjectionPosition.y, slot.boxProjectionPosition.z, slot.boxProjection);
}

} // namespace

int32_t ComputeDeferredShadowmaskMode(bool mixedLighting, uint32_t maxColorRenderTargets)
{
    if (!mixedLighting)
        return kDeferredShadowmaskNone;
    return maxColorRenderTargets < 5 ? kDeferredShadowmaskForward : kDeferredShadowmaskTarget;
}

bool DeferredSortsByDistance(int32_t opaqueSortMode, bool hiddenSurfaceRemoval)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !hiddenSurfaceRemoval);
}

bool CompareDeferredObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode* na = a.nodeIndex < context.nodeCount ? &context.nodes[a.nodeIndex] : nullptr;
    const RenderNode* nb = b.nodeIndex < context.nodeCount ? &context.nodes[b.nodeIndex] : nullptr;
    const bool batchedA = na != nullptr && na->rendererData.staticBatchSubMeshCount != 0;
    const bool batchedB = nb != nullptr && nb->rendererData.staticBatchSubMeshCount != 0;
    if (batchedA && batchedB)
    {
        if (a.materialSortKey != b.materialSortKey)
            return a.materialSortKey < b.materialSortKey;
        if (na->rendererKindValue != nb->rendererKindValue)
            return na->rendererKindValue < nb->rendererKindValue;
        return na->rendererData.staticBatchFirstSubMesh < nb->rendererData.staticBatchFirstSubMesh;
    }
    if (batchedA != batchedB)
        return batchedA;
    if (context.coarseDistanceSort)
    {
        uint32_t bitsA, bitsB;
        std::memcpy(&bitsA, &a.sortDistance, sizeof(bitsA));
        std::memcpy(&bitsB, &b.sortDistance, sizeof(bitsB));
        if ((bitsA >> 24) != (bitsB >> 24))
            return (bitsA >> 24) < (bitsB >> 24);
    }
    const uint32_t lightmapA = na != nullptr ? DeferredLightmapWord(*na) : 0;
    const uint32_t lightmapB = nb != nullptr ? DeferredLightmapWord(*nb) : 0;
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB;
    if (a.materialSortKey != b.materialSortKey)
        return a.materialSortKey < b.materialSortKey;
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    return a.sortDistance > b.sortDistance;
}

bool CompareLegacyDeferredObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b)
{
    if (CompareDeferredObjects(context, a, b))
        return true;
    if (CompareDeferredObjects(context, b, a) || a.sortDistance != b.sortDistance)
        return false;
    const uint16_t orderA = a.nodeIndex < context.nodeCount ? context.nodes[a.nodeIndex].batchOrder : 0;
    const uint16_t orderB = b.nodeIndex < context.nodeCount ? context.nodes[b.nodeIndex].batchOrder : 0;
    return orderA > orderB;
}

DrawStateChangeReason CompareDrawStates(const GBufferDrawState& a, const GBufferDrawState& b)
{
    if (a.material != b.material)
        return kDrawStateMaterial;
    if (a.shader != b.shader || a.pass != b.pass)
        return kDrawStatePass;
    if (a.word == b.word)
        return a.lightmapIndices == b.lightmapIndices ? kDrawStateUnchanged : kDrawStateLightmap;
    const uint32_t changed = a.word ^ b.word;
    if ((changed & GBufferDrawState::kOddNegativeScaleBit) != 0)
        return DrawStateChangeReason(5);
    if ((changed & (1u << 17)) != 0)
        return DrawStateChangeReason(6);
    return DrawStateChangeReason(1);
}

DrawStateChangeReason CompareGBufferDrawStates(const GBufferDrawState& a, const GBufferDrawState& b)
{
    const DrawStateChangeReason reason = CompareDrawStates(a, b);
    if (reason != kDrawStateUnchanged)
        return reason;
    if (a.stencilRef == b.stencilRef)
        return kDrawStateUnchanged;
    return ((a.stencilRef ^ b.stencilRef) & 0xF) != 0 ? DrawStateChangeReason(8) : DrawStateChangeReason(1);
}

uint32_t ComputeGBufferStencilRef(int32_t lightProbeMode, bool lightmapped, int32_t layerChannel)
{
    uint32_t reference = kDeferredStencilGeometry;
    if (lightProbeMode < 2 && !lightmapped)
        reference |= kDeferredStencilDynamicLit;
    if (layerChannel >= 0 && layerChannel < LightLayerChannelMap::kChannelCount)
        reference |= 1u << layerChannel;
    return reference;
}

Vector4f ComputeDeferredAmbient(const ColorRGBAf& ambient, bool linearColorSpace)
{
    if (!linearColorSpace)
        return Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);
    const auto linear = [](float c) {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    };
    return Vector4f(linear(ambient.r), linear(ambient.g), linear(ambient.b), ambient.a);
}

DeferredLightDraw ChooseDeferredLightDraw(int32_t lightType, int32_t bakeState, bool reachesNear, bool reachesFar)
{
    const bool local = lightType == kLightSpot || lightType == kLightPoint;
    if (lightType == kLightDirectional || (reachesNear && reachesFar))
        return kDeferredLightQuad;
    if (!reachesNear && !reachesFar && bakeState != 1 && local)
        return kDeferredLightMarkedVolume;
    if (reachesNear && !reachesFar && local)
        return kDeferredLightInsideVolume;
    return kDeferredLightOutsideVolume;
}

DeferredLightStencil ComputeDeferredLightStencil(uint32_t layerBits, int32_t bakeState, bool marked)
{
    DeferredLightStencil out;
    const uint32_t lit = bakeState == 1 ? kDeferredStencilGeometry | kDeferredStencilDynamicLit : kDeferredStencilGeometry;
    out.readMask = uint8_t(layerBits | lit);
    out.reference = lit;
    if (marked)
    {
        out.readMask |= kDeferredStencilVolumeMark;
        out.writeMask = kDeferredStencilVolumeMark;
        out.reference |= kDeferredStencilVolumeMark;
        out.zeroes = true;
    }
    return out;
}

Vector2f ComputeDeferredLightBlend(bool hdr)
{
    return hdr ? Vector2f(1.0f, 1.0f) : Vector2f(2.0f, 0.0f);
}

void ComputeDeferredLightFades(const Vector4f& fade, int32_t bakeState, float shadowStrength, Vector4f& lightmapFade, Vector4f& lightShadowData)
{
    if (bakeState != 0)
    {
        lightmapFade = fade;
        lightShadowData = Vector4f(1.0f - shadowStrength, fade.y, 0.0f, 0.0f);
    }
    else
    {
        lightmapFade = Vector4f(fade.x, fade.y, 0.0f, 0.0f);
        lightShadowData = Vector4f(1.0f - shadowStrength, fade.y, fade.z, fade.w);
    }
}

bool CompareReflectionProbes(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b)
{
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

Vector4f ComputeReflectionProbeBlendPosition(float blendDistance)
{
    return Vector4f(0.0f, 0.0f, 0.0f, std::max(blendDistance, 0.001f));
}

uint32_t SetupStencilVolumeMark(GfxDevice& device, ShaderPassContext& passContext, bool notEqual, uint32_t reference)
{
    Material* material = GetStencilWriteMaterial();
    const uint32_t channels = material != nullptr ? material->SetPass(0, passContext) : ShaderLab::kNoDrawChannels;
    GfxBlendState blend;
    blend.renderTarget[0].renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(CreateDeferredStencil(device, true, 0xFF, kDeferredStencilVolumeMark, notEqual ? kFuncNotEqual : kFuncAlways, 0, 0, 5),
        int32_t(reference | (notEqual ? 1u : 0u)));
    return channels;
}

void RestoreColorWrites(GfxDevice& device)
{
    GfxBlendState blend;
    device.SetBlendState(device.CreateBlendState(blend));
}

void RegisterDeferredPropertyNames()
{
    DeferredPropertyNames();
}

void BoundReflectionProbeBlend::BindForNode(DrawBatcher& batcher, const SharedRenderData& shared, const RenderNode& node, uint32_t nodeIndex)
{
    ReflectionProbeBlendInfo blend;
    GetNodeReflectionProbeData(shared, node, nodeIndex, blend);
    if (bound && std::memcmp(&blend, &last, sizeof(blend)) == 0)
        return;
    SetReflectionProbeBlendData(batcher, blend);
    last = blend;
    bound = true;
}

void SetReflectionProbeBlendData(DrawBatcher& batcher, const ReflectionProbeBlendInfo& data)
{
    batcher.Flush(kDrawStateReflectionProbes);
    const ProbeBlendSlots& slots = GetProbeBlendSlots();
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    DynamicPropertySheet& properties = batcher.GetBatchProperties();
    for (int32_t i = 0; i < 2; ++i)
    {
        Vector4f values[4];
        ReflectionProbeBlendValues(data, i, values);
        for (int k = 0; k < 4; ++k)
        {
            if (slots.vectors[i][k] >= 0 && slots.vectors[i][k] < BuiltinShaderParamValues::kVectorCount)
                builtins.vectors[slots.vectors[i][k]] = values[k];
            properties.SetVectorDeferred(slots.names[i][k], values[k]);
        }
        WriteBlendCube(builtins, slots.cube[i], data.probes[i].texture);
    }
    builtins.dirty = 1;
}

void InitReflectionProbeBlendData(BuiltinShaderParamValues& builtins)
{
    const ReflectionProbeBlendInfo zero;
    const ProbeBlendSlots& slots = GetProbeBlendSlots();
    for (int32_t i = 0; i < 2; ++i)
    {
        Vector4f values[4];
        ReflectionProbeBlendValues(zero, i, values);
        for (int k = 0; k < 4; ++k)
            if (slots.vectors[i][k] >= 0 && slots.vectors[i][k] < BuiltinShaderParamValues::kVectorCount)
                builtins.vectors[slots.vectors[i][k]] = values[k];
        WriteBlendCube(builtins, slots.cube[i], zero.probes[i].texture);
    }
    builtins.dirty = 1;
}

DeferredRenderLoop::DeferredRenderLoop(MemLabelId label)
    : GfxThreadSharedObject(label), objects(label), forwardMarks(label), order(label), materialsWithoutPass(label)
{
    lightmapDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    dynamicLightmapDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    worldToCamera = Matrix4x4f::identity;
}

DeferredRenderLoop::~DeferredRenderLoop()
{
    if (giSettings != nullptr)
        giSettings->Release();
}

DeferredRenderLoopScratch::DeferredRenderLoopScratch(MemLabelId label, RenderLoopContext& renderContext, const ShaderPassContext& pass)
    : GfxAsyncCommandArgs(label), passContext(label), context(&renderContext)
{
    passContext.CopyFrom(pass);
    RetainRenderLoopContext(renderContext);
}

DeferredRenderLoopScratch::~DeferredRenderLoopScratch()
{
    ReleaseContext();
}

void DeferredRenderLoopScratch::ReleaseContext()
{
    RenderLoopContext* held = context;
    context = nullptr;
    ReleaseRenderLoopContextReference(held);
}

void DeferredRenderLoop::SortJob(void* userData)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(userData);
    const DeferredSortContext& sortContext = loop.sortContext;
    auto less = [&sortContext](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredObjects(sortContext, a, b); };
    IntroSort(loop.objects.data(), loop.objects.size(), less);
}

void DeferredRenderLoop::ClassifyJob(void* userData)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(userData);
    const size_t count = loop.objects.size();
    loop.forwardMarks.clear();
    loop.forwardMarks.resize_initialized(count, 0);
    if (loop.leftovers != nullptr)
        loop.leftovers->reserve(count);
    const RenderNode* nodes = loop.sortContext.nodes;
    const size_t nodeCount = loop.sortContext.nodeCount;
    const Matrix4x4f& view = loop.worldToCamera;
    uint32_t layers = 0;
    for (int32_t index : loop.order)
    {
        if (index < 0 || size_t(index) >= count)
            continue;
        RenderObjectData& object = loop.objects[size_t(index)];
        if (object.nodeIndex >= nodeCount)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        if (object.subShaderIndex == kNoSubShader && object.shader != nullptr && object.shader->GetShaderLabShader() != nullptr)
            object.subShaderIndex = int16_t(object.shader->GetShaderLabShader()->GetActiveSubShaderIndex());

        // Shadow receivers within the shadow distance.
        const AABB& bounds = node.rendererData.worldAABB;
        const Vector3f& e = bounds.m_Extent;
        const float projected = e.x * std::fabs(view.Get(2, 0)) + e.y * std::fabs(view.Get(2, 1)) + e.z * std::fabs(view.Get(2, 2));
        const float s = loop.shadowDistance;
        const float d = object.viewDistance;
        const bool inRange = !(s < d && s < d - projected);
        bool grew = false;
        if (inRange && (node.rendererData.flags & BaseRendererData::kReceiveShadowsBit) != 0)
        {
            const Vector3f low = bounds.m_Center - bounds.m_Extent;
            const Vector3f high = bounds.m_Center + bounds.m_Extent;
            MinMaxAABB& box = loop.receiverBounds;
            box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
            box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
            grew = true;
        }

        bool forward = object.subShaderIndex == kNoSubShader;
        const bool lightmapped = IsDeferredNodeLightmapped(node);
        if (!forward && (lightmapped || DeferredNodeProbeMode(node) >= 2) && loop.mainLightBaked)
            forward = true;
        if (!forward && lightmapped && loop.shadowmaskMode == kDeferredShadowmaskForward)
            forward = true;
        if (forward)
        {
            loop.forwardMarks[size_t(index)] = 1;
            if (loop.leftovers != nullptr)
                loop.leftovers->push_back(object);
            loop.leftoverReceivers |= grew;
            continue;
        }
        layers |= 1u << (uint32_t(node.layer) & 31);
        const int32_t slot = int32_t(object.materialIndex / 2);
        const SharedMaterialData* material = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
        const ShaderLab::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetSubShader(object.subShaderIndex) : nullptr;
        if (material != nullptr && subShader != nullptr && !HasPassOfLightMode(*subShader, kLightModeDeferred))
        {
            bool known = false;
            for (const DeferredRenderLoop::MaterialWithoutPass& entry : loop.materialsWithoutPass)
                known |= entry.material == material;
            if (!known)
                loop.materialsWithoutPass.push_back({material, object.shader});
        }
    }
    loop.layerChannels.Build(layers & loop.excludedLayers);
}

void DeferredRenderLoop::GBufferJob(GfxAsyncCommandArgs* arguments, void* userData)
{
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(arguments);
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    SharedRenderData* shared = scratch.context != nullptr ? scratch.context->sharedCullResults : nullptr;
    if (shared == nullptr)
        return;
    ShaderPassContext& passContext = scratch.passContext;
    const RenderNodeQueue& queue = shared->queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();
    DrawBatcher batcher(queue, (loop.flags & kDynamicBatching) != 0, true, false);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    SetLightmapDecodeValues(loop.lightmapDecode, loop.dynamicLightmapDecode, passContext);
    SHConstantsState sh;
    sh.Init(&batcher, builtins, passContext.keywords, nullptr);
    LightmapSTCache lightmapST;
    lightmapST.Init(batcher);
    LODFadeState lodFade;
    lodFade.Init(&batcher, builtins);
    // With the screen-space reflections pass the objects sample no probes of their own.
    if ((loop.flags & kReflectionsPass) != 0)
    {
        const ReflectionSlots& slots = GetReflectionSlots();
        const TextureID black = GetBlackCubeTextureID();
        for (const char* name : {"kestu_SpecCube0", "kestu_SpecCube1"})
            if (const int32_t slot = DeferredTextureSlot(name); slot >= 0 && slot < BuiltinShaderParamValues::kTexEnvCount)
            {
                TextureBinding& binding = *reinterpret_cast<TextureBinding*>(builtins.texEnvs[slot].values);
                binding.textureID = black;
                binding.dimension = kTexDimCUBE;
            }
        const int32_t hdr1 = DeferredVectorSlot("kestu_SpecCube1_HDR");
        for (const int32_t slot : {slots.hdr0, hdr1})
            if (slot >= 0)
                builtins.vectors[slot] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        builtins.dirty = 1;
    }
    const bool blendProbes = (loop.flags & kReflectionsPass) == 0;
    if (blendProbes)
        InitReflectionProbeBlendData(builtins);
    BoundReflectionProbeBlend probeBlend;
    const ProbeVolumeParameters* volumes = shared->probeVolumes.data();
    const size_t volumeCount = shared->probeVolumes.size();

    GBufferDrawState previous;
    const uint32_t end = std::min(scratch.end, uint32_t(loop.order.size()));
    for (uint32_t k = scratch.first; k < end; ++k)
    {
        const int32_t index = loop.order[k];
        if (index < 0 || size_t(index) >= loop.objects.size() || (loop.forwardMarks[size_t(index)] & 1) != 0)
            continue;
        const RenderObjectData& object = loop.objects[size_t(index)];
        if (object.subShaderIndex == kNoSubShader || object.nodeIndex >= nodes.size() || object.shader == nullptr)
            continue;
        const ShaderLab::RuntimeShader* runtime = object.shader->GetShaderLabShader();
        const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetSubShader(object.subShaderIndex) : nullptr;
        const RenderNode& node = nodes[object.nodeIndex];
        const int32_t slot = int32_t(object.materialIndex / 2);
        const SharedMaterialData* material = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
        if (subShader == nullptr || material == nullptr)
            continue;

        lightmapST.SetForNode(node);
        lodFade.Set(node.lodFade);
        if (blendProbes)
            probeBlend.BindForNode(batcher, *shared, node, object.nodeIndex);
        const int32_t probeMode = DeferredNodeProbeMode(node);
        SetNodeSH(sh, loop.lightProbes, volumes, volumeCount, probeMode, node, DrawBatcher::GetCustomProperties(node, slot));
        const bool lightmapped = IsDeferredNodeLightmapped(node);
        const uint32_t stencilRef = ComputeGBufferStencilRef(probeMode, lightmapped, loop.layerChannels.ChannelOf(node.layer));

        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderLab::Pass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kLightModeDeferred)
                continue;
            const GBufferDrawState current = MakeGBufferDrawState(object, material, pass, node, stencilRef);
            const DrawStateChangeReason reason = CompareGBufferDrawStates(current, previous);
            const bool joins = reason == kDrawStateUnchanged &&
                               batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                                   DrawBatcher::GetCustomProperties(node, slot)) == kDrawStateUnchanged;
            if (!joins)
            {
                batcher.Flush(reason != kDrawStateUnchanged ? reason : kDrawStatePass);
                previous = current;
                SetLODFadeKeyword(passContext.keywords, (current.word & GBufferDrawState::kLODFadeBit) != 0);
                SetOddNegativeScaleSign(device, (current.word & GBufferDrawState::kOddNegativeScaleBit) != 0);
                LightmapIndices indices;
                indices.staticIndex = node.rendererData.lightmapIndex;
                indices.realtimeIndex = node.rendererData.dynamicLightmapIndex;
                SetLightmapTextures(loop.giSettings, indices, passContext, false);
                batcher.ApplyShaderPass(passContext, *material, object.shader, pass, p, node.runFlags, false, false);
                device.SetStencilState(scratch.stencilState, int32_t(stencilRef | uint32_t(device.GetStencilRef())));
            }
            batcher.Add({int32_t(object.nodeIndex), int32_t(object.subMeshIndex)});
        }
    }
    batcher.End();
    SetInstancingKeywords(passContext.keywords, 0);
    SetOddNegativeScaleSign(device, false);
}

namespace
{
struct GBufferTargets
{
    RenderTexture* textures[kGBufferTargetCount] = {};
    RenderSurfaceBase* colors[kGBufferTargetCount] = {};
    int32_t count = 0;
};

bool CreateGBufferTargets(CameraStackRenderingState& stack, Camera& camera, bool hdr, bool shadowmaskTarget, GBufferTargets& out)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t wide = caps.IsFormatSupported(GraphicsFormat(kGBufferWideGraphicsFormat), kFormatUsageRender, 0) ? kGBufferWideColorFormat : kGBufferColorFormat;
    const uint32_t flags = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
    const int32_t formats[kGBufferTargetCount] = {kGBufferColorFormat, kGBufferColorFormat, wide, wide, kGBufferColorFormat};
    const int32_t linear[kGBufferTargetCount] = {0, 0, 1, 1, 1};
    for (int32_t k = 0; k < kGBufferTargetCount; ++k)
    {
        if (k == 3 && hdr)
        {
            RenderTexture* target = camera.GetCurrentTarget();
            out.textures[3] = target;
            out.colors[3] = target != nullptr ? target->GetColorSurface() : GetGfxDevice()->GetBackBufferColorSurface();
            continue;
        }
        if (k == 4 && !shadowmaskTarget)
            break;
        RenderTexture* texture = stack.GetTemporaryBuiltinRT(kGBufferBuiltinTypes[k], -1, -1, 0, formats[k], linear[k], flags, 1);
        if (texture == nullptr)
            return false;
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(kTexFilterNearest);
        if (!texture->IsCreated() && !texture->Create())
            return false;
        out.textures[k] = texture;
        out.colors[k] = texture->GetColorSurface();
    }
    out.count = shadowmaskTarget ? 5 : 4;
    return true;
}

RenderSurfaceBase* DeferredCameraDepth(Camera& camera)
{
    if (camera.m_TargetColorBufferCount > 0 && camera.m_TargetDepthBuffer != nullptr)
        return camera.m_TargetDepthBuffer;
    RenderTexture* target = camera.GetCurrentTarget();
    return target != nullptr ? target->GetDepthSurface() : GetGfxDevice()->GetBackBufferDepthSurface();
}

void RenderGBuffer(DeferredRenderLoop& loop, Camera& camera, bool hdr, DeferredRenderLoopScratch& first, GBufferTargets& targets, CullResults& cullResults)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *loop.context;
    SetOddNegativeScaleSign(device, false);
    const DeviceStencilState* stencil = CreateDeferredStencil(device, true, 0xFF, kDeferredGBufferStencilWriteMask, kFuncAlways, 2, 0, 0);
    first.stencilState = stencil;

    RenderSurfaceBase* depth = DeferredCameraDepth(camera);
    const bool colorOnly = camera.m_ClearFlags == kCameraClearNothing;
    const uint32_t clearFlags = colorOnly ? kGfxClearColor : kGfxClearAll;
    const uint32_t activateFlags = colorOnly ? kGBufferActivateColorOnly : kGBufferActivateAll;
    if (hdr)
    {
        BindDeferredTarget(device, targets.colors[3], depth);
        camera.ClearBackground(false);
    }
    // Every target but the HDR camera target is cleared: target 4 to white, the others to zero.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    RenderSurfaceBase* cleared[kGBufferTargetCount] = {};
    int32_t clearedCount = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (!(k == 3 && hdr))
            cleared[clearedCount++] = targets.colors[k];
    RenderTexture::SetActiveMRT(clearedCount, cleared, depth, targets.textures[0], 0, -1, 0, activateFlags);
    device.Clear(clearFlags, zero, 1.0f, 0);
    if (targets.count == 5)
    {
        BindDeferredTarget(device, targets.colors[4], depth);
        device.Clear(kGfxClearColor, white, 1.0f, 0);
    }
    if (hdr || targets.count == 5)
        RenderTexture::SetActiveMRT(targets.count, targets.colors, depth, targets.textures[0], 0, -1, 0, activateFlags & ~8u);

    device.SetViewMatrix(context.worldToCamera);
    RunDeferredEvent(camera, kCameraEventBeforeGBuffer);
    if ((loop.flags & DeferredRenderLoop::kReflectionsPass) == 0 && context.sharedCullResults != nullptr)
    {
        SyncJobGroupHandle(cullResults.reflectionProbeFinishFence);
        SharedRenderData& shared = *context.sharedCullResults;
        SyncCullingFence(shared.perObject.probeFence);
    }

    if (const LightmapSettings* lightmaps = GetLightmapSettingsOrNull())
    {
        loop.lightmapDecode = lightmaps->GetLightmapDecodeValues();
        loop.dynamicLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->GetEnableDynamicBatching())
        loop.flags |= DeferredRenderLoop::kDynamicBatching;

    // The split the device proposes.
    const uint32_t n = uint32_t(loop.order.size());
    const int32_t jobs = std::max(1, device.GetRenderJobCount(int32_t(n)));
    const uint32_t perJob = std::max(uint32_t(std::max(1, device.GetRenderJobMinItemCount())), n / uint32_t(jobs) + 1);
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    dynamic_array<GfxAsyncCommandArgs*> arguments(label);
    for (uint32_t start = 0; start < n || arguments.empty(); start += perJob)
    {
        DeferredRenderLoopScratch* scratch = KESTU_NEW(DeferredRenderLoopScratch, label, label, context, first.passContext);
        scratch->stencilState = stencil;
        scratch->first = std::min(start, n);
        scratch->end = std::min(n, start + perJob);
        scratch->shadowmaskMode = first.shadowmaskMode;
        scratch->mainLightBaked = first.mainLightBaked;
        arguments.push_back(scratch);
        if (n == 0)
            break;
    }
    device.ExecuteAsync(int32_t(arguments.size()), &DeferredRenderLoop::GBufferJob, arguments.data(), &loop, loop.classifyFence);
    RunDeferredEvent(camera, kCameraEventAfterGBuffer);
    for (GfxAsyncCommandArgs* argument : arguments)
        argument->Release();
}

// The probes' reflections into their own target: the default reflection on every geometry pixel,
// then each probe's box blended over it.
RenderTexture* RenderReflections(DeferredRenderLoop& loop, Material& material, CameraStackRenderingState& stack, RenderSurfaceBase* depth,
    ShaderPassContext& passContext)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = *GetGfxDevice();
    const DeferredNames& names = DeferredPropertyNames();
    const uint32_t flags = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
    RenderTexture* target = stack.GetTemporaryBuiltinRT(kDeferredReflectionsBuiltinType, -1, -1, 0, GetCameraTargetFormat(camera.m_UsingHDRTarget, false, false), 0, flags, 1);
    if (target == nullptr)
        return nullptr;
    target->SetName("Deferred Reflections");
    target->SetFilterMode(kTexFilterNearest);
    if (!target->IsCreated() && !target->Create())
        return nullptr;
    DeferredSavedMatrices saved(device);
    BindDeferredTarget(device, target->GetColorSurface(), depth);
    const float zero[4] = {};
    device.Clear(kGfxClearColor, zero, 1.0f, 0);
    SetOddNegativeScaleSign(device, false);

    // 2-3: ambient SH for the probes' shading.
    passContext.keywords.Enable(GetOrCreateShaderKeyword("LIGHTPROBE_SH", kShaderKeywordTypeBuiltinVariantOption));
    SHConstantsState sh;
    sh.Init(nullptr, device.GetBuiltinParamValues(), passContext.keywords, nullptr);
    SetSHConstants(sh, loop.lightProbes.ambientSHConstants, true);
    RunDeferredEvent(camera, kCameraEventBeforeReflections);

    // 4-5.
    const float nearPlane = camera.GetProjectionNear();
    const float farPlane = camera.GetProjectionFar();
    const Vector3f eye = loop.context->cameraPosition;
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    Vector3f axis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float axisLength = Magnitude(axis);
    axis = axisLength > 1e-5f ? axis / axisLength : Vector3f(0.0f, 0.0f, 0.0f);
    GfxRasterState frontCulled;
    frontCulled.cullMode = kCullFront;
    const DeviceRasterState* frontCulledState = device.CreateRasterState(frontCulled);
    GfxDepthState greater;
    greater.depthWrite = false;
    greater.depthFunction = kFuncGreater;
    GfxDepthState always;
    always.depthWrite = false;
    always.depthFunction = kFuncAlways;
    const DeviceDepthState* greaterState = device.CreateDepthState(greater);
    const DeviceDepthState* alwaysState = device.CreateDepthState(always);
    const DeviceStencilState* disabled = CreateDeferredStencil(device, false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0);
    const DeviceStencilState* geometry = CreateDeferredStencil(device, true, kDeferredStencilGeometry, 0xFF, kFuncEqual, 0, 0, 0);
    const DeviceStencilState* markedGeometry = CreateDeferredStencil(device, true, 0x90, kDeferredStencilVolumeMark, kFuncEqual, 1, 1, 1);
    device.SetStencilState(disabled, 0);

    // 6-7: the default reflection.
    const ReflectionSlots& slots = GetReflectionSlots();
    const ReflectionProbes* probes = GetReflectionProbes();
    bool fallback = true;
    Texture* defaultCube = probes != nullptr ? probes->GetDefaultReflectionTexture(fallback) : nullptr;
    if (defaultCube == nullptr)
    {
        defaultCube = GetBuiltinBlackCubeTexture();
        fallback = true;
    }
    const float infinity = std::numeric_limits<float>::infinity();
    SetDeferredBuiltinCube(device, slots.cube0, defaultCube != nullptr ? defaultCube->GetTextureID() : TextureID(0));
    SetDeferredBuiltinVector(device, slots.hdr0, probes != nullptr ? probes->GetDefaultReflectionDecodeValues(defaultCube) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    SetDeferredBuiltinVector(device, slots.boxMax0, Vector4f(infinity, infinity, infinity, 1.0f));
    SetDeferredBuiltinVector(device, slots.boxMin0, Vector4f(-infinity, -infinity, -infinity, 1.0f));
    SetDeferredBuiltinVector(device, slots.position0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDeferredBuiltinVector(device, slots.position1, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    passContext.properties.SetFloat(LightingPropertyNames::kLightAsQuad, 1.0f);
    material.SetFloat(names.srcBlend, 1.0f);
    material.SetFloat(names.dstBlend, 0.0f);
    const auto drawQuad = [&]() {
        LoadDeferredFullScreenOrtho(device, camera);
        const uint32_t channels = material.SetPass(0, passContext);
        return channels;
    };
    if (!fallback)
    {
        const uint32_t channels = drawQuad();
        device.SetDepthState(alwaysState);
        device.SetStencilState(geometry, int32_t(kDeferredStencilGeometry));
        if (channels != ShaderLab::kNoDrawChannels)
            DrawLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane * 1.001f);
        saved.Restore(device);
    }

    // 8-9: the probes, blended over it.
    std::vector<DeferredReflectionProbe> list;
    if (probes != nullptr)
    {
        const dynamic_array<ProbeBox>& boxes = probes->GetProbeBoxes();
        const dynamic_array<ReflectionProbeData>& data = probes->GetProbeData();
        for (size_t i = 0; i < boxes.size() && i < data.size(); ++i)
        {
            DeferredReflectionProbe probe;
            probe.importance = int16_t(data[i].importance);
            probe.centre = boxes[i].center;
            probe.extents = boxes[i].extents;
            probe.blendDistance = data[i].blendDistance;
            probe.boxProjection = data[i].boxProjection != 0;
            probe.position = Vector3f(data[i].localToWorld.Get(0, 3), data[i].localToWorld.Get(1, 3), data[i].localToWorld.Get(2, 3));
            probe.textureID = data[i].textureID;
            probe.decode = data[i].decodeValues;
            list.push_back(probe);
        }
    }
    std::sort(list.begin(), list.end(), CompareReflectionProbes);
    material.SetFloat(names.srcBlend, 5.0f);
    material.SetFloat(names.dstBlend, 10.0f);
    Mesh* cube = GetReflectionBoxMesh();
    for (const DeferredReflectionProbe& probe : list)
    {
        const Vector3f grown = probe.extents + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance);
        Matrix4x4f box;
        box.SetScale(grown * 2.0f);
        box.Get(0, 3) = probe.centre.x;
        box.Get(1, 3) = probe.centre.y;
        box.Get(2, 3) = probe.centre.z;
        SetDeferredBuiltinCube(device, slots.cube0, probe.textureID);
        SetDeferredBuiltinVector(device, slots.hdr0, probe.decode);
        const Vector3f low = probe.centre - probe.extents, high = probe.centre + probe.extents;
        SetDeferredBuiltinVector(device, slots.boxMin0, Vector4f(low.x, low.y, low.z, 1.0f));
        SetDeferredBuiltinVector(device, slots.boxMax0, Vector4f(high.x, high.y, high.z, 1.0f));
        SetDeferredBuiltinVector(device, slots.position0, Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f));
        SetDeferredBuiltinVector(device, slots.position1, ComputeReflectionProbeBlendPosition(probe.blendDistance));
        const float r = Magnitude(grown);
        const float z = Dot(probe.centre - eye, axis);
        const bool reachesFar = z + r >= farPlane * 0.999f;
        const bool reachesNear = z - r <= nearPlane * 1.001f;
        if (reachesFar && reachesNear)
        {
            passContext.properties.SetFloat(LightingPropertyNames::kLightAsQuad, 1.0f);
            const uint32_t channels = drawQuad();
            device.SetStencilState(geometry, int32_t(kDeferredStencilGeometry));
            if (channels != ShaderLab::kNoDrawChannels)
                DrawLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane * 1.001f);
            device.SetForceCullMode(-1);
            saved.Restore(device);
            continue;
        }
        passContext.properties.SetFloat(LightingPropertyNames::kLightAsQuad, 0.0f);
        if (cube == nullptr)
            continue;
        const bool marked = !reachesFar && !reachesNear;
        if (marked)
        {
            const uint32_t markChannels = SetupStencilVolumeMark(device, passContext, false, kDeferredStencilGeometry);
            if (markChannels != ShaderLab::kNoDrawChannels)
                DrawMeshImmediateDefault(markChannels, *cube, -1, box);
            RestoreColorWrites(device);
        }
        const uint32_t channels = material.SetPass(0, passContext);
        if (reachesNear)
        {
            device.SetRasterState(frontCulledState);
            device.SetDepthState(greaterState);
        }
        if (marked)
            device.SetStencilState(markedGeometry, 0x90);
        else
            device.SetStencilState(geometry, int32_t(kDeferredStencilGeometry));
        if (channels != ShaderLab::kNoDrawChannels)
            DrawMeshImmediateDefault(channels, *cube, -1, box);
    }

    // 10.
    device.SetStencilState(disabled, 0);
    RunDeferredEvent(camera, kCameraEventAfterReflections);
    saved.Restore(device);
    return target;
}

// The reflections added into the light buffer (multiplied into a non-HDR one's encoding).
void ApplyReflections(DeferredRenderLoop& loop, Material& material, RenderTexture* reflections, RenderSurfaceBase* lightBuffer, RenderSurfaceBase* depth,
    bool hdr, ShaderPassContext& passContext)
{
    if (reflections == nullptr || material.GetShader() == nullptr || material.GetPassCount() <= 1)
        return;
    Camera& camera = *loop.context->camera;
    GfxDevice& device = *GetGfxDevice();
    const DeferredNames& names = DeferredPropertyNames();
    const Vector2f blend = ComputeDeferredLightBlend(hdr);
    material.SetFloat(names.srcBlend, blend.x);
    material.SetFloat(names.dstBlend, blend.y);
    passContext.properties.SetTexture(TexturePropertyName(names.reflections), reflections);
    passContext.properties.SetFloat(LightingPropertyNames::kLightAsQuad, 1.0f);
    BindDeferredTarget(device, lightBuffer, depth);
    const DeferredSavedMatrices saved(device);
    LoadDeferredFullScreenOrtho(device, camera);
    const uint32_t channels = material.SetPass(1, passContext);
    if (channels != ShaderLab::kNoDrawChannels)
        DrawLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetProjectionNear() * 1.001f);
    saved.Restore(device);
}

// One light into the light buffer.
// One light into the light buffer, through the deferred shading material (its blend factors set
// per light) or, for the light prepass, its own material (pass 1 for HDR targets, pass 0
// otherwise, blending by itself).
void DrawDeferredLight(bool legacy, DeferredRenderLoop& loop, const DeferredShadowLight& entry, Material& material, RenderSurfaceBase* lightBuffer,
    RenderSurfaceBase* depth, bool hdr, const DeviceStencilState* disabledStencil, const Vector4f& shadowFade, ShaderPassContext& passContext)
{
    const ActiveLight& light = *entry.light;
    if (light.light == nullptr)
        return;
    const SharedLightData& data = *light.light;
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    const DeferredNames& names = DeferredPropertyNames();
    // The current level as the shadow planning reads it.
    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    const int32_t qualityShadows = quality.shadows;
    const int32_t shadowProjection = quality.shadowProjection;

    // 1-3: keywords, the light's matrix and cookie, its position, direction and colour.
    const bool shadows = (entry.cachedShadow != nullptr || entry.shadowJob != nullptr) && qualityShadows != 0;
    SetLightKeywords(data, passContext);
    static const int32_t s_WorldToLight = DeferredMatrixSlot("kestu_WorldToLight");
    if (light.type == kLightSpot || light.type == kLightDirectional || light.type == kLightPoint)
    {
        Matrix4x4f worldToLight;
        if (light.type == kLightDirectional)
        {
            const float inverse = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 1.0f;
            Matrix4x4f scale;
            scale.SetScale(Vector3f(inverse, inverse, 0.0f));
            scale.Get(0, 3) = 0.5f;
            scale.Get(1, 3) = 0.5f;
            MultiplyMatrices4x4f(scale, data.m_WorldToLocal, worldToLight);
            SetDeferredBuiltinMatrix(device, s_WorldToLight, worldToLight);
        }
        else if (ComputeWorldToLightMatrix(data, worldToLight))
            SetDeferredBuiltinMatrix(device, s_WorldToLight, worldToLight);
    }
    SetLightCookie(light, material);
    const bool reachesNear = light.intersectsNear != 0;
    const bool reachesFar = light.intersectsFar != 0;
    const DeferredLightDraw draw = ChooseDeferredLightDraw(light.type, light.bakeState, reachesNear, reachesFar);
    passContext.properties.SetFloat(LightingPropertyNames::kLightAsQuad, draw == kDeferredLightQuad ? 1.0f : 0.0f);
    const float range = data.GetEffectiveRange();
    const Vector3f position = data.GetPosition();
    const Vector3f direction = data.GetDirection();
    passContext.properties.SetVector(LightingPropertyNames::kLightPos, Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    passContext.properties.SetVector(LightingPropertyNames::kLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    passContext.properties.SetVector(LightingPropertyNames::kLightColor,
        Vector4f(data.m_FinalColor.r * light.fade, data.m_FinalColor.g * light.fade, data.m_FinalColor.b * light.fade, data.m_FinalColor.a));
    material.SetTexture(LightingPropertyNames::kLightTextureB0, GetBuiltinAttenuationTexture());

    // 4: the shadow, from the cache or drawn now.
    RenderTexture* drawnShadow = nullptr;
    const ShadowBuiltinSlots& shadowSlots = GetShadowBuiltinSlots();
    float shadowStrength = 1.0f;
    if (shadows)
    {
        // A directional map the tier collects into screen space is sampled as that texture; a
        // cached one already is the forward loop's screen-space texture.
        const bool directional = light.type == kLightDirectional;
        const bool cached = entry.cachedShadow != nullptr;
        const bool screenSpace = directional && TierUsesCascadedShadowMaps();
        SetShadowKeywords(passContext.keywords, data.m_Type, data.m_ShadowType, shadowProjection, screenSpace && cached, qualityShadows >= 2);
        const DeferredSavedMatrices shadowMatrices(device);
        device.SetViewMatrix(context.worldToCamera);
        CachedShadowMap shadowData;
        if (cached)
            shadowData = *entry.cachedShadow;
        else
        {
            drawnShadow = RenderShadowMap(*entry.shadowJob, passContext, 0);
            shadowData = ShadowDataFromJob(*entry.shadowJob, drawnShadow);
        }
        Texture* shadowMap = shadowData.shadowMap;
        if (shadowMap != nullptr)
        {
            shadowStrength = data.m_ShadowStrength;
            if (light.type == kLightPoint)
                SetPointLightShadowVectors(device.GetBuiltinParamValues(), position, range, data.m_ShadowNearPlane, data.m_ShadowBias);
            else
                SetDeferredBuiltinMatrix(device, shadowSlots.worldToShadow[0], shadowData.cascadeMatrices[0]);
            const float u = 0.5f / float(std::max(1, shadowMap->GetDataWidth()));
            const float v = 0.5f / float(std::max(1, shadowMap->GetDataHeight()));
            const Vector4f offsets[4] = {{-u, -v, 0, 0}, {u, -v, 0, 0}, {-u, v, 0, 0}, {u, v, 0, 0}};
            for (int32_t i = 0; i < 4; ++i)
                SetDeferredBuiltinVector(device, shadowSlots.shadowOffsets[i], offsets[i]);
            if (directional)
                SetupShadowCascadeConstants(shadowData.cascadeMatrices, shadowData.cascadeValue, shadowData.splitDistances, shadowData.splitSpheres, passContext);
            if (screenSpace && !cached)
            {
                // The collection hands the map back to the pool: the light keeps the texture it
                // makes instead, released when the light is drawn.
                SetDeferredBuiltinVector(device, shadowSlots.lightShadowData, Vector4f(1.0f - shadowStrength, 0.0f, 0.0f, 0.0f));
                RenderTexture* collected = CollectScreenSpaceShadows(camera, *light.light, drawnShadow, data.m_ShadowType, shadowProjection, passContext,
                    kDeferredScreenSpaceActivationFlags);
                drawnShadow = collected;
                shadowMap = collected;
            }
        }
        if (shadowMap != nullptr)
            material.SetTexture(LightingPropertyNames::kShadowMapTexture, shadowMap);
        else
        {
            ClearShadowKeywords(passContext.keywords);
            shadowStrength = 1.0f;
        }
        shadowMatrices.Restore(device);
        SetOddNegativeScaleSign(device, false);
    }
    else
        ClearShadowKeywords(passContext.keywords);

    // 5-7.
    BindDeferredTarget(device, lightBuffer, depth);
    const uint32_t layerBits = LightLayerStencilMask(light.cullingMask, loop.layerChannels);
    Vector4f lightmapFade, lightShadowData;
    ComputeDeferredLightFades(shadowFade, light.bakeState, shadowStrength, lightmapFade, lightShadowData);
    SetDeferredBuiltinVector(device, shadowSlots.lightmapFade, lightmapFade);
    SetDeferredBuiltinVector(device, shadowSlots.lightShadowData, lightShadowData);

    // 8.
    const DeferredSavedMatrices saved(device);
    if (draw == kDeferredLightQuad)
        LoadDeferredFullScreenOrtho(device, camera);
    const ShaderKeyword stereoCubemap = GetOrCreateShaderKeyword("STEREO_CUBEMAP_RENDER_ON", kShaderKeywordTypeBuiltinVariantOption);
    const bool hadStereoCubemap = passContext.keywords.IsEnabled(stereoCubemap);
    passContext.keywords.Disable(stereoCubemap);

    // 9: a volume between the planes marks its pixels first.
    const bool marked = draw == kDeferredLightMarkedVolume;
    if (marked)
    {
            const uint32_t markChannels = SetupStencilVolumeMark(device, passContext, layerBits != 0, layerBits | kDeferredStencilGeometry | kDeferredStencilDynamicLit);
        DrawLightVolume(device, camera, light, false, markChannels);
        RestoreColorWrites(device);
    }

    // 10-12.
    uint32_t channels;
    // The light-prepass material blends by itself: pass 1 for HDR targets, pass 0 otherwise.
    if (legacy)
        channels = material.SetPass(hdr ? 1 : 0, passContext);
    else
    {
        const Vector2f blend = ComputeDeferredLightBlend(hdr);
        material.SetFloat(names.srcBlend, blend.x);
        material.SetFloat(names.dstBlend, blend.y);
        channels = material.SetPass(0, passContext);
    }
    const DeferredLightStencil test = ComputeDeferredLightStencil(layerBits, light.bakeState, marked);
    const uint8_t outcome = test.zeroes ? 1 : 0;
    device.SetStencilState(CreateDeferredStencil(device, true, test.readMask, test.writeMask, kFuncEqual, outcome, outcome, outcome), int32_t(test.reference));
    GfxRasterState raster;
    raster.cullMode = draw == kDeferredLightInsideVolume ? kCullFront : kCullBack;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depthState;
    depthState.depthWrite = false;
    depthState.depthFunction = draw == kDeferredLightInsideVolume ? kFuncGreater : kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depthState));

    // 13.
    if (channels != ShaderLab::kNoDrawChannels)
        DrawLightVolume(device, camera, light, draw == kDeferredLightQuad, channels);
    device.SetForceCullMode(-1);
    saved.Restore(device);
    passContext.keywords.Set(stereoCubemap, hadStereoCubemap);
    if (drawnShadow != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(drawnShadow);
    device.SetStencilState(disabledStencil, 0);
}

void RenderDeferredLight(DeferredRenderLoop& loop, const DeferredShadowLight& entry, Material& material, RenderSurfaceBase* lightBuffer,
    RenderSurfaceBase* depth, bool hdr, const DeviceStencilState* disabledStencil, const Vector4f& shadowFade, ShaderPassContext& passContext)
{
    DrawDeferredLight(false, loop, entry, material, lightBuffer, depth, hdr, disabledStencil, shadowFade, passContext);
}

void RenderLegacyDeferredLight(DeferredRenderLoop& loop, const DeferredShadowLight& entry, Material& material, RenderSurfaceBase* lightBuffer,
    RenderSurfaceBase* depth, bool hdr, const DeviceStencilState* disabledStencil, const Vector4f& shadowFade, ShaderPassContext& passContext)
{
    DrawDeferredLight(true, loop, entry, material, lightBuffer, depth, hdr, disabledStencil, shadowFade, passContext);
}

void RenderLights(DeferredRenderLoop& loop, DeferredShadowLights& lights, Material& material, const GBufferTargets& targets, RenderSurfaceBase* depth,
    bool hdr, const Vector4f& shadowFade, ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *loop.context->camera;
    const DeferredNames& names = DeferredPropertyNames();
    LoadLightVolumeMeshes();
    if (targets.textures[2] != nullptr)
    {
        passContext.properties.SetTexture(TexturePropertyName(names.cameraNormals), targets.textures[2]);
        passContext.properties.SetTexture(TexturePropertyName(names.lastCameraNormals), targets.textures[2]);
    }
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    SetOddNegativeScaleSign(device, false);
    const DeviceStencilState* disabled = CreateDeferredStencil(device, false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0);
    const DeferredSavedMatrices saved(device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    RunDeferredEvent(camera, kCameraEventBeforeLighting);
    const bool legacy = (loop.flags & DeferredRenderLoop::kLegacyLights) != 0;
    const auto drawLight = [&](const DeferredShadowLight& entry) {
        if (legacy)
            RenderLegacyDeferredLight(loop, entry, material, targets.colors[3], depth, hdr, disabled, shadowFade, passContext);
        else
            RenderDeferredLight(loop, entry, material, targets.colors[3], depth, hdr, disabled, shadowFade, passContext);
    };
    for (const DeferredShadowLight& entry : lights.lights)
        if (entry.light != nullptr)
            drawLight(entry);
    if (lights.mainLight.light != nullptr)
        drawLight(lights.mainLight);
    ClearShadowKeywords(passContext.keywords);
    device.SetStencilState(disabled, 0);
    RunDeferredEvent(camera, kCameraEventAfterLighting);
    saved.Restore(device);
    device.SetWireframe(wireframe);
}

void RenderFinalPass(Camera& camera, Material& material, RenderTexture* lightBuffer, ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    const DeferredNames& names = DeferredPropertyNames();
    RenderTexture* target = camera.GetCurrentTarget();
    RenderSurfaceBase* color = target != nullptr ? target->GetColorSurface() : device.GetBackBufferColorSurface();
    BindDeferredTarget(device, color, DeferredCameraDepth(camera));
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    passContext.properties.SetFloat(names.stencilNonBackground, 128.0f);
    // Colour only: the final pass tests the G-buffer's stencil.
    camera.ClearBackground(true);
    Texture* source = lightBuffer;
    if (source == nullptr)
        source = GetBuiltinWhiteTexture();
    passContext.properties.SetTextureWithScaleOffset(TexturePropertyName(names.lightBuffer), source, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunDeferredEvent(camera, kCameraEventBeforeFinalPass);
    BlitWithMaterial(passContext, source, target, 0, material, 1, 0, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunDeferredEvent(camera, kCameraEventAfterFinalPass);
    device.SetWireframe(wireframe);
}
} // namespace

void RenderDeferredShading(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults& cullResults,
    RenderTexture*& depthTarget, RenderTexture*& depthNormalsTarget, bool& resolvedDepth)
{
    depthTarget = nullptr;
    depthNormalsTarget = nullptr;
    resolvedDepth = false;
    // 1-2.
    Material* deferred = GetBuiltinDeferredMaterial(kBuiltinShaderDeferred, 2);
    if (deferred == nullptr)
    {
        // The G-buffer and final passes are what clear a deferred camera's target: without them
        // the frame would keep whatever the target held. The transparent list, the skybox and the
        // image effects still follow in the dispatch.
        if (context.camera != nullptr && IsGfxDeviceCreated())
        {
            Camera& camera = *context.camera;
            camera.ClearBackground(false);
            LogMessageOnce(FormatString("Deferred shading material is missing: camera '%s' on rendering path 3 draws its clear, skybox and transparent "
                                        "objects; its opaque objects are not drawn",
                               camera.GetName()),
                kLogModeError, camera.GetInstanceID());
        }
        return;
    }
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (passContext == nullptr || context.camera == nullptr || stack == nullptr || !IsGfxDeviceCreated() || context.sharedCullResults == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    const ShaderKeywordSet savedKeywords = passContext->keywords;

    // 3-8: the loop, its sort and classification jobs.
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    DeferredRenderLoop* loop = KESTU_NEW(DeferredRenderLoop, label, label);
    loop->context = &context;
    loop->objects.assign(objects.begin(), objects.end());
    loop->order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop->order[i] = int32_t(i);
    const dynamic_array<RenderNode>& nodes = context.sharedCullResults->queue.GetNodes();
    loop->sortContext.nodes = nodes.data();
    loop->sortContext.nodeCount = nodes.size();
    loop->sortContext.coarseDistanceSort = DeferredSortsByDistance(camera.m_OpaqueSortMode, false);
    loop->worldToCamera = context.worldToCamera;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    Vector4f sphere;
    GetShadowCullingSphere(context.shadowCullData, sphere, shadowDistance, fadeDistance);
    loop->shadowDistance = shadowDistance;
    // Without job workers (a bare host, early start-up) the jobs run here.
    const bool workers = IsJobQueueCreated();
    if (workers)
        ScheduleJob(loop->sortFence, &DeferredRenderLoop::SortJob, loop);
    else
        DeferredRenderLoop::SortJob(loop);
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    if (lightmaps != nullptr)
        loop->giSettings = lightmaps->AcquireGISettings();
    const float dynamicWeight = loop->giSettings != nullptr ? loop->giSettings->giSettings.m_IndirectOutputScale : 1.0f;
    loop->lightProbes.Init(renderSettings != nullptr ? &renderSettings->m_AmbientProbe : nullptr, dynamicWeight, GetActiveLightProbeData());

    DeferredRenderLoopScratch* first = KESTU_NEW(DeferredRenderLoopScratch, label, label, context, *passContext);
    first->end = uint32_t(objects.size());
    loop->leftovers = &leftovers;
    const ActiveLights& activeLights = cullResults.activeLights;
    first->mainLightBaked = activeLights.hasMainLight && !activeLights.lights.empty() && activeLights.lights[0].bakeState == 1;
    first->shadowmaskMode = ComputeDeferredShadowmaskMode(activeLights.hasDirectionalBakingPair != 0 || activeLights.hasLocalBakingPair != 0,
        GetGraphicsCaps().maxColorRenderTargets);
    loop->mainLightBaked = first->mainLightBaked;
    loop->shadowmaskMode = first->shadowmaskMode;
    loop->excludedLayers = ComputeLightExcludedLayers(activeLights);
    if (workers)
        ScheduleJobDepends(loop->classifyFence, &DeferredRenderLoop::ClassifyJob, loop, loop->sortFence);
    else
        DeferredRenderLoop::ClassifyJob(loop);

    // 9: shadow fade and ambient.
    const ShadowBuiltinSlots& shadowSlots = GetShadowBuiltinSlots();
    static const int32_t s_FadeCenter = DeferredVectorSlot("kestu_ShadowFadeCenterAndType");
    Vector4f shadowFade;
    ComputeShadowFadeParameters(camera.GetProjectionFar(), shadowFade, 1.0f, shadowDistance, fadeDistance);
    SetDeferredBuiltinVector(device, s_FadeCenter, sphere);
    SetDeferredBuiltinVector(device, shadowSlots.lightmapFade, shadowFade);
    const ColorRGBAf ambient = renderSettings != nullptr ? renderSettings->GetAmbientSkyColor() : ColorRGBAf(0, 0, 0, 0);
    passContext->properties.SetVector(DeferredPropertyNames().ambient, ComputeDeferredAmbient(ambient, GetActiveColorSpace() == kLinearColorSpace));

    // 10-11: the G-buffer.
    if (RenderTexture* target = camera.GetCurrentTarget(); target != nullptr && !target->IsCreated())
        target->Create();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    Material* reflections = graphics != nullptr && graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode != 0
                                ? GetBuiltinDeferredMaterial(kBuiltinShaderDeferredReflections, 1)
                                : nullptr;
    if (reflections != nullptr)
        loop->flags |= DeferredRenderLoop::kReflectionsPass;
    const bool hdr = camera.m_UsingHDRTarget;
    GBufferTargets targets;
    const bool made = CreateGBufferTargets(*stack, camera, hdr, first->shadowmaskMode == kDeferredShadowmaskTarget, targets);
    if (made)
        RenderGBuffer(*loop, camera, hdr, *first, targets, cullResults);
    depthTarget = targets.textures[0];

    // 12-13.
    SyncJobGroupHandle(loop->classifyFence);
    for (const DeferredRenderLoop::MaterialWithoutPass& entry : loop->materialsWithoutPass)
        ReportMaterialWithoutPass(*entry.material, entry.shader, "DEFERRED", 3, "deferred");
    MinMaxAABB& receivers = loop->receiverBounds;
    if (receivers.m_Min.x <= receivers.m_Max.x)
    {
        receivers.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receivers.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredShadowLights shadowLights(label);
    shadowLights.Build(activeLights, cullResults, context, loop->receiverBounds);

    // 14-16: depth for the leftovers and the depth texture.
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderSurfaceBase* depth = DeferredCameraDepth(camera);
    const bool mainDirectionalShadows = activeLights.hasMainLight && !activeLights.lights.empty() &&
                                        activeLights.lights[0].type == kLightDirectional && activeLights.lights[0].hasVisibleShadows != 0;
    if (made && caps.hasDeferredDepthTexture && (mainDirectionalShadows || (camera.m_DepthTextureMode & 1) != 0))
    {
        // Into the depth the G-buffer was drawn with: the camera target's.
        RenderShadowReceiverDepth(context, camera.GetCurrentTarget(), leftovers, (camera.m_DepthTextureMode & 1) != 0);
        if (hdr)
            BindDeferredTarget(device, targets.colors[3], depth);
    }
    RenderTexture* depthCopy = nullptr;
    TextureID depthCopyID = 0;
    bool ownedCopy = false;
    if (made && CreateDeferredDepthCopy(device, camera.GetCurrentTarget(), kDeferredDepthCopyFormat, depthCopy, depthCopyID, ownedCopy))
    {
        depthTarget = depthCopy;
        resolvedDepth = true;
    }
    const DeferredNames& names = DeferredPropertyNames();
    if (made && caps.hasDeferredDepthTexture && depthTarget != nullptr)
    {
        passContext->properties.SetTexture(TexturePropertyName(names.cameraDepth), depthTarget);
        passContext->properties.SetTexture(TexturePropertyName(names.lastCameraDepth), depthTarget);
    }
    for (int32_t k = 0; made && k < targets.count; ++k)
        if (targets.textures[k] != nullptr)
            passContext->properties.SetTexture(TexturePropertyName(names.gbuffer[k]), targets.textures[k]);

    if (made)
    {
        // 17-18: reflections, then the lights.
        if (reflections != nullptr)
        {
            RenderTexture* reflectionsTarget = RenderReflections(*loop, *reflections, *stack, depth, *passContext);
            ApplyReflections(*loop, *reflections, reflectionsTarget, targets.colors[3], depth, hdr, *passContext);
        }
        BindDeferredTarget(device, targets.colors[3], depth);
        SetDeferredBuiltinVector(device, shadowSlots.lightmapFade, shadowFade);
        RenderLights(*loop, shadowLights, *deferred, targets, depth, hdr, shadowFade, *passContext);

        // 19-20.
        const ShaderKeyword stereoCubemap = GetOrCreateShaderKeyword("STEREO_CUBEMAP_RENDER_ON", kShaderKeywordTypeBuiltinVariantOption);
        if (!passContext->keywords.IsEnabled(stereoCubemap))
        {
            if (hdr)
            {
                RunDeferredEvent(camera, kCameraEventBeforeFinalPass);
                RunDeferredEvent(camera, kCameraEventAfterFinalPass);
            }
            else
                RenderFinalPass(camera, *deferred, targets.textures[3], *passContext);
        }
        if ((camera.m_DepthTextureMode & 2) != 0)
            depthNormalsTarget = CombineDeferredDepthNormals(context, objects);
    }

    // 21.
    camera.SetRenderTarget();
    if (camera.m_ClearStencilAfterLightingPass)
    {
        const float zero[4] = {};
        device.Clear(kGfxClearStencil, zero, 1.0f, 0);
    }
    device.SetViewMatrix(context.worldToCamera);
    SetOddNegativeScaleSign(device, false);
    static const int32_t s_WorldTransformParams = DeferredVectorSlot("kestu_WorldTransformParams");
    if (s_WorldTransformParams >= 0)
    {
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        builtins.dirty = 1;
        builtins.vectors[s_WorldTransformParams].w = 1.0f;
    }
    shadowLights.Release();
    first->Release();
    device.ReleaseThreadSharedObject(loop);
    passContext->keywords = savedKeywords;
}

namespace
{
constexpr int32_t kLegacyBasePassMode = 6;
constexpr int32_t kLegacyFinalPassMode = 7;
constexpr int32_t kNormalsSpecBuiltinType = 7;
constexpr int32_t kLightBufferBuiltinType = 8;
constexpr uint32_t kNormalsSpecActivateColorOnly = 4;
constexpr uint32_t kNormalsSpecActivateAll = 12;

// The subshader an object draws with here: its own, else the shader's active one.
const ShaderLab::SubShader* LegacySubShader(RenderObjectData& object)
{
    const ShaderLab::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    if (object.subShaderIndex == kNoSubShader)
        object.subShaderIndex = int16_t(runtime->GetActiveSubShaderIndex());
    return object.subShaderIndex == kNoSubShader ? nullptr : runtime->GetSubShader(object.subShaderIndex);
}

bool LegacyReceiverInRange(const DeferredRenderLoop& loop, const RenderObjectData& object, const RenderNode& node)
{
    if ((node.rendererData.flags & BaseRendererData::kReceiveShadowsBit) == 0)
        return false;
    const Matrix4x4f& view = loop.worldToCamera;
    const Vector3f& e = node.rendererData.worldAABB.m_Extent;
    const float projected = e.x * std::fabs(view.Get(2, 0)) + e.y * std::fabs(view.Get(2, 1)) + e.z * std::fabs(view.Get(2, 2));
    const float s = loop.shadowDistance;
    const float d = object.viewDistance;
    return !(s < d && s < d - projected);
}

void GrowLegacyReceivers(MinMaxAABB& box, const AABB& bounds)
{
    const Vector3f low = bounds.m_Center - bounds.m_Extent;
    const Vector3f high = bounds.m_Center + bounds.m_Extent;
    box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
}

const SharedMaterialData* LegacyMaterial(const RenderObjectData& object, const RenderNode& node)
{
    const int32_t slot = int32_t(object.materialIndex / 2);
    return node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
}

// A new draw state in the base or final pass: what is batched so far is drawn, then the LOD fade
// keyword, the winding and the world-transform sign follow the state's first object.
void BeginLegacyDrawState(DrawBatcher& batcher, DrawStateChangeReason reason, const GBufferDrawState& current, ShaderPassContext& passContext,
    GfxDevice& device)
{
    static const int32_t s_WorldTransformParams = DeferredVectorSlot("kestu_WorldTransformParams");
    batcher.Flush(reason);
    SetLODFadeKeyword(passContext.keywords, (current.word & GBufferDrawState::kLODFadeBit) != 0);
    const bool odd = (current.word & GBufferDrawState::kOddNegativeScaleBit) != 0;
    SetOddNegativeScaleSign(device, odd);
    if (s_WorldTransformParams >= 0)
    {
        BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
        builtins.vectors[s_WorldTransformParams].w = odd ? -1.0f : 1.0f;
        builtins.dirty = 1;
    }
}
} // namespace

namespace LegacyDeferred
{
RenderTexture* RenderNormalsSpec(DeferredRenderLoop& loop, Camera& camera, RenderObjectDataList& leftovers, ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *loop.context;
    SharedRenderData& shared = *context.sharedCullResults;
    SyncCullingFence(shared.perObject.probeFence);
    SetOddNegativeScaleSign(device, false);
    const DeviceStencilState* stencil = CreateDeferredStencil(device, true, 0xFF, kDeferredGBufferStencilWriteMask, kFuncAlways, 2, 0, 0);

    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    const uint32_t scalable = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
    RenderTexture* target = stack != nullptr ? stack->GetTemporaryBuiltinRT(kNormalsSpecBuiltinType, -1, -1, 0, 0, 1, scalable, 1) : nullptr;
    if (target == nullptr)
        return nullptr;
    target->SetName("Deferred NormalsSpec");
    target->SetFilterMode(kTexFilterNearest);
    if (!target->IsCreated() && !target->Create())
        return nullptr;
    RenderSurfaceBase* color = target->GetColorSurface();
    RenderSurfaceBase* depth = DeferredCameraDepth(camera);
    const bool colorOnly = camera.m_ClearFlags == ::kCameraClearNothing;
    RenderTexture::SetActiveMRT(1, &color, depth, target, 0, -1, 0, colorOnly ? kNormalsSpecActivateColorOnly : kNormalsSpecActivateAll);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(colorOnly ? kGfxClearColor : kGfxClearAll, zero, 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    RunDeferredEvent(camera, kCameraEventBeforeGBuffer);

    leftovers.reserve(leftovers.size() + loop.objects.size() / 16);
    loop.leftoverReceivers = false;
    const RenderNodeQueue& queue = shared.queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();
    DrawBatcher batcher(queue, false, true, false);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    LODFadeState lodFade;
    lodFade.Init(&batcher, builtins);
    InitReflectionProbeBlendData(builtins);
    BoundReflectionProbeBlend probeBlend;
    GBufferDrawState previous;
    for (int32_t index : loop.order)
    {
        RenderObjectData& object = loop.objects[size_t(index)];
        if (object.nodeIndex >= nodes.size())
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        const bool receiver = LegacyReceiverInRange(loop, object, node);
        const ShaderLab::SubShader* subShader = LegacySubShader(object);
        const SharedMaterialData* material = LegacyMaterial(object, node);
        if (subShader == nullptr || material == nullptr)
        {
            if (receiver)
            {
                GrowLegacyReceivers(loop.receiverBounds, node.rendererData.worldAABB);
                loop.leftoverReceivers = true;
            }
            loop.forwardMarks[size_t(index)] = 1;
            leftovers.push_back(object);
            continue;
        }
        lodFade.Set(node.lodFade);
        probeBlend.BindForNode(batcher, shared, node, object.nodeIndex);
        const int32_t slot = int32_t(object.materialIndex / 2);
        const bool lightmapped = IsDeferredNodeLightmapped(node);
        const uint32_t stencilRef = ComputeGBufferStencilRef(DeferredNodeProbeMode(node), lightmapped, loop.layerChannels.ChannelOf(node.layer));
        bool hasBasePass = false;
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderLab::Pass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kLegacyBasePassMode)
                continue;
            hasBasePass = true;
            const GBufferDrawState current = MakeGBufferDrawState(object, material, pass, node, stencilRef);
            DrawStateChangeReason reason = CompareGBufferDrawStates(current, previous);
            if (reason == kDrawStateUnchanged)
                reason = batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                    DrawBatcher::GetCustomProperties(node, slot));
            if (reason != kDrawStateUnchanged)
            {
                BeginLegacyDrawState(batcher, reason, current, passContext, device);
                previous = current;
                batcher.ApplyShaderPass(passContext, *material, object.shader, pass, p, node.runFlags, false, false);
                device.SetStencilState(stencil, int32_t(stencilRef | uint32_t(device.GetStencilRef())));
            }
            if (receiver)
                GrowLegacyReceivers(loop.receiverBounds, node.rendererData.worldAABB);
            batcher.Add({int32_t(object.nodeIndex), int32_t(object.subMeshIndex)});
        }
        // A usable sub-shader without a base pass is not a leftover: the path draws nothing of
        // it, so say so once for the material.
        if (!hasBasePass)
            ReportMaterialWithoutPass(*material, object.shader, "PREPASSBASE", 2, "light prepass");
    }
    batcher.End();
    SetInstancingKeywords(passContext.keywords, 0);
    RunDeferredEvent(camera, kCameraEventAfterGBuffer);
    return target;
}

// Each light into "Light Buffer" (cleared to no light for HDR targets, full light otherwise)
// through the light-prepass material; without the material or any light, a 16 x 16 stand-in
// cleared the same way.
RenderTexture* RenderLightBuffer(DeferredRenderLoop& loop, DeferredShadowLights& lights, Camera& camera, RenderTexture* normalsSpec, bool hdr,
    const Vector4f& shadowFade, ShaderPassContext& passContext)
{
    Material* material = GetBuiltinDeferredMaterial(kBuiltinShaderLegacyDeferred, 2);
    const bool anyLight = lights.mainLight.light != nullptr ||
                          std::any_of(lights.lights.begin(), lights.lights.end(), [](const DeferredShadowLight& entry) { return entry.light != nullptr; });
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (material != nullptr && anyLight && stack != nullptr)
    {
        const uint32_t scalable = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
        const int32_t format = hdr ? int32_t(GetGfxDevice()->GetDefaultHDRRenderTextureFormat()) : 0;
        RenderTexture* buffer = stack->GetTemporaryBuiltinRT(kLightBufferBuiltinType, -1, -1, 0, format, 1, scalable, 1);
        if (buffer != nullptr)
        {
            buffer->SetName("Light Buffer");
            buffer->SetFilterMode(kTexFilterNearest);
        }
        if (buffer != nullptr && (buffer->IsCreated() || buffer->Create()))
        {
            GfxDevice& device = *GetGfxDevice();
            RenderSurfaceBase* depth = DeferredCameraDepth(camera);
            BindDeferredTarget(device, buffer->GetColorSurface(), depth);
            const float value = hdr ? 0.0f : 1.0f;
            const float clear[4] = {value, value, value, value};
            device.Clear(kGfxClearColor, clear, 1.0f, 0);
            GBufferTargets targets;
            targets.textures[2] = normalsSpec;
            targets.textures[3] = buffer;
            targets.colors[3] = buffer->GetColorSurface();
            loop.flags |= DeferredRenderLoop::kLegacyLights;
            RenderLights(loop, lights, *material, targets, depth, hdr, shadowFade, passContext);
            return buffer;
        }
    }
    RenderTexture* fake = stack != nullptr ? stack->GetTemporaryBuiltinRT(kLightBufferBuiltinType, 16, 16, 0, 0, 1, 0u, 1) : nullptr;
    if (fake == nullptr)
        return nullptr;
    fake->SetName("Fake Light Buffer");
    if (!fake->IsCreated() && !fake->Create())
        return nullptr;
    GfxDevice& device = *GetGfxDevice();
    BindDeferredTarget(device, fake->GetColorSurface(), fake->GetDepthSurface());
    const float value = hdr ? 0.0f : 1.0f;
    const float clear[4] = {value, value, value, value};
    device.Clear(kGfxClearColor, clear, 1.0f, 0);
    return fake;
}

void RenderFinalPass(DeferredRenderLoop& loop, Camera& camera, RenderTexture* lightBuffer, bool hdr, ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    SetOddNegativeScaleSign(device, false);
    camera.SetRenderTarget();
    camera.ClearBackground(false);
    Texture* light = lightBuffer;
    if (light == nullptr)
        light = hdr ? static_cast<Texture*>(GetBuiltinBlackTexture()) : static_cast<Texture*>(GetBuiltinWhiteTexture());
    passContext.properties.SetTextureWithScaleOffset(TexturePropertyName(DeferredPropertyNames().lightBuffer), light, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
    RunDeferredEvent(camera, kCameraEventBeforeFinalPass);
    SetLightmapDecodeValues(loop.lightmapDecode, loop.dynamicLightmapDecode, passContext);

    SharedRenderData& shared = *loop.context->sharedCullResults;
    const RenderNodeQueue& queue = shared.queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();
    DrawBatcher batcher(queue, false, true, false);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    SHConstantsState sh;
    sh.Init(&batcher, builtins, passContext.keywords, nullptr);
    LightmapSTCache lightmapST;
    lightmapST.Init(batcher);
    LODFadeState lodFade;
    lodFade.Init(&batcher, builtins);
    const ProbeVolumeParameters* volumes = shared.probeVolumes.data();
    const size_t volumeCount = shared.probeVolumes.size();
    GBufferDrawState previous;
    for (int32_t index : loop.order)
    {
        if ((loop.forwardMarks[size_t(index)] & 1) != 0)
            continue;
        RenderObjectData& object = loop.objects[size_t(index)];
        const RenderNode& node = nodes[object.nodeIndex];
        const ShaderLab::SubShader* subShader = LegacySubShader(object);
        const SharedMaterialData* material = LegacyMaterial(object, node);
        if (subShader == nullptr || material == nullptr)
            continue;
        const int32_t slot = int32_t(object.materialIndex / 2);
        lightmapST.SetForNode(node);
        lodFade.Set(node.lodFade);
        SetNodeSH(sh, loop.lightProbes, volumes, volumeCount, DeferredNodeProbeMode(node), node, DrawBatcher::GetCustomProperties(node, slot));
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderLab::Pass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kLegacyFinalPassMode)
                continue;
            const GBufferDrawState current = MakeGBufferDrawState(object, material, pass, node, 0);
            DrawStateChangeReason reason = CompareDrawStates(current, previous);
            if (reason == kDrawStateUnchanged)
                reason = batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                    DrawBatcher::GetCustomProperties(node, slot));
            if (reason != kDrawStateUnchanged)
            {
                BeginLegacyDrawState(batcher, reason, current, passContext, device);
                previous = current;
                LightmapIndices indices;
                indices.staticIndex = node.rendererData.lightmapIndex;
                indices.realtimeIndex = node.rendererData.dynamicLightmapIndex;
                SetLightmapTextures(loop.giSettings, indices, passContext, false);
                batcher.ApplyShaderPass(passContext, *material, object.shader, pass, p, node.runFlags, false, false);
            }
            batcher.Add({int32_t(object.nodeIndex), int32_t(object.subMeshIndex)});
        }
    }
    batcher.End();
    SetInstancingKeywords(passContext.keywords, 0);
    RunDeferredEvent(camera, kCameraEventAfterFinalPass);
}
} // namespace LegacyDeferred

void RenderLegacyDeferredLighting(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults& cullResults,
    RenderTexture*& depthTarget, RenderTexture*& depthNormalsTarget, bool& resolvedDepth)
{
    depthTarget = nullptr;
    depthNormalsTarget = nullptr;
    resolvedDepth = false;
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (passContext == nullptr || context.camera == nullptr || GetRenderManager().GetCurrentCameraStack() == nullptr || !IsGfxDeviceCreated() ||
        context.sharedCullResults == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    const ShaderKeywordSet savedKeywords = passContext->keywords;

    // 1-2: on this thread, no jobs.
    const MemLabelId label = MemLabelIdentifier::TempAlloc;
    DeferredRenderLoop* loop = KESTU_NEW(DeferredRenderLoop, label, label);
    loop->context = &context;
    loop->objects.assign(objects.begin(), objects.end());
    loop->order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop->order[i] = int32_t(i);
    loop->forwardMarks.resize_initialized(objects.size(), 0);
    const dynamic_array<RenderNode>& nodes = context.sharedCullResults->queue.GetNodes();
    loop->sortContext.nodes = nodes.data();
    loop->sortContext.nodeCount = nodes.size();
    loop->sortContext.coarseDistanceSort = DeferredSortsByDistance(camera.m_OpaqueSortMode, false);
    loop->worldToCamera = context.worldToCamera;
    const DeferredSortContext& sortContext = loop->sortContext;
    IntroSort(loop->objects.data(), loop->objects.size(),
        [&sortContext](const RenderObjectData& a, const RenderObjectData& b) { return CompareLegacyDeferredObjects(sortContext, a, b); });
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    if (lightmaps != nullptr)
    {
        loop->giSettings = lightmaps->AcquireGISettings();
        loop->lightmapDecode = lightmaps->GetLightmapDecodeValues();
        loop->dynamicLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
    const float dynamicWeight = loop->giSettings != nullptr ? loop->giSettings->giSettings.m_IndirectOutputScale : 1.0f;
    loop->lightProbes.Init(renderSettings != nullptr ? &renderSettings->m_AmbientProbe : nullptr, dynamicWeight, GetActiveLightProbeData());

    // 3: shadow fade and ambient.
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    Vector4f sphere;
    GetShadowCullingSphere(context.shadowCullData, sphere, shadowDistance, fadeDistance);
    loop->shadowDistance = shadowDistance;
    const ShadowBuiltinSlots& shadowSlots = GetShadowBuiltinSlots();
    static const int32_t s_FadeCenter = DeferredVectorSlot("kestu_ShadowFadeCenterAndType");
    Vector4f shadowFade;
    ComputeShadowFadeParameters(camera.GetProjectionFar(), shadowFade, 1.0f, shadowDistance, fadeDistance);
    SetDeferredBuiltinVector(device, s_FadeCenter, sphere);
    SetDeferredBuiltinVector(device, shadowSlots.lightmapFade, shadowFade);
    const ColorRGBAf ambient = renderSettings != nullptr ? renderSettings->GetAmbientSkyColor() : ColorRGBAf(0, 0, 0, 0);
    passContext->properties.SetVector(DeferredPropertyNames().ambient, ComputeDeferredAmbient(ambient, GetActiveColorSpace() == kLinearColorSpace));

    // 4-5: every layer some visible light excludes takes a channel.
    if (RenderTexture* target = camera.GetCurrentTarget(); target != nullptr && !target->IsCreated())
        target->Create();
    const ActiveLights& activeLights = cullResults.activeLights;
    loop->layerChannels.Build(ComputeLightExcludedLayers(activeLights));
    RenderTexture* normalsSpec = LegacyDeferred::RenderNormalsSpec(*loop, camera, leftovers, *passContext);
    depthTarget = normalsSpec;
    MinMaxAABB& receivers = loop->receiverBounds;
    if (receivers.m_Min.x <= receivers.m_Max.x)
    {
        receivers.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receivers.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    // 6.
    DeferredShadowLights shadowLights(MemLabelIdentifier::TempJobAlloc);
    shadowLights.Build(activeLights, cullResults, context, loop->receiverBounds);

    // 7-9: the depth the light passes and the leftovers read.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (device.GetRenderer() == kGfxRendererOpenGLES20)
    {
        dynamic_array<int32_t> drawn(label);
        for (int32_t index : loop->order)
            if (loop->forwardMarks[size_t(index)] == 0)
                drawn.push_back(index);
        if (RenderTexture* basePassDepth = RenderLegacyBasePassDepth(context, loop->objects, drawn, *passContext))
        {
            depthTarget = basePassDepth;
            resolvedDepth = true;
        }
    }
    const bool mainDirectionalShadows = activeLights.hasMainLight && !activeLights.lights.empty() &&
                                        activeLights.lights[0].type == kLightDirectional && activeLights.lights[0].hasVisibleShadows != 0;
    if (normalsSpec != nullptr && caps.hasDeferredDepthTexture && (mainDirectionalShadows || (camera.m_DepthTextureMode & 1) != 0))
        RenderShadowReceiverDepth(context, camera.GetCurrentTarget(), leftovers, (camera.m_DepthTextureMode & 1) != 0);
    if (!resolvedDepth && normalsSpec != nullptr)
    {
        RenderTexture* depthCopy = nullptr;
        TextureID depthCopyID = 0;
        bool ownedCopy = false;
        if (CreateDeferredDepthCopy(device, camera.GetCurrentTarget(), kDeferredDepthCopyFormat, depthCopy, depthCopyID, ownedCopy))
        {
            depthTarget = depthCopy;
            resolvedDepth = true;
        }
    }

    // What the light passes read: the depth and the normals-and-specular target.
    const DeferredNames& names = DeferredPropertyNames();
    if (normalsSpec != nullptr)
    {
        passContext->properties.SetTexture(TexturePropertyName(names.cameraNormals), normalsSpec);
        passContext->properties.SetTexture(TexturePropertyName(names.lastCameraNormals), normalsSpec);
        if (caps.hasDeferredDepthTexture && resolvedDepth)
        {
            passContext->properties.SetTexture(TexturePropertyName(names.cameraDepth), depthTarget);
            passContext->properties.SetTexture(TexturePropertyName(names.lastCameraDepth), depthTarget);
        }
    }
    // 10-12.
    const bool hdr = camera.m_UsingHDRTarget;
    RenderTexture* lightBuffer =
        normalsSpec != nullptr ? LegacyDeferred::RenderLightBuffer(*loop, shadowLights, camera, normalsSpec, hdr, shadowFade, *passContext) : nullptr;
    if (lightBuffer != nullptr)
        SetDeferredBuiltinVector(device, shadowSlots.lightmapFade, Vector4f(shadowFade.x, shadowFade.y, 1.0f, 1.0f));
    camera.SetRenderTarget();
    if (camera.m_ClearStencilAfterLightingPass)
    {
        const float zero[4] = {};
        device.Clear(kGfxClearStencil, zero, 1.0f, 0);
    }
    if (normalsSpec != nullptr)
        LegacyDeferred::RenderFinalPass(*loop, camera, lightBuffer, hdr, *passContext);

    // 13-14.
    if (normalsSpec != nullptr && (camera.m_DepthTextureMode & 2) != 0)
    {
        depthNormalsTarget = CombineDeferredDepthNormals(context, objects);
        camera.SetRenderTarget();
    }
    device.SetViewMatrix(context.worldToCamera);
    SetOddNegativeScaleSign(device, false);
    shadowLights.Release();
    device.ReleaseThreadSharedObject(loop);
    passContext->keywords = savedKeywords;
}
