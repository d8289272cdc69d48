// A deferred camera's frame on the real OpenGL ES 3 device (Mesa): the opaque quad's "DEFERRED"
// pass writes its albedo into the G-buffer (and 1, no light yet, into the logarithmic light
// buffer), one point light around the camera is drawn as the icosahedron seen from inside (front
// faces culled, depth greater) and multiplies exp2(-albedo x colour x attenuation) into the light
// buffer, and the final pass writes -log2 of it into the back buffer.
//
// The camera at (0, 0, -10) looks along +z at the quad lying in z = 0; the light at (0, 0, -2)
// with range 9 holds the camera but ends before the far plane. Each lit pixel is computed here
// from the pixel's view ray, the light's distance over its range and the built-in attenuation
// texture's texels read back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/Camera/Tests/Gles/RenderGlesTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeBlending.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"

namespace forwardspritestest
{
namespace
{
const char* const kGBufferProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Albedo;\nlayout(location = 1) out mediump vec4 out_Specular;\n"
    "layout(location = 2) out mediump vec4 out_Normal;\nlayout(location = 3) out mediump vec4 out_Light;\n"
    "void main() { out_Albedo = _Color; out_Specular = vec4(0.0); out_Normal = vec4(0.5, 0.5, 0.0, 1.0); out_Light = vec4(1.0); }\n#endif\n";

// The surface point is where the view ray through the volume's fragment meets the plane
// z = _TestEye.w.
const char* const kLightProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\nout highp vec3 v_World;\n"
    "void main() { highp vec4 w = kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); v_World = w.xyz; gl_Position = kestu_MatrixVP * w; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\n"
    "uniform highp vec4 _LightPos;\nuniform highp vec4 _LightColor;\nuniform highp vec4 _TestEye;\n"
    "uniform highp sampler2D _LightTextureB0;\nuniform highp sampler2D _CameraGBufferTexture0;\nin highp vec3 v_World;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() {\n  highp vec3 ray = v_World - _TestEye.xyz;\n  highp vec3 p = _TestEye.xyz + ray * ((_TestEye.w - _TestEye.z) / ray.z);\n"
    "  highp vec3 d = p - _LightPos.xyz;\n  highp float attenuation = texture(_LightTextureB0, vec2(dot(d, d) * _LightPos.w)).r;\n"
    "  highp vec3 albedo = texelFetch(_CameraGBufferTexture0, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "  out_Color = vec4(exp2(-(albedo * _LightColor.rgb * attenuation)), 1.0);\n}\n#endif\n";
const char* const kFinalProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp sampler2D _LightBuffer;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() { out_Color = vec4(-log2(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb), 1.0); }\n#endif\n";

const char* const kStencilWriteProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = vec4(0.0); }\n#endif\n";

ShaderDescriptionPass Pass(const char* lightMode, const char* glsl, const char* path)
{
    ShaderDescriptionPass pass;
    if (lightMode != nullptr)
        pass.tags = {{"LIGHTMODE", lightMode}};
    pass.state.cull.value = 0;
    pass.variants = {{}};
    pass.glsl = glsl;
    pass.glslPath = path;
    pass.channels = {{0, 0}};
    return pass;
}

ShaderDescription DescribeSurface()
{
    ShaderDescription description;
    description.name = "Test/DeferredSurface";
    ShaderDescriptionProperty color;
    color.name = "_Color";
    color.type = kSerializedPropertyColor;
    std::fill(std::begin(color.defaults), std::end(color.defaults), 1.0f);
    description.properties.push_back(color);
    ShaderDescriptionSubShader subShader;
    subShader.tags = {{"RenderType", "Opaque"}};
    subShader.passes.push_back(Pass("DEFERRED", kGBufferProgram, "GBuffer.glsl"));
    description.subShaders.push_back(subShader);
    return description;
}

// Pass 0 the light, blended by the loop's factors; pass 1 the final decode.
ShaderDescription DescribeDeferredShading()
{
    ShaderDescription description;
    description.name = "Test/DeferredShading";
    for (const char* name : {"_SrcBlend", "_DstBlend"})
    {
        ShaderDescriptionProperty factor;
        factor.name = name;
        factor.type = kSerializedPropertyFloat;
        description.properties.push_back(factor);
    }
    ShaderDescriptionSubShader subShader;
    ShaderDescriptionPass light = Pass(nullptr, kLightProgram, "Light.glsl");
    light.state.srcBlend.property = "_SrcBlend";
    light.state.destBlend.property = "_DstBlend";
    light.state.zWrite.value = 0;
    subShader.passes.push_back(light);
    ShaderDescriptionPass final = Pass(nullptr, kFinalProgram, "Final.glsl");
    final.state.zTest.value = 8;
    final.state.zWrite.value = 0;
    // Only where the G-buffer drew (stencil bit 7): the background keeps the camera's clear.
    final.state.hasStencil = true;
    final.state.stencilRef.value = 128;
    final.state.stencilReadMask.value = 128;
    final.state.stencilComp.value = 3;
    subShader.passes.push_back(final);
    description.subShaders.push_back(subShader);
    return description;
}

// An icosahedron around the unit sphere, faces wound counter-clockwise seen from outside.
Mesh* MakeIcosahedron(int32_t instanceID)
{
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vector3f raw[12] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi}, {0, -1, -phi}, {0, 1, -phi},
        {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
    // Unit circumradius has inradius 0.7946545: scaled so that the faces enclose the sphere.
    const float scale = 1.0f / (Magnitude(raw[0]) * 0.7946545f);
    Vector3f vertices[12];
    for (int i = 0; i < 12; ++i)
        vertices[i] = raw[i] * scale;
    std::vector<uint32_t> indices;
    const float edge = Magnitude(vertices[0] - vertices[1]);
    for (uint32_t a = 0; a < 12; ++a)
        for (uint32_t b = a + 1; b < 12; ++b)
            for (uint32_t c = b + 1; c < 12; ++c)
            {
                const auto adjacent = [&](uint32_t i, uint32_t j) { return std::fabs(Magnitude(vertices[i] - vertices[j]) - edge) < 1e-3f; };
                if (!adjacent(a, b) || !adjacent(b, c) || !adjacent(a, c))
                    continue;
                const Vector3f n = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
                const bool outward = Dot(n, vertices[a] + vertices[b] + vertices[c]) > 0.0f;
                indices.insert(indices.end(), {a, outward ? b : c, outward ? c : b});
            }
    EXPECT_EQ(60u, indices.size());
    Object* object = ProduceObject(TypeOf<Mesh>(), TypeOf<Mesh>(), instanceID, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    Mesh* mesh = static_cast<Mesh*>(object);
    mesh->SetVertices(vertices, 12);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0, 0);
    return mesh;
}

