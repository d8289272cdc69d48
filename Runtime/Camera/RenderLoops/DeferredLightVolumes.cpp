#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Renderer/LightProbeContext.h"

namespace
{
const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
// Instance IDs, so that a mesh destroyed with the built-in resources is looked up again.
int32_t s_LightVolumeMeshIDs[kLightVolumeMeshCount] = {};

// Built-in temporaries of the camera stack.
constexpr int32_t kDeferredDepthBuiltinType = 5;
constexpr int32_t kBasePassDepthBuiltinType = 6;
constexpr int32_t kBasePassDepthFormat = 2;
// The shader family of the legacy deferred sub-shaders and their base pass.
constexpr int32_t kLegacyDeferredFamily = 3;
constexpr int32_t kLightModePrepassBase = 6;
constexpr int32_t kForwardFamily = 2;
// A point light's sphere switches to the finer mesh above this share of the view's height.
constexpr float kIcosphereScreenShare = 0.25f;

Mesh* FindLightVolumeMesh(int32_t kind)
{
    if (s_LightVolumeMeshIDs[kind] == 0)
        return nullptr;
    Object* object = InstanceIDMapFind(s_LightVolumeMeshIDs[kind]);
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

bool NodeOfObject(const RenderLoopContext& context, const RenderObjectData& object, const RenderNode*& node)
{
    const RenderNodeQueue* queue = context.nodes;
    if (queue == nullptr || object.nodeIndex >= queue->GetNodes().size())
        return false;
    node = &queue->GetNodes()[object.nodeIndex];
    return true;
}
} // namespace

LightLayerChannelMap::LightLayerChannelMap()
{
    std::fill(std::begin(channel), std::end(channel), -1);
}

void LightLayerChannelMap::Build(uint32_t mask)
{
    layerMask = mask;
    count = 0;
    std::fill(std::begin(channel), std::end(channel), -1);
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        if ((mask & (1u << layer)) == 0)
            continue;
        if (count < kChannelCount)
            channel[layer] = kChannelCount - 1 - count;
        ++count;
    }
}

uint32_t LightLayerStencilMask(uint32_t cullingMask, const LightLayerChannelMap& channels)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && channels.channel[layer] >= 0)
            bits |= 1u << channels.channel[layer];
    return bits;
}

uint32_t ComputeLightExcludedLayers(const ActiveLights& lights)
{
    if (lights.lights.empty())
        return 0;
    uint32_t lit = 0xFFFFFFFFu;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            lit &= light.cullingMask;
    return ~lit;
}

void LoadLightVolumeMeshes()
{
    for (int32_t kind = 0; kind < kLightVolumeMeshCount; ++kind)
    {
        if (FindLightVolumeMesh(kind) != nullptr)
            continue;
        // The ID alone first: a build without the mesh gives 0 without an error each frame.
        const basic_string name(kLightVolumeMeshNames[kind]);
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        const int32_t id = resources.GetResourceInstanceID(TypeOf<Mesh>(), name);
        Object* mesh = id != 0 ? resources.GetResource(TypeOf<Mesh>(), name) : nullptr;
        s_LightVolumeMeshIDs[kind] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

Mesh* GetLightVolumeMesh(LightVolumeMesh kind)
{
    return kind >= 0 && kind < kLightVolumeMeshCount ? FindLightVolumeMesh(kind) : nullptr;
}

void ForgetLightVolumeMeshes()
{
    std::fill(std::begin(s_LightVolumeMeshIDs), std::end(s_LightVolumeMeshIDs), 0);
}

void DrawLightQuad(GfxDevice& device, const Camera& camera, uint32_t passChannels, const Rectf& rect, float depth)
{
    const float xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    device.ImmediateBegin(kPrimitiveQuads, passChannels);
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f corner = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], depth));
        device.ImmediateNormal(corner.x, corner.y, corner.z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
}

int32_t ChooseLightVolumeShape(const ActiveLight& light, bool forceQuad)
{
    if (forceQuad || light.type == kLightDirectional || light.type == kLightRectangle || light.type == kLightDisc)
        return kLightVolumeQuad;
    if (light.type == kLightSpot)
        return kLightVolumePyramid;
    return light.screenRects[0].height > kIcosphereScreenShare ? kLightVolumeIcosphere : kLightVolumeIcosahedron;
}

