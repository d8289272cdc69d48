#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int32_t kSkyDepthBuffer24 = 2;
// The six-pass sky shaders' pass per cube face (+X, -X, +Y, -Y, +Z, -Z): their passes come in
// the sky cube's side order +Z, -Z, +X, -X, +Y, -Y.
constexpr int32_t kSkyPassOfFace[6] = {2, 3, 4, 5, 0, 1};

float* FaceStart(float* cube, int32_t faceIndex, int32_t n)
{
    return cube + size_t(faceIndex) * size_t(n) * size_t(n) * 4;
}

// What the sky capture changes on the device, put back on every way out.
struct DeviceSnapshot
{
    explicit DeviceSnapshot(GfxDevice& device)
        : viewport(device.GetViewport()), scissor(device.GetScissorRect()), scissorEnabled(device.IsScissorEnabled()),
          activeTarget(RenderTexture::GetActive()), sRGBWrite(device.GetSRGBWrite()), world(device.GetWorldMatrix()), view(device.GetViewMatrix()),
          projection(device.GetProjectionMatrix()), backface(device.GetUserBackfaceMode()), camera(GetRenderManager().GetCurrentCamera())
    {
    }
    void Restore(GfxDevice& device) const
    {
        device.SetUserBackfaceMode(backface);
        RenderTexture::SetActive(activeTarget);
        device.SetViewport(viewport);
        if (scissorEnabled)
            device.SetScissorRect(scissor);
        else
            device.DisableScissor();
        device.SetSRGBWrite(sRGBWrite);
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
        GetRenderManager().SetCurrentCameraAndStack(camera, GetRenderManager().GetCurrentCameraStack());
    }

    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled;
    RenderTexture* activeTarget;
    bool sRGBWrite;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    bool backface;
    Camera* camera;
};

bool RenderSkyIntoCube(int32_t n, Material& sky, const RenderSettings& settings, float* cube)
{
    GfxDevice& device = *GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    auto endFrame = [&] {
        if (beganFrame)
            device.EndFrame();
    };
    if (!device.IsValidState())
    {
        endFrame();
        return false;
    }

    const bool floatTarget = GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kFormatUsageRender, 0);
    RenderTexture* target = !RenderBufferManagerExists() ? nullptr : GetRenderBufferManager().GetTempBuffer(n, n, kSkyDepthBuffer24, floatTarget ? kRTFormatRGBAHalf : kRTFormatRGBA32, 0, 0, 1);
    if (target == nullptr)
    {
        endFrame();
        return false;
    }
    Image face(n, n, floatTarget ? kTexFormatARGBFloat : kTexFormatARGB32);

    const DeviceSnapshot saved(device);
    RenderTexture::SetActive(target);
    device.SetViewport(RectInt(0, 0, n, n));
    device.DisableScissor();
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(Matrix4x4f::identity);

    Vector3f sunDirection(0.0f, 0.0f, -1.0f);
    if (const Light* sun = settings.GetSun(SceneCullingParameters::kDefaultSceneCullingMask); sun != nullptr)
    {
        const Transform* transform = sun->GetTransform();
        if (transform == nullptr || transform->GetTransformAccessNoFence().hierarchy == nullptr)
        {
            const GameObject* owner = sun->GetGameObject();
            DebugStringToFile("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.", kLogModeScriptingWarning, __FILE__, __LINE__,
                owner != nullptr ? owner->GetInstanceID() : 0);
            saved.Restore(device);
            GetRenderBufferManager().ReleaseTempBuffer(target);
            endFrame();
            return false;
        }
        sunDirection = transform->TransformDirection(sunDirection);
    }
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    int32_t lightPosition = -1, lightColor = -1;
    BuiltinPropertyNameIndex::FindVector("_WorldSpaceLightPos0", &lightPosition);
    BuiltinPropertyNameIndex::FindVector("_LightColor0", &lightColor);
    if (lightPosition >= 0)
        builtins.vectors[lightPosition] = Vector4f(sunDirection.x, sunDirection.y, sunDirection.z, 0.0f);
    if (lightColor >= 0)
        builtins.vectors[lightColor] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    builtins.dirty = 1;

    const bool valuesAreGamma = target->GetSRGBReadWrite() || GetActiveColorSpace() == kGammaColorSpace;
    const bool sixPasses = sky.GetPassCount() == 6;
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 6; ++i)
    {
        const CubemapFaceBasis& basis = CubemapFaceBases[i];
        Matrix4x4f view;
        view.SetBasisTransposed(basis.right, basis.up, basis.back);
        device.SetViewMatrix(view);
        device.UpdateViewProjectionMatrix();
        device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
        if (sixPasses)
            DrawSkyboxCubeFace(sky, kSkyPassOfFace[i]);
        else
            DrawSkyboxSphere(sky);
        if (device.ReadbackImage(&face, 0, 0, n, n, 0, 0))
        {
            if (GetGraphicsCaps().textureOriginAtTop)
                face.FlipImageY();
            ConvertEnvironmentFace(cube, face, i, settings.m_AmbientIntensity, valuesAreGamma);
        }
    }

    saved.Restore(device);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    endFrame();
    return true;
}
} // namespace