// Linear filtering of the 1-texel-high attenuation texture at u, clamped at the edges.
float SampleAttenuation(const std::vector<ColorRGBAf>& texels, float u)
{
    const float x = std::clamp(u, 0.0f, 1.0f) * float(texels.size()) - 0.5f;
    const int32_t i = int32_t(std::floor(x));
    const float t = x - float(i);
    const auto at = [&](int32_t k) { return texels[size_t(std::clamp(k, 0, int32_t(texels.size()) - 1))].r; };
    return at(i) * (1.0f - t) + at(i + 1) * t;
}
// The default reflection: the cube's colour (any direction) over every geometry pixel; then that
// colour composed into the logarithmic light buffer.
const char* const kReflectionProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp samplerCube kestu_SpecCube0;\nuniform highp vec4 kestu_SpecCube0_HDR;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() { out_Color = vec4(texture(kestu_SpecCube0, vec3(0.3, 0.5, 1.0)).rgb * kestu_SpecCube0_HDR.x, 1.0); }\n#endif\n";
const char* const kComposeProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp sampler2D _CameraReflectionsTexture;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() { out_Color = vec4(exp2(-texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb), 1.0); }\n#endif\n";

ShaderDescription DescribeDeferredReflections()
{
    ShaderDescription description;
    description.name = "Test/DeferredReflections";
    for (const char* name : {"_SrcBlend", "_DstBlend"})
    {
        ShaderDescriptionProperty factor;
        factor.name = name;
        factor.type = kSerializedPropertyFloat;
        description.properties.push_back(factor);
    }
    ShaderDescriptionSubShader subShader;
    for (const auto& [glsl, path] : {std::pair{kReflectionProgram, "Reflection.glsl"}, std::pair{kComposeProgram, "Compose.glsl"}})
    {
        ShaderDescriptionPass pass = Pass(nullptr, glsl, path);
        pass.state.srcBlend.property = "_SrcBlend";
        pass.state.destBlend.property = "_DstBlend";
        pass.state.zWrite.value = 0;
        subShader.passes.push_back(pass);
    }
    description.subShaders.push_back(subShader);
    return description;
}

// What a deferred camera's frame needs on the device, set up for one test and put back after it:
// the capabilities the player derives, the pool, build and quality settings, graphics settings
// with the built-in deferred shaders, the volume meshes under their built-in names, the blit copy
// of the camera's intermediate target, and the quad in z = 0 over [minX, maxX] x [-20, 20] (none
// for an empty range).
class DeferredScene
{
public:
    DeferredScene(float minX, float maxX)
    {
        static bool s_ClassesReady = false;
        if (!s_ClassesReady)
        {
            MeshRenderer::InitializeClass();
            // Global textures (the G-buffer, the light buffer) are bound through the texture query.
            Texture::InitializeClass();
            s_ClassesReady = true;
        }
        // Each test's device gets a set of its own: an earlier test's went with its context.
        ClearBuiltinTextures();
        InitBuiltinTextures();
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().PostInitialize();
        m_MadePool = !RenderBufferManagerExists();
        if (m_MadePool)
            CreateRenderBufferManager();
        QualitySetting& quality = GetQualitySettings().GetCurrent();
        m_Quality = quality;
        quality.shadows = 0;

        graphics = Keep(ProduceObject<GraphicsSettings>());
        graphics->SmartReset();
        m_PreviousGraphics = GetManagerPtrFromContext(kGraphicsSettings);
        SetManagerPtrInContext(kGraphicsSettings, graphics);
        deferred = Keep(cubefiltertest::BuildDescribedShader(DescribeDeferredShading()));
        surface = Keep(cubefiltertest::BuildDescribedShader(DescribeSurface()));
        if (deferred != nullptr)
            graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(deferred);

        // The built-in file's identifiers as a loaded player has them.
        m_Files = std::make_unique<FakePersistentManager>();
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        resources.RegisterBuiltinResources();
        // A light filling the view is drawn with the sphere (an icosahedron is enough here).
        for (const char* name : {"icosahedron.fbx", "icosphere.fbx"})
            if (const BuiltinResource* entry = resources.FindResource(name, TypeOf<Mesh>()); entry != nullptr && entry->instanceID != 0)
                Keep(MakeIcosahedron(entry->instanceID)), ++volumes;
        ForgetLightVolumeMeshes();

        m_Mapper = Keep(ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader));
        m_PreviousMapper = GetManagerPtrFromContext(kScriptMapper);
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        if (Shader* blitCopy = Keep(cubefiltertest::BuildBuiltinShader("Internal-BlitCopy.json")))
            m_Mapper->AddShader(PPtr<Shader>(blitCopy), blitCopy->GetShaderName());

        material = Keep(Material::CreateMaterial(surface, 0));
        if (minX < maxX)
            AddSurface(minX, maxX, 0);
    }

    ~DeferredScene()
    {
        for (GameObject* surface : m_Surfaces)
            DestroyObjectHighLevel(surface);
        ForgetLightVolumeMeshes();
        SetManagerPtrInContext(kGraphicsSettings, m_PreviousGraphics);
        SetManagerPtrInContext(kScriptMapper, m_PreviousMapper);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Files.reset();
        GetQualitySettings().GetCurrent() = m_Quality;
        GetGraphicsCaps() = m_Caps;
        if (m_MadePool)
            DestroyRenderBufferManager();
    }

    // A perspective deferred camera (at (0, 0, -10)) looking along +z, clearing to black.
    static void SetUpCamera(Camera& camera)
    {
        camera.m_RenderingPath = 3;
        camera.SetOrthographic(false);
        camera.SetFieldOfView(60.0f);
        camera.SetNear(0.3f);
        camera.SetFar(20.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    }

    // A quad in z = 0 over [minX, maxX] x [-20, 20] in the layer, drawn with the scene's material
    // or the one given; with a depth, two vertices no triangle uses make its bounds reach from
    // z = -depth to depth.
    void AddSurface(float minX, float maxX, uint32_t layer, Material* drawnWith = nullptr, float depth = 0.0f)
    {
        Mesh* quad = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
        const Vector3f corners[6] = {{minX, -20, 0}, {maxX, -20, 0}, {maxX, 20, 0}, {minX, 20, 0}, {minX, 0, -depth}, {minX, 0, depth}};
        quad->SetVertices(corners, depth > 0.0f ? 6 : 4);
        quad->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        quad->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
        const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* object = CreateGameObjectWithComponents("Surface", components);
        object->SetLayer(layer);
        object->QueryComponent<MeshFilter>()->SetSharedMesh(quad->GetInstanceID());
        MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial((drawnWith != nullptr ? drawnWith : material)->GetInstanceID(), 0);
        renderer.SetEnabled(false);
        renderer.SetEnabled(true);
        m_Surfaces.push_back(object);
    }

    // The stencil-write shader the lighting passes mark volumes with: no colour of its own.
    bool AddStencilWriteShader()
    {
        ShaderDescription description;
        description.name = "Hidden/Internal-StencilWrite";
        ShaderDescriptionSubShader subShader;
        subShader.passes.push_back(Pass(nullptr, kStencilWriteProgram, "StencilWrite.glsl"));
        description.subShaders.push_back(subShader);
        Shader* shader = Keep(cubefiltertest::BuildDescribedShader(description));
        if (shader == nullptr)
            return false;
        m_Mapper->AddShader(PPtr<Shader>(shader), shader->GetShaderName());
        return true;
    }

    template<class T>
    T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }

    GraphicsSettings* graphics = nullptr;
    Shader* deferred = nullptr;
    Shader* surface = nullptr;
    Material* material = nullptr;
    int volumes = 0;

private:
    GraphicsCaps m_Caps;
    QualitySetting m_Quality;
    bool m_MadePool = false;
    Object* m_PreviousGraphics = nullptr;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    std::unique_ptr<FakePersistentManager> m_Files;
    std::vector<GameObject*> m_Surfaces;
    std::vector<Object*> m_Objects;
};