Matrix4x4f ComputeLightVolumeMatrix(const ActiveLight& light)
{
    Matrix4x4f out = Matrix4x4f::identity;
    if (light.light == nullptr)
        return out;
    const SharedLightData& data = *light.light;
    const float range = data.GetEffectiveRange();
    if (light.type == kLightSpot)
    {
        const float cotangent = data.m_CotanHalfSpotAngle != 0.0f ? data.m_CotanHalfSpotAngle : 1.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(range / cotangent, range / cotangent, range));
        MultiplyMatrices4x4f(data.m_LocalToWorld, scale, out);
        return out;
    }
    out.SetScale(Vector3f(range, range, range));
    const Vector3f position = data.GetPosition();
    out.Get(0, 3) = position.x;
    out.Get(1, 3) = position.y;
    out.Get(2, 3) = position.z;
    return out;
}

void DrawLightVolume(GfxDevice& device, const Camera& camera, const ActiveLight& light, bool forceQuad, uint32_t passChannels)
{
    if (passChannels == ShaderLab::kNoDrawChannels)
        return;
    const int32_t shape = ChooseLightVolumeShape(light, forceQuad);
    if (shape == kLightVolumeQuad)
    {
        DrawLightQuad(device, camera, passChannels, light.screenRects[0], camera.GetNear() * 1.001f);
        return;
    }
    if (Mesh* mesh = GetLightVolumeMesh(LightVolumeMesh(shape)))
        DrawMeshImmediateDefault(passChannels, *mesh, -1, ComputeLightVolumeMatrix(light));
}

void SetLightCookie(const ActiveLight& light, Material& material)
{
    // The render settings' default spot cookie, fetched once.
    static int32_t s_DefaultCookieID = 0;
    Texture* cookie = light.cookie;
    if (cookie == nullptr)
    {
        Object* cached = s_DefaultCookieID != 0 ? InstanceIDMapFind(s_DefaultCookieID) : nullptr;
        if (cached == nullptr)
            if (const RenderSettings* settings = GetRenderSettingsPtr())
                if (Texture2D* spot = settings->GetSpotCookie())
                {
                    s_DefaultCookieID = spot->GetInstanceID();
                    cached = spot;
                }
        cookie = cached != nullptr && cached->Is<Texture>() ? static_cast<Texture*>(cached) : nullptr;
    }
    material.SetTexture(LightingPropertyNames::kLightTexture0, cookie);
}

bool CreateDeferredDepthCopy(GfxDevice& device, RenderTexture* target, int32_t depthFormat, RenderTexture*& texture, TextureID& textureID, bool& owned)
{
    texture = nullptr;
    textureID = 0;
    owned = false;
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLES30)
        return false;
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr)
        return false;
    const int32_t width = target != nullptr ? target->GetWidth() : -1;
    const int32_t height = target != nullptr ? target->GetHeight() : -1;
    RenderTexture* copy = stack->GetTemporaryBuiltinRT(kDeferredDepthBuiltinType, width, height, depthFormat, kRTFormatDepth, 1, 0, 1);
    if (copy == nullptr)
        return false;
    copy->SetName("Deferred Depth");
    copy->SetFilterMode(kTexFilterNearest);
    if (!copy->IsCreated() && !copy->Create())
        return false;
    // The bound target's depth goes into the copy's depth.
    device.ResolveDepthIntoTexture(RenderSurfaceHandle{copy->GetColorSurface()}, RenderSurfaceHandle{copy->GetDepthSurface()});
    texture = copy;
    textureID = copy->GetTextureID();
    // The stack's slot owns it: it goes back to the pool with the stack's other temporaries.
    owned = false;
    return true;
}

RenderTexture* RenderLegacyBasePassDepth(RenderLoopContext& context, const RenderObjectDataList& objects, const dynamic_array<int32_t>& indices,
    ShaderPassContext& passContext)
{
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr || !IsGfxDeviceCreated())
        return nullptr;
    RenderTexture* texture = stack->GetTemporaryBuiltinRT(kBasePassDepthBuiltinType, -1, -1, kBasePassDepthFormat, kRTFormatDepth, 1, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(kTexFilterNearest);
    GfxDevice& device = *GetGfxDevice();
    RenderTexture::SetActive(texture);
    const float zero[4] = {};
    device.Clear(kGfxClearAll, zero, 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    for (int32_t index : indices)
    {
        if (index < 0 || size_t(index) >= objects.size())
            continue;
        const RenderObjectData& object = objects[size_t(index)];
        const RenderNode* node = nullptr;
        if (object.shader == nullptr || object.shader->GetShaderLabShader() == nullptr || !NodeOfObject(context, object, node))
            continue;
        const ShaderLab::RuntimeShader& shader = *object.shader->GetShaderLabShader();
        const int32_t subShaderIndex = shader.GetFamilySubShader(kLegacyDeferredFamily);
        const int32_t slot = int32_t(object.materialIndex / 2);
        const SharedMaterialData* material = node->materials != nullptr && slot < node->materialCount ? node->materials[slot].sharedData : nullptr;
        if (subShaderIndex < 0 || material == nullptr || node->drawCallback == nullptr)
            continue;
        SetLODFadeOnDevice(device.GetBuiltinParamValues(), passContext.keywords, node->lodFade);
        SetOddNegativeScaleSign(device, (node->rendererData.transformType & kOddNegativeScaleTransform) != 0);
        const ShaderLab::SubShader& subShader = *shader.GetSubShader(subShaderIndex);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderLab::Pass* pass = subShader.GetPass(p);
            if (pass->GetLightMode() != kLightModePrepassBase)
                continue;
            const uint32_t channels = ApplyMaterialPassWithKeywords(*material, passContext, object.shader, pass, p);
            if (channels == ShaderLab::kNoDrawChannels)
                continue;
            device.SetWorldMatrixAndType(node->rendererData.worldMatrix, node->rendererData.transformType);
            node->drawCallback(*node, int32_t(object.subMeshIndex));
        }
    }
    SetOddNegativeScaleSign(device, false);
    return texture;
}