void FillEnvironmentWithColor(const ColorRGBAf& color, int32_t n, float* cube)
{
    if (n <= 0 || cube == nullptr)
        return;
    const float texel[4] = {GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a};
    const size_t count = size_t(6) * size_t(n) * size_t(n);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(cube + i * 4, texel, sizeof(texel));
}

void ConvertEnvironmentFace(float* cube, const ImageReference& face, int32_t faceIndex, float intensity, bool valuesAreGamma)
{
    const TextureFormat format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || face.GetImageData() == nullptr || cube == nullptr)
        return;
    const int32_t n = face.GetWidth();
    float* out = FaceStart(cube, faceIndex, n);
    auto convert = [&](float v) { return valuesAreGamma ? GammaToLinearSpace(intensity * v) : GammaToLinearSpace(intensity * LinearToGammaSpace(v)); };
    for (int32_t y = 0; y < face.GetHeight(); ++y)
    {
        const uint8_t* row = face.GetRowPtr(y);
        for (int32_t x = 0; x < n; ++x, out += 4)
        {
            float rgb[3];
            if (format == kTexFormatARGB32)
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[x * 4 + 1 + c]) / 255.0f;
            else
                std::memcpy(rgb, row + size_t(x) * 16 + 4, sizeof(rgb));
            for (int c = 0; c < 3; ++c)
                out[c] = convert(rgb[c]);
            out[3] = 1.0f;
        }
    }
}

bool ProcessSkybox(int32_t n, float* cube)
{
    if (n <= 0 || cube == nullptr)
        return false;
    const RenderSettings* found = GetRenderSettingsPtr();
    if (found == nullptr)
        return false;
    const RenderSettings& settings = *found;
    Material* sky = settings.GetSkyboxMaterial();
    if (settings.m_AmbientMode == kAmbientSkybox && sky != nullptr)
    {
        if (!IsGfxDeviceCreated())
            return false;
        return RenderSkyIntoCube(n, *sky, settings, cube);
    }
    if (settings.m_AmbientMode == kAmbientTrilight)
    {
        Image face(n, n, kTexFormatARGB32);
        for (int32_t i = 0; i < 6; ++i)
        {
            const ColorRGBAf& color = i == 2 ? settings.m_AmbientSkyColor : i == 3 ? settings.m_AmbientGroundColor : settings.m_AmbientEquatorColor;
            ClearImageWithColor(face, ConvertToColorRGBA32(color), 3);
            ConvertEnvironmentFace(cube, face, i, 1.0f, true);
        }
        return true;
    }
    FillEnvironmentWithColor(settings.m_AmbientSkyColor, n, cube);
    return true;
}