bool Near(const Pixel& have, const Pixel& expected, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(have[size_t(c)]) - int(expected[size_t(c)])) > tolerance)
            return false;
    return true;
}
} // namespace
} // namespace forwardspritestest

using forwardspritestest::RenderGLES;

// One point light over the quad (albedo 0.8, 0.6, 1): the frame read back, and each pixel checked
// against albedo x colour x attenuation at the plane point its view ray meets; pixels out of the
// light's range stay black. Returns the pixels.
std::vector<forwardspritestest::Pixel> RenderPointLight(forwardspritestest::DeferredScene& scene, Camera& camera, const Vector3f& lightPosition,
    float range, int32_t lightID)
{
    using forwardspritestest::Pixel;
    constexpr int side = forwardspritestest::kSide;
    const ColorRGBAf albedo(0.8f, 0.6f, 1.0f, 1.0f);
    scene.material->SetColor(FastPropertyName("_Color"), albedo);
    SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    data->m_Type = kLightPoint;
    data->m_Range = range;
    data->m_Color = ColorRGBAf(1.0f, 0.5f, 0.75f, 1.0f);
    data->m_Intensity = 1.0f;
    data->m_ShadowType = 0;
    data->m_CullingMask = 0xFFFFFFFFu;
    data->m_LightInstanceID = lightID;
    data->m_LocalToWorld.SetTranslate(lightPosition);
    InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
    data->Precalc();
    std::unique_ptr<Light> light = std::make_unique<Light>(data);
    GetLightManager()->AddLight(*light);
    // The test shader's own plane and eye.
    GetGlobalShaderPassContext()->properties.SetVector(FastPropertyName("_TestEye"), Vector4f(0.0f, 0.0f, -10.0f, 0.0f));

    std::vector<Pixel> pixels(size_t(side) * side);
    {
        LogCollector log(LogCollector::kQuietConsole);
        GetRenderManager().RenderCameras(0);
        EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
    const ColorRGBAf lightColor = data->m_FinalColor;
    GetLightManager()->RemoveLight(*light);
    EXPECT_EQ(3, camera.GetRenderingPath());

    std::vector<ColorRGBAf> texels(1024);
    EXPECT_TRUE(GetBuiltinAttenuationTexture()->GetPixels(0, 0, 1024, 1, 0, texels.data(), 0));
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float nx = (float(x) + 0.5f) / side * 2.0f - 1.0f;
            const float ny = (float(y) + 0.5f) / side * 2.0f - 1.0f;
            const Vector3f p(nx * tanHalf * 10.0f, ny * tanHalf * 10.0f, 0.0f);
            const float d2 = SqrMagnitude(p - lightPosition);
            Pixel expected = {0, 0, 0, 255};
            if (d2 < range * range)
            {
                const float attenuation = forwardspritestest::SampleAttenuation(texels, d2 / (range * range));
                expected = {forwardspritestest::Unorm(albedo.r * lightColor.r * attenuation), forwardspritestest::Unorm(albedo.g * lightColor.g * attenuation),
                    forwardspritestest::Unorm(albedo.b * lightColor.b * attenuation), 255};
            }
            const Pixel& have = pixels[size_t(y) * side + x];
            if (!forwardspritestest::Near(have, expected, 2) && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << ", expected "
                              << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
        }
    EXPECT_EQ(0, wrong);
    return pixels;
}

// A light holding the camera but ending before the far plane: the sphere seen from inside (front
// faces culled, depth greater) lights the whole view.
TEST_F(RenderGLES, DeferredPointLight)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    forwardspritestest::DeferredScene scene(-20.0f, 20.0f);
    ASSERT_TRUE(GetGraphicsCaps().hasDeferredShading);
    ASSERT_GE(GetGraphicsCaps().maxColorRenderTargets, 4u);
    ASSERT_NE(nullptr, scene.deferred);
    ASSERT_NE(nullptr, scene.material);
    ASSERT_EQ(2, scene.volumes);
    ASSERT_NE(nullptr, GetBuiltinAttenuationTexture());
    Camera& camera = *Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>();
    forwardspritestest::DeferredScene::SetUpCamera(camera);
    const std::vector<forwardspritestest::Pixel> pixels = RenderPointLight(scene, camera, Vector3f(0.0f, 0.0f, -2.0f), 9.0f, 4712);
    // The light falls off from its centre to the view's corners, which it still reaches.
    constexpr int side = forwardspritestest::kSide;
    EXPECT_GT(int(pixels[size_t(32) * side + 32][0]), int(pixels[0][0]) + 40);
    EXPECT_GT(int(pixels[0][0]), 0);
}

// A light wholly between the clip planes: its sphere first marks the pixels whose depth lies
// inside it ("Hidden/Internal-StencilWrite"), then lights only those; the rest stays black.
TEST_F(RenderGLES, DeferredPointLightBetweenThePlanes)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    // The GL state cache may name state objects an earlier test's device freed.
    Device().InvalidateState();
    forwardspritestest::DeferredScene scene(-20.0f, 20.0f);
    ASSERT_NE(nullptr, scene.deferred);
    ASSERT_EQ(2, scene.volumes);
    ASSERT_TRUE(scene.AddStencilWriteShader());
    Camera& camera = *Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>();
    forwardspritestest::DeferredScene::SetUpCamera(camera);
    const std::vector<forwardspritestest::Pixel> pixels = RenderPointLight(scene, camera, Vector3f(0.0f, 0.0f, -1.5f), 3.0f, 4713);
    constexpr int side = forwardspritestest::kSide;
    // Lit at its centre, black where the plane lies outside the sphere.
    EXPECT_GT(int(pixels[size_t(32) * side + 32][0]), 20);
    EXPECT_EQ(0, int(pixels[0][0]));
}

// The scene's default reflection without lights: every pixel the G-buffer marked (the quad over
// the left half) takes the cube's colour times its decode value through the reflections target
// and the light buffer; the background half keeps the camera's clear colour.
TEST_F(RenderGLES, DeferredDefaultReflection)
{
    if (!HasDevice())
        return;
    using forwardspritestest::Pixel;
    constexpr int side = forwardspritestest::kSide;
    UseBuildSettings();
    forwardspritestest::DeferredScene scene(-20.0f, 0.0f);
    ASSERT_NE(nullptr, scene.deferred);
    Shader* reflections = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeDeferredReflections()));
    ASSERT_NE(nullptr, reflections);
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader = PPtr<Shader>(reflections);
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 1;

    const ColorRGBA32 colour = {64, 128, 192, 255};
    Cubemap* cube = scene.Keep(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, 1));
    const SharedTextureData* texels = cube->GetImageData();
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t texel = 0; texel < 4; ++texel)
            std::memcpy(texels->GetImageData(face, 0) + texel * 4, &colour, 4);
    cube->RebuildMipMapAndUpload();
    const bool madeProbes = GetReflectionProbes() == nullptr;
    if (madeProbes)
        InitializeReflectionProbes();
    ReflectionProbes& probes = *GetReflectionProbes();
    probes.SetDefaultReflection(cube->GetInstanceID(), 0.5f);
    const float decode = probes.GetDefaultReflectionDecodeValues(cube).x;

    forwardspritestest::DeferredScene::SetUpCamera(*Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>());
    std::vector<Pixel> pixels(size_t(side) * side);
    {
        LogCollector log(LogCollector::kQuietConsole);
        GetRenderManager().RenderCameras(0);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, side, side, pixels[0].data()));
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
    probes.SetDefaultReflection(0, 1.0f);
    if (madeProbes)
        CleanupReflectionProbes();

    const Pixel reflected = {forwardspritestest::Unorm(colour.r / 255.0f * decode), forwardspritestest::Unorm(colour.g / 255.0f * decode),
        forwardspritestest::Unorm(colour.b / 255.0f * decode), 255};
    const Pixel background = {0, 0, 0, 255};
    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // The quad's edge runs down the middle columns.
            if (x == side / 2 - 1 || x == side / 2)
                continue;
            const Pixel& expected = x < side / 2 ? reflected : background;
            const Pixel& have = pixels[size_t(y) * side + x];
            if (!forwardspritestest::Near(have, expected, 2) && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << ", expected "
                              << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(int(reflected[2]), 40);
}