void RenderShadowReceiverDepth(RenderLoopContext& context, RenderTexture* depthTexture, const RenderObjectDataList& objects, bool cameraWantsDepth)
{
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (depthTexture == nullptr || context.sharedCullResults == nullptr || passContext == nullptr || !IsGfxDeviceCreated())
        return;
    RenderObjectDataList kept(MemLabelIdentifier::TempJobAlloc);
    if (cameraWantsDepth)
        kept.assign(objects.begin(), objects.end());
    else
        for (const RenderObjectData& object : objects)
        {
            const RenderNode* node = nullptr;
            if (!NodeOfObject(context, object, node) || (node->rendererData.flags & BaseRendererData::kReceiveShadowsBit) == 0)
                continue;
            const ShaderLab::RuntimeShader* shader = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
            if (shader != nullptr && shader->GetFamilySubShader(kForwardFamily) >= 0)
                kept.push_back(object);
        }
    if (kept.empty())
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderTargetSetup setup;
    setup.InitSingle(depthTexture->GetDepthSurface(), depthTexture->GetDepthSurface());
    setup.colorCount = 0;
    device.SetRenderTargets(setup);
    RenderDepthPassForObjects(kept, *context.sharedCullResults, context.noReplacement, false, *passContext, context.worldToCamera);
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

DeferredShadowLights::DeferredShadowLights(MemLabelId label) : lights(label)
{
}

DeferredShadowLights::~DeferredShadowLights()
{
    Release();
}

void DeferredShadowLights::Build(const ActiveLights& activeLights, CullResults& cullResults, const RenderLoopContext& context, const MinMaxAABB& receivers)
{
    Release();
    ShadowJobContext jobContext;
    jobContext.cullResults = &cullResults;
    jobContext.cullData = &context.shadowCullData;
    // The current level as the shadow planning reads it.
    const bool qualityShadows = GetQualitySettings().GetCurrent().shadows != 0;
    const auto fill = [&](const ActiveLight& light, DeferredShadowLight& entry) {
        entry.light = &light;
        const bool casts = light.light != nullptr && light.hasVisibleShadows != 0 && light.light->m_ShadowType != 0;
        if (!casts)
            return;
        entry.cachedShadow = ShadowMapCache::Find(context.shadowCache, light.light->m_LightInstanceID);
        if (entry.cachedShadow == nullptr && light.shadowCasterIndex >= 0 && qualityShadows)
            entry.shadowJob = ScheduleShadowMapJob(jobContext, light, receivers);
    };
    const size_t count = activeLights.lights.size();
    const size_t first = activeLights.hasMainLight ? 1 : 0;
    lights.reserve(count > first ? count - first : 0);
    if (activeLights.hasMainLight && count > 0)
        fill(activeLights.lights[0], mainLight);
    for (size_t i = first; i < count; ++i)
    {
        const ActiveLight& light = activeLights.lights[i];
        if (light.isVisible == 0 || light.light == nullptr)
            continue;
        fill(light, lights.push_back());
    }
}

void DeferredShadowLights::Release()
{
    const auto drop = [](DeferredShadowLight& entry) {
        if (entry.shadowJob != nullptr)
        {
            if (IsGfxDeviceCreated())
                GetGfxDevice()->ReleaseThreadSharedObject(entry.shadowJob);
            else
                entry.shadowJob->Release();
        }
        entry = DeferredShadowLight();
    };
    for (DeferredShadowLight& entry : lights)
        drop(entry);
    lights.clear();
    drop(mainLight);
}