namespace forwardspritestest
{
namespace
{
const char* const kNormalsSpecProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = vec4(0.5, 0.5, 0.0, 0.25); }\n#endif\n";
// The albedo times the light the buffer holds at this pixel (the buffer stretched over the view),
// times 4 x the specular the base pass left in the normals-and-specular target there (0.25).
const char* const kLegacyFinalProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform mediump vec4 _Color;\nuniform highp sampler2D _LightBuffer;\n"
    "uniform highp sampler2D _CameraNormalsTexture;\nlayout(location = 0) out highp vec4 out_Color;\n"
    "void main() {\n  highp float specular = texelFetch(_CameraNormalsTexture, ivec2(gl_FragCoord.xy), 0).a;\n"
    "  out_Color = vec4(_Color.rgb * texture(_LightBuffer, gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0))).rgb * specular * 4.0, 1.0);\n}\n#endif\n";

ShaderDescription DescribeLegacySurface()
{
    ShaderDescription description = DescribeSurface();
    description.name = "Test/LegacyDeferredSurface";
    ShaderDescriptionSubShader& subShader = description.subShaders[0];
    subShader.passes.clear();
    subShader.passes.push_back(Pass("PREPASSBASE", kNormalsSpecProgram, "NormalsSpec.glsl"));
    ShaderDescriptionPass final = Pass("PREPASSFINAL", kLegacyFinalProgram, "LegacyFinal.glsl");
    // The base pass laid the depth down already.
    final.state.zTest.value = 4;
    final.state.zWrite.value = 0;
    subShader.passes.push_back(final);
    return description;
}
} // namespace
} // namespace forwardspritestest

// A light-prepass camera without lights: the quad's base pass goes into "Deferred NormalsSpec"
// with the camera's depth, and its final pass reads it back and multiplies the albedo by the 16 x 16 stand-in light
// buffer, cleared to full light for an LDR target. The quad covers the left half of the view; the
// right half keeps the background.
TEST_F(RenderGLES, LegacyDeferredFinalPassReadsTheFakeLightBuffer)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    Device().InvalidateState();
    forwardspritestest::DeferredScene scene(-20.0f, 0.0f);
    ASSERT_TRUE(GetGraphicsCaps().hasLegacyDeferred);
    Shader* legacy = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeLegacySurface()));
    ASSERT_NE(nullptr, legacy);
    scene.material->SetShader(legacy);
    const ColorRGBAf albedo(0.8f, 0.4f, 0.2f, 1.0f);
    scene.material->SetColor(FastPropertyName("_Color"), albedo);
    Camera& camera = *Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>();
    forwardspritestest::DeferredScene::SetUpCamera(camera);
    camera.m_RenderingPath = 2;
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));

    constexpr int side = forwardspritestest::kSide;
    std::vector<forwardspritestest::Pixel> pixels(size_t(side) * side);
    {
        LogCollector log(LogCollector::kQuietConsole);
        GetRenderManager().RenderCameras(0);
        EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
    EXPECT_EQ(2, camera.GetRenderingPath());
    const forwardspritestest::Pixel lit = {forwardspritestest::Unorm(albedo.r), forwardspritestest::Unorm(albedo.g), forwardspritestest::Unorm(albedo.b), 255};
    const forwardspritestest::Pixel background = {0, 0, 255, 255};
    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            if (x == side / 2 - 1 || x == side / 2)
                continue;
            const forwardspritestest::Pixel& expected = x < side / 2 ? lit : background;
            const forwardspritestest::Pixel& have = pixels[size_t(y) * side + x];
            if (!forwardspritestest::Near(have, expected, 1) && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]);
        }
    EXPECT_EQ(0, wrong);
}

namespace forwardspritestest
{
namespace
{
// The light's colour where the loop's stencil test lets it (geometry pixels): pass 0 for LDR
// targets, pass 1 (half the colour, to tell them apart) for HDR targets.
std::string LegacyLightProgram(float scale)
{
    return std::string("#ifdef VERTEX\n#version 300 es\n"
                       "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
                       "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
                       "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp vec4 _LightColor;\n"
                       "layout(location = 0) out highp vec4 out_Color;\n"
                       "void main() { out_Color = vec4(_LightColor.rgb * ") +
           std::to_string(scale) + ", 1.0); }\n#endif\n";
}

ShaderDescription DescribeLegacyLighting()
{
    ShaderDescription description;
    description.name = "Test/LegacyDeferredLighting";
    ShaderDescriptionSubShader subShader;
    static const std::string programs[2] = {LegacyLightProgram(1.0f), LegacyLightProgram(0.5f)};
    for (int k = 0; k < 2; ++k)
    {
        ShaderDescriptionPass pass = Pass(nullptr, programs[k].c_str(), k == 0 ? "LegacyLight.glsl" : "LegacyLightHDR.glsl");
        pass.state.zTest.value = 8;
        pass.state.zWrite.value = 0;
        subShader.passes.push_back(pass);
    }
    description.subShaders.push_back(subShader);
    return description;
}
} // namespace
} // namespace forwardspritestest

// One directional light on a light-prepass camera: drawn as a full-screen quad into "Light Buffer"
// through the graphics settings' light-prepass shader and limited by the base pass's stencil. The
// left quad gets albedo x the light's final colour; the right quad lies in a layer the light's
// culling mask leaves out, so its stencil channel keeps the light off and it keeps the buffer's
// cleared value: full light for an LDR target (its albedo), none for an HDR one (black). An HDR
// target takes the shader's pass 1, which writes half the colour.
TEST_F(RenderGLES, LegacyDeferredDirectionalLight)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    Device().InvalidateState();
    forwardspritestest::DeferredScene scene(-20.0f, 0.0f);
    constexpr uint32_t unlitLayer = 9;
    scene.AddSurface(0.0f, 20.0f, unlitLayer);
    Shader* legacy = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeLegacySurface()));
    Shader* lighting = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeLegacyLighting()));
    ASSERT_NE(nullptr, legacy);
    ASSERT_NE(nullptr, lighting);
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader = PPtr<Shader>(lighting);
    scene.material->SetShader(legacy);
    const ColorRGBAf albedo(0.8f, 0.6f, 1.0f, 1.0f);
    scene.material->SetColor(FastPropertyName("_Color"), albedo);
    Camera& camera = *Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>();
    forwardspritestest::DeferredScene::SetUpCamera(camera);
    camera.m_RenderingPath = 2;
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));

    SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    data->m_Type = kLightDirectional;
    data->m_Color = ColorRGBAf(0.5f, 0.25f, 0.75f, 1.0f);
    data->m_Intensity = 1.0f;
    data->m_ShadowType = 0;
    data->m_CullingMask = ~(1u << unlitLayer);
    data->m_LightInstanceID = 4731;
    InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
    data->Precalc();
    std::unique_ptr<Light> light = std::make_unique<Light>(data);
    GetLightManager()->AddLight(*light);
    const ColorRGBAf lightColor = data->m_FinalColor;

    constexpr int side = forwardspritestest::kSide;
    for (const bool hdr : {false, true})
    {
        camera.m_HDR = hdr;
        for (TierGraphicsSettings& tier : scene.graphics->m_TierSettings)
            tier.useHDR = hdr;
        std::vector<forwardspritestest::Pixel> pixels(size_t(side) * side);
        {
            LogCollector log(LogCollector::kQuietConsole);
            GetRenderManager().RenderCameras(0);
            EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        }
        EXPECT_EQ(hdr, camera.m_UsingHDRTarget);
        const float light = hdr ? 0.5f : 1.0f;
        const forwardspritestest::Pixel lit = {forwardspritestest::Unorm(albedo.r * lightColor.r * light),
            forwardspritestest::Unorm(albedo.g * lightColor.g * light), forwardspritestest::Unorm(albedo.b * lightColor.b * light), 255};
        const float cleared = hdr ? 0.0f : 1.0f;
        const forwardspritestest::Pixel unlit = {forwardspritestest::Unorm(albedo.r * cleared), forwardspritestest::Unorm(albedo.g * cleared),
            forwardspritestest::Unorm(albedo.b * cleared), 255};
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                if (x == side / 2 - 1 || x == side / 2)
                    continue;
                const forwardspritestest::Pixel& expected = x < side / 2 ? lit : unlit;
                const forwardspritestest::Pixel& have = pixels[size_t(y) * side + x];
                if (!forwardspritestest::Near(have, expected, 2) && wrong++ < 6)
                    ADD_FAILURE() << "hdr " << hdr << " pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2])
                                  << ", expected " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
            }
        EXPECT_EQ(0, wrong) << "hdr " << hdr;
        EXPECT_LT(int(lit[0]), 250) << "the light differs from the stand-in's full light";
    }
    GetLightManager()->RemoveLight(*light);
    EXPECT_EQ(2, camera.GetRenderingPath());
}

namespace forwardspritestest
{
namespace
{
const char* const kUnlitColorProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Color;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = _Color; }\n#endif\n";

// A forward-only material's shader: one pass without a light mode, as the builder's "Unlit/Color".
ShaderDescription DescribeUnlit()
{
    ShaderDescription description;
    description.name = "Test/UnlitColor";
    ShaderDescriptionProperty color;
    color.name = "_Color";
    color.type = kSerializedPropertyColor;
    std::fill(std::begin(color.defaults), std::end(color.defaults), 1.0f);
    description.properties.push_back(color);
    ShaderDescriptionSubShader subShader;
    subShader.tags = {{"RenderType", "Opaque"}};
    subShader.passes.push_back(Pass(nullptr, kUnlitColorProgram, "UnlitColor.glsl"));
    description.subShaders.push_back(subShader);
    return description;
}

// The pixels of a frame of the view outside the two columns of the quads' edge down the middle:
// `left` on the left half, `right` on the right; the wrong ones reported.
int CountWrongHalves(const std::vector<Pixel>& pixels, const Pixel& left, const Pixel& right, const char* what)
{
    constexpr int side = kSide;
    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            if (x == side / 2 - 1 || x == side / 2)
                continue;
            const Pixel& expected = x < side / 2 ? left : right;
            const Pixel& have = pixels[size_t(y) * side + x];
            if (!Near(have, expected, 1) && wrong++ < 6)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2])
                              << ", expected " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
        }
    return wrong;
}
} // namespace
} // namespace forwardspritestest

// A camera on rendering path 3 in a project without the built-in deferred shader (the content
// builder writes none): its opaque quad on the left is not drawn, but the frame is cleared to the
// camera's background and the transparent quad on the right (an unlit colour in queue 3000) is
// drawn by the forward loop. The missing shader is logged once, not every frame.
TEST_F(RenderGLES, DeferredCameraWithoutItsShaderClearsAndDrawsTransparentObjects)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    Device().InvalidateState();
    forwardspritestest::DeferredScene scene(-20.0f, 0.0f);
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>();
    Shader* unlit = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeUnlit()));
    ASSERT_NE(nullptr, unlit);
    Material* transparent = scene.Keep(Material::CreateMaterial(unlit, 0));
    transparent->SetCustomRenderQueue(3000);
    const ColorRGBAf tint(0.8f, 0.4f, 0.2f, 1.0f);
    transparent->SetColor(FastPropertyName("_Color"), tint);
    scene.AddSurface(0.0f, 20.0f, 0, transparent);
    Camera& camera = *Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f)).QueryComponent<Camera>();
    forwardspritestest::DeferredScene::SetUpCamera(camera);
    const ColorRGBAf background(0.25f, 0.5f, 0.75f, 1.0f);
    camera.SetBackgroundColor(background);
    ASSERT_EQ(3, camera.GetRenderingPath());

    constexpr int side = forwardspritestest::kSide;
    const forwardspritestest::Pixel cleared = {forwardspritestest::Unorm(background.r), forwardspritestest::Unorm(background.g),
        forwardspritestest::Unorm(background.b), 255};
    const forwardspritestest::Pixel drawn = {forwardspritestest::Unorm(tint.r), forwardspritestest::Unorm(tint.g), forwardspritestest::Unorm(tint.b), 255};
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    for (int frame = 0; frame < 2; ++frame)
    {
        GetRenderManager().RenderCameras(0);
        std::vector<forwardspritestest::Pixel> pixels(size_t(side) * side);
        EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
        EXPECT_EQ(0, forwardspritestest::CountWrongHalves(pixels, cleared, drawn, "deferred without its shader")) << "frame " << frame;
    }
    const std::string expected = "Deferred shading material is missing: camera 'Main' on rendering path 3 draws its clear, skybox and transparent objects; "
                                 "its opaque objects are not drawn";
    EXPECT_EQ(std::vector<std::string>{expected}, log.Messages());
    EXPECT_EQ(std::vector<int32_t>{camera.GetInstanceID()}, log.InstanceIDs());
}

// On the deferred paths a material whose shader has no pass of the path (an unlit colour, as the
// builder's "Unlit/Color") is not drawn: it has a usable sub-shader, so it is no leftover for the
// forward loop, and neither the G-buffer ("DEFERRED") nor the light prepass ("PREPASSBASE",
// "PREPASSFINAL") has a pass of it to draw. The two right quads show the background. Each path
// says so once per material, however many frames and objects draw with it. Without lights the
// left quad is black on path 3 and its albedo (the stand-in light buffer's full light) on path 2.
TEST_F(RenderGLES, DeferredPathsSayOnceWhichMaterialsTheyCannotDraw)
{
    if (!HasDevice())
        return;
    struct Case
    {
        int32_t path;
        const char* expected;
    };
    const Case cases[] = {
        {3, "Material 'ForwardOnly' (shader 'Test/UnlitColor') has no DEFERRED pass: cameras on rendering path 3 (deferred) do not draw it"},
        {2, "Material 'ForwardOnly' (shader 'Test/UnlitColor') has no PREPASSBASE pass: cameras on rendering path 2 (light prepass) do not draw it"},
    };
    UseBuildSettings();
    for (const Case& c : cases)
    {
        Device().InvalidateState();
        forwardspritestest::DeferredScene scene(-20.0f, 0.0f);
        Shader* legacy = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeLegacySurface()));
        Shader* unlit = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeUnlit()));
        ASSERT_NE(nullptr, legacy);
        ASSERT_NE(nullptr, unlit);
        if (c.path == 2)
            scene.material->SetShader(legacy);
        const ColorRGBAf albedo(0.8f, 0.4f, 0.2f, 1.0f);
        scene.material->SetColor(FastPropertyName("_Color"), albedo);
        Material* forwardOnly = scene.Keep(Material::CreateMaterial(unlit, 0));
        forwardOnly->SetName("ForwardOnly");
        forwardOnly->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        scene.AddSurface(0.0f, 10.0f, 0, forwardOnly);
        scene.AddSurface(10.0f, 20.0f, 0, forwardOnly);
        GameObject& object = Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f));
        Camera& camera = *object.QueryComponent<Camera>();
        forwardspritestest::DeferredScene::SetUpCamera(camera);
        camera.m_RenderingPath = c.path;
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));

        constexpr int side = forwardspritestest::kSide;
        const forwardspritestest::Pixel left = c.path == 2 ? forwardspritestest::Pixel{forwardspritestest::Unorm(albedo.r), forwardspritestest::Unorm(albedo.g),
                                                                 forwardspritestest::Unorm(albedo.b), 255}
                                                           : forwardspritestest::Pixel{0, 0, 0, 255};
        const forwardspritestest::Pixel background = {0, 0, 255, 255};
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        for (int frame = 0; frame < 2; ++frame)
        {
            GetRenderManager().RenderCameras(0);
            std::vector<forwardspritestest::Pixel> pixels(size_t(side) * side);
            EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
            EXPECT_EQ(0, forwardspritestest::CountWrongHalves(pixels, left, background, "deferred paths")) << "path " << c.path << " frame " << frame;
        }
        EXPECT_EQ(c.path, camera.GetRenderingPath());
        EXPECT_EQ(std::vector<std::string>{c.expected}, log.Messages());
        EXPECT_EQ(std::vector<int32_t>{forwardOnly->GetInstanceID()}, log.InstanceIDs());
        DestroyObjectHighLevel(&object);
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &object));
    }
}

namespace forwardspritestest
{
namespace
{
// The two probes' blend the loops bound for the object: probe 1 where the weight is 0, probe 0
// where it is 1 (every texel of a cube is the same).
const char* const kProbeBlendFunction =
    "uniform highp samplerCube kestu_SpecCube0;\nuniform highp samplerCube kestu_SpecCube1;\nuniform highp vec4 kestu_SpecCube0_BoxMin;\n"
    "highp vec3 ProbeBlend() { highp vec3 d = vec3(0.0, 0.0, 1.0);\n"
    "  return mix(texture(kestu_SpecCube1, d).rgb, texture(kestu_SpecCube0, d).rgb, kestu_SpecCube0_BoxMin.w); }\n";
const char* const kPlainVertex =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n";

// Path 3: the blend goes into the light buffer as exp2(-c), which the final pass turns back.
std::string ProbeGBufferProgram()
{
    return std::string(kPlainVertex) +
           "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\n" + kProbeBlendFunction +
           "layout(location = 0) out mediump vec4 out_Albedo;\nlayout(location = 1) out mediump vec4 out_Specular;\n"
           "layout(location = 2) out mediump vec4 out_Normal;\nlayout(location = 3) out highp vec4 out_Light;\n"
           "void main() { out_Albedo = vec4(0.0); out_Specular = vec4(0.0); out_Normal = vec4(0.5, 0.5, 0.0, 1.0);\n"
           "  out_Light = vec4(exp2(-ProbeBlend()), 1.0); }\n#endif\n";
}
// Path 2: the base pass writes the blend into "Deferred NormalsSpec"; the final pass shows it.
std::string ProbeBasePassProgram()
{
    return std::string(kPlainVertex) + "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\n" + kProbeBlendFunction +
           "layout(location = 0) out mediump vec4 out_Color;\nvoid main() { out_Color = vec4(ProbeBlend(), 1.0); }\n#endif\n";
}
const char* const kNormalsSpecShowProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp sampler2D _CameraNormalsTexture;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() { out_Color = vec4(texelFetch(_CameraNormalsTexture, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); }\n#endif\n";

ShaderDescription DescribeProbeSurface(int32_t path)
{
    static const std::string gbuffer = ProbeGBufferProgram(), base = ProbeBasePassProgram();
    ShaderDescription description;
    description.name = path == 3 ? "Test/DeferredProbeSurface" : "Test/LegacyProbeSurface";
    ShaderDescriptionSubShader subShader;
    subShader.tags = {{"RenderType", "Opaque"}};
    if (path == 3)
        subShader.passes.push_back(Pass("DEFERRED", gbuffer.c_str(), "ProbeGBuffer.glsl"));
    else
    {
        subShader.passes.push_back(Pass("PREPASSBASE", base.c_str(), "ProbeBase.glsl"));
        ShaderDescriptionPass final = Pass("PREPASSFINAL", kNormalsSpecShowProgram, "ProbeFinal.glsl");
        final.state.zTest.value = 4;
        final.state.zWrite.value = 0;
        subShader.passes.push_back(final);
    }
    description.subShaders.push_back(subShader);
    return description;
}

Cubemap* MakeSolidCube(DeferredScene& scene, const ColorRGBA32& colour)
{
    Cubemap* cube = scene.Keep(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    EXPECT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, 1));
    const SharedTextureData* texels = cube->GetImageData();
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t texel = 0; texel < 4; ++texel)
            std::memcpy(texels->GetImageData(face, 0) + texel * 4, &colour, 4);
    cube->RebuildMipMapAndUpload();
    return cube;
}

GameObject* MakeCustomProbe(const Vector3f& position, const Vector3f& size, Cubemap* cube)
{
    const char* const components[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents("Probe", components);
    gameObject->Deactivate(0);
    gameObject->QueryTransform()->SetPosition(position);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponentByName(*gameObject, "ReflectionProbe"));
    probe.m_Mode = kReflectionProbeModeCustom;
    probe.m_BoxSize = size;
    probe.m_CustomBakedTexture = PPtr<Texture>(cube);
    gameObject->Activate();
    return gameObject;
}
} // namespace
} // namespace forwardspritestest

// Without the deferred reflections shader each object of a deferred path samples its own two
// probes: the G-buffer pass (path 3) and the light prepass's base pass (path 2) bind the blend of
// the probes its bounds touch. The surface's bounds are [-20, 20] x [-20, 20] x [-1, 1]; probe A's
// box covers x in [-20, 0] (an overlap of 1600), B's x in [2, 6] (320), both the whole of y and
// z, and both reach into the view: A comes first and the weight is 1600 / 1920, as the probe
// blending works it out.
TEST_F(RenderGLES, DeferredPathsBlendEachObjectsTwoProbes)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    // A manager of the test's own: another test's may hold probes of its scene.
    const bool hadProbes = GetReflectionProbes() != nullptr;
    CleanupReflectionProbes();
    InitializeReflectionProbes();
    const AABB renderer(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(20.0f, 20.0f, 1.0f));
    const AABB a(Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(10.0f, 20.0f, 1.0f)), b(Vector3f(4.0f, 0.0f, 0.0f), Vector3f(2.0f, 20.0f, 1.0f));
    const float weight = ComputeProbeBlendWeight(0, a, 0, b, renderer, 1, 1600.0f, 320.0f);
    ASSERT_FLOAT_EQ(1600.0f / 1920.0f, weight);
    const forwardspritestest::Pixel blended = {forwardspritestest::Unorm(weight), 0, forwardspritestest::Unorm(1.0f - weight), 255};
    for (const int32_t path : {3, 2})
    {
        Device().InvalidateState();
        forwardspritestest::DeferredScene scene(0.0f, 0.0f);
        Shader* shader = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeProbeSurface(path)));
        ASSERT_NE(nullptr, shader);
        scene.material->SetShader(shader);
        scene.AddSurface(-20.0f, 20.0f, 0, nullptr, 1.0f);
        GameObject* probeA = forwardspritestest::MakeCustomProbe(a.m_Center, a.m_Extent * 2.0f, forwardspritestest::MakeSolidCube(scene, {255, 0, 0, 255}));
        GameObject* probeB = forwardspritestest::MakeCustomProbe(b.m_Center, b.m_Extent * 2.0f, forwardspritestest::MakeSolidCube(scene, {0, 0, 255, 255}));
        GameObject& object = Make("Main", "Camera", Vector3f(0.0f, 0.0f, -10.0f));
        Camera& camera = *object.QueryComponent<Camera>();
        forwardspritestest::DeferredScene::SetUpCamera(camera);
        camera.m_RenderingPath = path;
        // The frame's tick of the reflection system, which gathers the enabled probes' records.
        BuiltinRuntimeReflectionSystemUpdate();

        constexpr int side = forwardspritestest::kSide;
        std::vector<forwardspritestest::Pixel> pixels(size_t(side) * side);
        {
            LogCollector log(LogCollector::kQuietConsole);
            GetRenderManager().RenderCameras(0);
            EXPECT_TRUE(GetGfxDevice()->CaptureScreenshot(0, 0, side, side, pixels[0].data()));
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        }
        EXPECT_EQ(path, camera.GetRenderingPath());
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (!forwardspritestest::Near(pixels[i], blended, 2) && wrong++ < 6)
                ADD_FAILURE() << "path " << path << " pixel " << i % side << ", " << i / side << " is " << int(pixels[i][0]) << " " << int(pixels[i][1])
                              << " " << int(pixels[i][2]) << ", expected " << int(blended[0]) << " " << int(blended[1]) << " " << int(blended[2]);
        EXPECT_EQ(0, wrong) << "path " << path;
        DestroyObjectHighLevel(probeA);
        DestroyObjectHighLevel(probeB);
        DestroyObjectHighLevel(&object);
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &object));
    }
    CleanupReflectionProbes();
    if (hadProbes)
        InitializeReflectionProbes();
}

namespace forwardspritestest
{
namespace
{
// Forward: the receiver's base pass takes the screen-space shadow texture at its pixel. Deferred:
// the G-buffer keeps the albedo, the directional light's quad multiplies exp2(-albedo x shadow)
// into the light buffer, the final pass turns it back.
const char* const kScreenShadowReceiverProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform mediump vec4 _Color;\nuniform highp vec4 _ScreenParams;\n"
    "uniform highp sampler2D _ShadowMapTexture;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() {\n  highp float attenuation = 1.0;\n"
    "#ifdef SHADOWS_SCREEN\n  attenuation = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n#endif\n"
    "  out_Color = vec4(_Color.rgb * attenuation, 1.0);\n}\n#endif\n";
const char* const kAlbedoGBufferProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Albedo;\nlayout(location = 1) out mediump vec4 out_Specular;\n"
    "layout(location = 2) out mediump vec4 out_Normal;\nlayout(location = 3) out mediump vec4 out_Light;\n"
    "void main() { out_Albedo = _Color; out_Specular = vec4(0.0); out_Normal = vec4(0.5, 1.0, 0.5, 1.0); out_Light = vec4(1.0); }\n#endif\n";
const char* const kScreenShadowLightProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp vec4 _LightColor;\nuniform highp vec4 _ScreenParams;\n"
    "uniform highp sampler2D _ShadowMapTexture;\nuniform highp sampler2D _CameraGBufferTexture0;\nlayout(location = 0) out highp vec4 out_Color;\n"
    "void main() {\n  highp float attenuation = 1.0;\n"
    "#ifdef SHADOWS_SCREEN\n  attenuation = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n#endif\n"
    "  highp vec3 albedo = texelFetch(_CameraGBufferTexture0, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "  out_Color = vec4(exp2(-(albedo * _LightColor.rgb * attenuation)), 1.0);\n}\n#endif\n";

ShaderDescriptionPass ShadowedPass(const char* lightMode, const char* glsl, const char* path)
{
    ShaderDescriptionPass pass = Pass(lightMode, glsl, path);
    pass.variants = {{}, {"SHADOWS_SCREEN"}};
    return pass;
}

ShaderDescription DescribeScreenShadowSurface(bool deferredPath)
{
    ShaderDescription description = DescribeSurface();
    description.name = deferredPath ? "Test/ScreenShadowDeferredSurface" : "Test/ScreenShadowForwardSurface";
    ShaderDescriptionSubShader& subShader = description.subShaders[0];
    subShader.passes.clear();
    if (deferredPath)
        subShader.passes.push_back(Pass("DEFERRED", kAlbedoGBufferProgram, "AlbedoGBuffer.glsl"));
    else
        subShader.passes.push_back(ShadowedPass("FORWARDBASE", kScreenShadowReceiverProgram, "ScreenShadowReceiver.glsl"));
    // The shadow map and the camera depth texture draw its depth.
    subShader.passes.push_back(Pass("SHADOWCASTER", kStencilWriteProgram, "Caster.glsl"));
    return description;
}

ShaderDescription DescribeScreenShadowLighting()
{
    ShaderDescription description = DescribeDeferredShading();
    description.name = "Test/ScreenShadowDeferredShading";
    ShaderDescriptionPass light = ShadowedPass(nullptr, kScreenShadowLightProgram, "ScreenShadowLight.glsl");
    light.state.srcBlend.property = "_SrcBlend";
    light.state.destBlend.property = "_DstBlend";
    light.state.zTest.value = 8;
    light.state.zWrite.value = 0;
    description.subShaders[0].passes[0] = light;
    return description;
}
} // namespace
} // namespace forwardspritestest

// A directional light's cascaded shadow collected into the screen-space texture by the builder's
// "Hidden/Internal-ScreenSpaceShadows", sampled by a forward receiver and by the deferred light
// pass. The perspective camera (field of view 60) looks straight down from y = 10; a red caster
// quad spans x, z in [-1, 1] at y = 2 over a white receiver at y = 0, and the light travels along
// (1, -1, 0) / sqrt 2, so a ground point (x, 0, z) lies in shadow when (x - 2, z) lies inside the
// caster, taking 1 - strength of its colour. Two cascades split the shadowed 0.3 to 20 at a
// quarter (5.225): the ground, at depth 10, is in the second cascade's tile of the map, which
// the pixels show only when that cascade's matrix is the one sampled.
TEST_F(RenderGLES, ScreenSpaceCascadedShadowsOnTheForwardAndDeferredPaths)
{
    if (!HasDevice())
        return;
    using forwardspritestest::Pixel;
    using forwardspritestest::Unorm;
    constexpr int side = forwardspritestest::kSide;
    constexpr float strength = 0.6f;
    UseBuildSettings();
    // The deferred path first: nothing of the forward path's cascades is left on the device.
    for (const int32_t path : {3, 1})
    {
        SCOPED_TRACE(path);
        Device().InvalidateState();
        forwardspritestest::DeferredScene scene(0.0f, 0.0f);
        Shader* collector = scene.Keep(cubefiltertest::BuildBuiltinShader("Internal-ScreenSpaceShadows.json"));
        Shader* surface = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeScreenShadowSurface(path == 3)));
        Shader* lighting = scene.Keep(cubefiltertest::BuildDescribedShader(forwardspritestest::DescribeScreenShadowLighting()));
        ASSERT_NE(nullptr, collector);
        ASSERT_NE(nullptr, surface);
        ASSERT_NE(nullptr, lighting);
        scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>(collector);
        scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(lighting);
        for (TierGraphicsSettings& tier : scene.graphics->m_TierSettings)
            tier.useCascadedShadowMaps = true;
        ForgetScreenSpaceShadowMaterial();
        QualitySetting& quality = GetQualitySettings().GetCurrent();
        quality.shadows = 1;
        quality.shadowResolution = 3;
        quality.shadowDistance = 20.0f;
        quality.shadowCascades = 2;
        quality.shadowCascade2Split = 0.25f;
        quality.shadowProjection = 0;

        const auto material = [&](const ColorRGBAf& colour) {
            Material* made = scene.Keep(Material::CreateMaterial(surface, 0));
            made->SetColor(FastPropertyName("_Color"), colour);
            return made;
        };
        // What this path's frame draws goes before the scene that owns its meshes.
        std::vector<GameObject*> made;
        const auto quad = [&](const char* name, float h, float y, Material* drawnWith, uint32_t castShadows, bool receiveShadows) {
            Mesh* mesh = scene.Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
            const Vector3f corners[4] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
            mesh->SetVertices(corners, 4);
            mesh->SetSubMeshCount(1, false);
            const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
            mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
            const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
            GameObject* object = CreateGameObjectWithComponents(name, components);
            made.push_back(object);
            object->QueryTransform()->SetPosition(Vector3f(0.0f, y, 0.0f));
            object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(drawnWith->GetInstanceID(), 0);
            BaseRendererData& data = renderer.GetRendererData();
            data.flags = (data.flags & ~BaseRendererData::kCastShadowsMask) | (castShadows << BaseRendererData::kCastShadowsShift);
            data.flags = receiveShadows ? data.flags | BaseRendererData::kReceiveShadowsBit : data.flags & ~BaseRendererData::kReceiveShadowsBit;
            renderer.SetEnabled(false);
            renderer.SetEnabled(true);
        };
        quad("Receiver", 8.0f, 0.0f, material(ColorRGBAf(1, 1, 1, 1)), 0, true);
        quad("Caster", 1.0f, 2.0f, material(ColorRGBAf(1, 0, 0, 1)), 1, false);

        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightDirectional;
        data->m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        data->m_Intensity = 1.0f;
        data->m_ShadowType = 1;
        data->m_ShadowStrength = strength;
        data->m_LightInstanceID = 4751;
        data->m_CullingMask = 0xFFFFFFFFu;
        const Vector3f forward = Normalize(Vector3f(1.0f, -1.0f, 0.0f));
        const Vector3f right = Normalize(Cross(Vector3f(0.0f, 0.0f, 1.0f), forward));
        data->m_LocalToWorld.SetAxesAndPosition(Vector3f(0.0f, 0.0f, 0.0f), right, Cross(forward, right), forward);
        InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
        data->Precalc();
        std::unique_ptr<Light> light = std::make_unique<Light>(data);
        GetLightManager()->AddLight(*light);

        GameObject& eye = Make("Main", "Camera", Vector3f(0.0f, 10.0f, 0.0f));
        const float half = 45.0f * 3.14159265f / 180.0f;
        eye.QueryTransform()->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        Camera& camera = *eye.QueryComponent<Camera>();
        forwardspritestest::DeferredScene::SetUpCamera(camera);
        camera.m_RenderingPath = path;
        std::vector<Pixel> pixels(size_t(side) * side);
        {
            LogCollector log(LogCollector::kQuietConsole);
            GetRenderManager().RenderCameras(0);
            EXPECT_TRUE(Device().CaptureScreenshot(0, 0, side, side, pixels[0].data()));
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        }
        EXPECT_EQ(path, camera.GetRenderingPath());
        GetLightManager()->RemoveLight(*light);

        // Each pixel's ray from the camera: where it crosses y = 2 (the caster) and y = 0.
        const Pixel white = {255, 255, 255, 255};
        const Pixel shadowed = {Unorm(1.0f - strength), Unorm(1.0f - strength), Unorm(1.0f - strength), 255};
        const Pixel red = {255, 0, 0, 255};
        const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
        const float margin = 0.35f;
        int checked[3] = {};
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const float nx = (float(x) + 0.5f) / side * 2.0f - 1.0f;
                const float ny = (float(y) + 0.5f) / side * 2.0f - 1.0f;
                const auto inside = [](float px, float pz, float grow) { return std::fabs(px) < 1.0f + grow && std::fabs(pz) < 1.0f + grow; };
                const float cx = nx * tanHalf * 8.0f, cz = ny * tanHalf * 8.0f;
                const float gx = nx * tanHalf * 10.0f, gz = ny * tanHalf * 10.0f;
                const Pixel* expected = nullptr;
                int kind = 0;
                if (inside(cx, cz, -margin))
                    expected = &red;
                else if (inside(cx, cz, margin))
                    continue;
                else if (inside(gx - 2.0f, gz, -margin))
                    expected = &shadowed, kind = 1;
                else if (!inside(gx - 2.0f, gz, margin))
                    expected = &white, kind = 2;
                else
                    continue;
                ++checked[kind];
                const Pixel& have = pixels[size_t(y) * side + x];
                if (!forwardspritestest::Near(have, *expected, 3) && wrong++ < 6)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << ", expected "
                                  << int((*expected)[0]) << " " << int((*expected)[1]) << " " << int((*expected)[2]);
            }
        EXPECT_EQ(0, wrong);
        EXPECT_GT(checked[0], 50);
        EXPECT_GT(checked[1], 30);
        EXPECT_GT(checked[2], 1000);
        ForgetScreenSpaceShadowMaterial();
        for (GameObject* object : made)
            DestroyObjectHighLevel(object);
        DestroyObjectHighLevel(&eye);
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &eye));
    }
}
