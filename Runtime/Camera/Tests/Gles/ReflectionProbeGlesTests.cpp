// A realtime probe's update through the OpenGL ES device on Mesa: the probes manager's frame
// renders the six faces with the probe camera, convolves their mips and blends the result into
// the probe's render texture, with the cube filter shaders as the content builder makes them.
// With nothing in the scene every mip of each face holds the probe's background colour rounded
// to bytes, with the alpha the face renderer sets.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeRendering.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
constexpr int kScreen = 64;

class ReflectionProbeGLES : public glestest::GLESTargetTest
{
protected:
    ReflectionProbeGLES() : GLESTargetTest(kScreen, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(cubefiltertest::kCubeFilterTestModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(kScreen, kScreen);
        InitBuiltinTextures();
        m_Shaders.Install();
        m_MadePool = !RenderBufferManagerExists();
        if (m_MadePool)
            CreateRenderBufferManager();
        m_HadManager = GetReflectionProbes() != nullptr;
        CleanupReflectionProbes();
        InitializeReflectionProbes();
        m_SavedQuality = GetQualitySettings().GetCurrent();
        GetQualitySettings().GetCurrent().realtimeReflectionProbes = true;
        Device().BeginFrame();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            if (m_Probe != nullptr)
                DestroyObjectHighLevel(m_Probe);
            if (Camera* camera = GetReflectionProbes()->GetProbeCamera())
                DestroyObjectHighLevel(&camera->GetGameObject());
            GetQualitySettings().GetCurrent() = m_SavedQuality;
            CleanupReflectionProbes();
            if (m_HadManager)
                InitializeReflectionProbes();
            SetScreenSize(0, 0);
            m_Shaders.Remove();
            if (m_MadePool)
                DestroyRenderBufferManager();
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }

    GameObject* m_Probe = nullptr;
    cubefiltertest::CubeFilterShaders m_Shaders;
    QualitySetting m_SavedQuality;
    bool m_HadManager = false;
    bool m_MadePool = false;
};
} // namespace

TEST_F(ReflectionProbeGLES, RealtimeProbeCapturesTheBackground)
{
    if (!HasDevice())
        return;
    ASSERT_NE(kLinearColorSpace, GetActiveColorSpace());
    const char* const components[] = {"Transform", nullptr};
    m_Probe = CreateGameObjectWithComponents("Probe", components);
    m_Probe->Deactivate(0);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponentByName(*m_Probe, "ReflectionProbe"));
    probe.m_Type = kReflectionProbeTypeCube;
    probe.m_Mode = kReflectionProbeModeRealtime;
    probe.m_RefreshMode = kReflectionProbeRefreshEveryFrame;
    probe.m_Resolution = 16;
    probe.m_ClearFlags = 1;
    probe.m_BackGroundColor = ColorRGBAf(0.1921569f, 0.3019608f, 0.4745098f, 0.0f);
    m_Probe->Activate();

    // Each face's render counts as a probe render in progress; none is once the update is done.
    std::vector<int32_t> duringFaces;
    const auto count = [](Camera&, void* userData) { static_cast<std::vector<int32_t>*>(userData)->push_back(GetReflectionProbeRendersInProgress()); };
    Camera& probeCamera = *GetReflectionProbes()->GetProbeCamera();
    probeCamera.AddRenderCallback(count, &duringFaces, 0);

    // The frame's tick of the built-in reflection system: the whole update of an enabled probe.
    BuiltinRuntimeReflectionSystemUpdate();
    probeCamera.RemoveRenderCallback(count, &duringFaces, 0);
    EXPECT_EQ(std::vector<int32_t>(6, 1), duringFaces);
    EXPECT_EQ(0, GetReflectionProbeRendersInProgress());
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(probe.IsRenderedOnce());
    ASSERT_EQ(kTexDimCUBE, texture->GetDimension());
    ASSERT_EQ(16, texture->GetWidth());

    const uint8_t expected[4] = {uint8_t(std::lround(0.1921569f * 255.0f)), uint8_t(std::lround(0.3019608f * 255.0f)),
        uint8_t(std::lround(0.4745098f * 255.0f)), 255};
    ASSERT_EQ(49, expected[0]);
    ASSERT_EQ(77, expected[1]);
    ASSERT_EQ(121, expected[2]);
    ASSERT_TRUE(texture->HasMipMap());
    for (int mip = 0; mip < texture->GetMipmapCount(); ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const int side = 16 >> mip;
            const std::vector<uint8_t> rgba = cubefiltertest::ReadCubeFace(Device(), texture, mip, face);
            ASSERT_EQ(size_t(side) * side * 4, rgba.size());
            int wrong = 0;
            for (int i = 0; i < side * side; ++i)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(rgba[size_t(i) * 4 + c]) - int(expected[c])) > 1 && wrong++ < 4)
                        ADD_FAILURE() << "mip " << mip << " face " << face << " texel " << i << " channel " << c << " is " << int(rgba[size_t(i) * 4 + c]);
            EXPECT_EQ(0, wrong) << "mip " << mip << " face " << face;
        }
    RenderTexture::SetActive(nullptr);
}

// A camera's cube render: only the faces of the mask take the camera's background (through the
// temporary and the copy blit); the others keep what they held; the camera is as it was after.
TEST_F(ReflectionProbeGLES, CubeRenderDrawsOnlyTheMaskedFacesAndRestoresTheCamera)
{
    if (!HasDevice())
        return;
    const char* const components[] = {"Transform", "Camera", nullptr};
    m_Probe = CreateGameObjectWithComponents("Probe", components);
    Camera& camera = *m_Probe->QueryComponent<Camera>();
    camera.SetClearFlags(1);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(35.0f);
    camera.SetAspect(1.75f);
    camera.m_RenderingPath = 2;
    RenderTexture* previousTarget = cubefiltertest::MakeCube(4, false);
    camera.SetTargetTexture(previousTarget);

    RenderTexture* cube = cubefiltertest::MakeCube(8, false);
    const cubefiltertest::Colour red = {255, 0, 0, 255};
    const cubefiltertest::Colour faces[6] = {red, red, red, red, red, red};
    cubefiltertest::FillCube(Device(), cube, faces);

    ASSERT_TRUE(camera.RenderToCubemap(cube, 0b100000u));
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> rgba = cubefiltertest::ReadCubeFace(Device(), cube, 0, face);
        ASSERT_EQ(size_t(8 * 8 * 4), rgba.size());
        // The centre texel: green on -z alone.
        const size_t centre = (size_t(4) * 8 + 4) * 4;
        const uint8_t expected[4] = {uint8_t(face == 5 ? 0 : 255), uint8_t(face == 5 ? 255 : 0), 0, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int(expected[c]), int(rgba[centre + size_t(c)]), 1) << "face " << face << " channel " << c;
    }
    EXPECT_FLOAT_EQ(35.0f, camera.GetFieldOfView());
    EXPECT_FLOAT_EQ(1.75f, camera.GetAspect());
    EXPECT_EQ(2, camera.m_RenderingPath);
    EXPECT_EQ(previousTarget, camera.GetTargetTexture());

    // A 2D render texture and a missing target are refused with the camera's name.
    RenderTexture* flat = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    flat->Reset();
    flat->SetWidth(8);
    flat->SetHeight(8);
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(camera.RenderToCubemap(flat, 63));
        EXPECT_FALSE(camera.RenderToCubemap(nullptr, 63));
        EXPECT_EQ((std::vector<std::string>{"Render texture must be a cubemap for camera with name 'Probe'",
                      "A valid cubemap texture or render texture must be provided for camera with name 'Probe'."}),
            log.Messages());
    }
    EXPECT_EQ(previousTarget, camera.GetTargetTexture());
    camera.SetTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr);
    for (RenderTexture* texture : {previousTarget, cube, flat})
        DestroySingleObject(texture);
}

// A card probe: the shared camera looks back along the probe's forward axis from its near plane,
// orthographic as high as the probe's scale (at least 0.01) and as wide, and clears with the
// background rounded to bytes and made opaque; the quality level's shadow distance comes back.
TEST_F(ReflectionProbeGLES, CardProbeFramesItsScaleAndQuantisesTheBackground)
{
    if (!HasDevice())
        return;
    const char* const components[] = {"Transform", nullptr};
    m_Probe = CreateGameObjectWithComponents("Card", components);
    m_Probe->Deactivate(0);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponentByName(*m_Probe, "ReflectionProbe"));
    probe.m_Type = kReflectionProbeTypeFlat;
    probe.m_ClearFlags = 1;
    probe.m_NearClip = 0.5f;
    probe.m_FarClip = 20.0f;
    probe.m_ShadowDistance = 7.0f;
    probe.m_BackGroundColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.3f);
    Transform& transform = *m_Probe->QueryTransform();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform.SetLocalScale(Vector3f(4.0f, 0.001f, 1.0f));

    RenderTexture* target = cubefiltertest::MakeCube(8, false);
    target->Release();
    target->SetDimension(kTexDim2D);
    target->Create();
    ProbeTextureSet set;
    set.faces = target;
    const float shadowDistance = GetQualitySettings().GetCurrent().shadowDistance;
    RenderProbeFaces(set, &probe, 63, false);

    Camera* camera = GetReflectionProbes()->GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_FLOAT_EQ(0.01f, camera->GetOrthographicSize());
    EXPECT_FLOAT_EQ(400.0f, camera->GetAspect());
    const ColorRGBAf background = camera->m_BackGroundColor;
    EXPECT_FLOAT_EQ(128.0f / 255.0f, background.r);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, background.g);
    EXPECT_FLOAT_EQ(1.0f, background.b);
    EXPECT_FLOAT_EQ(1.0f, background.a);
    const Vector3f eye = camera->GetGameObject().QueryTransform()->GetPosition();
    EXPECT_NEAR(1.0f, eye.x, 1e-5f);
    EXPECT_NEAR(2.0f, eye.y, 1e-5f);
    EXPECT_NEAR(3.5f, eye.z, 1e-5f);
    EXPECT_EQ(shadowDistance, GetQualitySettings().GetCurrent().shadowDistance);
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
}

// Six unlit quads around the camera, one per axis at distance 2: each face of the cube render
// sees, at its centre, the quad along the direction that face looks. The sky-only capture of the
// same scene (no probe) culls every quad: each face holds the probe camera's background alone.
TEST_F(ReflectionProbeGLES, CubeRenderFacesLookAlongTheirAxes)
{
    if (!HasDevice())
        return;
    static bool s_RendererReady = false;
    if (!s_RendererReady)
    {
        MeshRenderer::InitializeClass();
        s_RendererReady = true;
    }
    Shader* unlit = cubefiltertest::BuildBuiltinShader("Unlit-Color.json");
    ASSERT_NE(nullptr, unlit);
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    std::vector<Object*> owned;
    std::vector<GameObject*> quads;
    for (int q = 0; q < 6; ++q)
    {
        // A 2 x 2 square across the axis at distance 2, wound both ways so no culling drops it.
        const Vector3f n = axes[q];
        const Vector3f u = std::fabs(n.x) > 0.5f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(n, u);
        const Vector3f centre = n * 2.0f;
        const Vector3f corners[4] = {centre - u - v, centre + u - v, centre + u + v, centre - u + v};
        Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
        mesh->SetVertices(corners, 4);
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        mesh->SetIndices(triangles, 12, 0, kPrimitiveTriangles, 0, 0);
        Material* material = Material::CreateMaterial(unlit, 0);
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(colours[q][0] / 255.0f, colours[q][1] / 255.0f, colours[q][2] / 255.0f, 1.0f));
        owned.push_back(mesh);
        owned.push_back(material);
        const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* quad = CreateGameObjectWithComponents("Quad", components);
        quad->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer& renderer = *quad->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        renderer.SetEnabled(false);
        renderer.SetEnabled(true);
        quads.push_back(quad);
    }
    const char* const cameraComponents[] = {"Transform", "Camera", nullptr};
    m_Probe = CreateGameObjectWithComponents("Probe", cameraComponents);
    Camera& camera = *m_Probe->QueryComponent<Camera>();
    camera.SetClearFlags(1);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetNear(0.1f);
    camera.SetFar(10.0f);

    RenderTexture* cube = cubefiltertest::MakeCube(16, false);
    ASSERT_TRUE(camera.RenderToCubemap(cube, 63));
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> rgba = cubefiltertest::ReadCubeFace(Device(), cube, 0, face);
        ASSERT_EQ(size_t(16 * 16 * 4), rgba.size());
        const size_t centre = (size_t(8) * 16 + 8) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(colours[face][c]), int(rgba[centre + size_t(c)]), 1) << "face " << face << " channel " << c;
    }

    // Twice the size, scaled down into a readable cubemap texture: each quad fills the middle half
    // of its face (texels 4 to 11 of 16), around it the background.
    Cubemap* readable = ProduceObject<Cubemap>(MemLabelIdentifier::Texture);
    ASSERT_TRUE(readable->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1));
    readable->SetIsReadable(true);
    for (int face = 0; face < 6; ++face)
        std::memset(readable->GetImageData()->GetImageData(face, 0), 0x77, size_t(16) * 16 * 4);
    ASSERT_TRUE(camera.RenderToCubemap(readable, 63, nullptr, nullptr, 2));
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* texels = readable->GetImageData()->GetImageData(face, 0);
        for (const auto& [x, y, inside] : {std::tuple{6, 6, true}, std::tuple{9, 10, true}, std::tuple{1, 1, false}, std::tuple{14, 2, false}})
        {
            const uint8_t* texel = texels + (size_t(y) * 16 + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(inside ? int(colours[face][c]) : 0, int(texel[c]), 1) << "face " << face << " texel " << x << ", " << y << " channel " << c;
        }
    }
    // A side past what the device renders gets no temporary; the camera is put back.
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(camera.RenderToCubemap(readable, 63, nullptr, nullptr, 1 << 30));
        EXPECT_EQ((std::vector<std::string>{"Error while rendering to cubemap for camera with name 'Probe'. Failed to get temporary render texture."}),
            log.Messages());
    }
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    DestroySingleObject(readable);

    Camera* probeCamera = GetReflectionProbes()->GetProbeCamera();
    ASSERT_NE(nullptr, probeCamera);
    probeCamera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.5f, 1.0f));
    probeCamera->SetNear(0.1f);
    probeCamera->SetFar(10.0f);
    probeCamera->GetGameObject().QueryTransform()->SetPosition(Vector3f(5.0f, 5.0f, 5.0f));
    RenderTexture* sky = cubefiltertest::MakeCube(16, false);
    ProbeTextureSet set;
    set.faces = sky;
    RenderProbeFaces(set, nullptr, 63, false);
    EXPECT_EQ(1, probeCamera->m_ClearFlags);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), probeCamera->GetGameObject().QueryTransform()->GetPosition());
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> rgba = cubefiltertest::ReadCubeFace(Device(), sky, 0, face);
        ASSERT_EQ(size_t(16 * 16 * 4), rgba.size());
        int wrong = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if ((rgba[i] > 1 || rgba[i + 1] > 1 || std::abs(int(rgba[i + 2]) - 128) > 1) && wrong++ < 3)
                ADD_FAILURE() << "face " << face << " texel " << i / 4 << " is " << int(rgba[i]) << " " << int(rgba[i + 1]) << " " << int(rgba[i + 2]);
        EXPECT_EQ(0, wrong) << "face " << face;
    }
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(sky);
    DestroySingleObject(cube);
    for (GameObject* quad : quads)
        DestroyObjectHighLevel(quad);
    for (Object* object : owned)
        DestroySingleObject(object);
    DestroySingleObject(unlit);
}

// Into a cubemap texture: a readable RGBA32 one reads the face back into its block; one not
// readable or of another format is refused with its message and left alone.
TEST_F(ReflectionProbeGLES, CubeRenderIntoACubemapTextureReadsTheFacesBack)
{
    if (!HasDevice())
        return;
    const char* const components[] = {"Transform", "Camera", nullptr};
    m_Probe = CreateGameObjectWithComponents("Probe", components);
    Camera& camera = *m_Probe->QueryComponent<Camera>();
    camera.SetClearFlags(1);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    const auto makeCubemap = [](TextureFormat format, bool readable) {
        Cubemap* cubemap = ProduceObject<Cubemap>(MemLabelIdentifier::Texture);
        EXPECT_TRUE(cubemap->InitTexture(8, 8, format, 0, 6, 1));
        cubemap->SetIsReadable(readable);
        const size_t bytes = format == kTexFormatRGBA32 ? 4 : 1;
        for (int face = 0; face < 6; ++face)
            std::memset(cubemap->GetImageData()->GetImageData(face, 0), 0, size_t(8) * 8 * bytes);
        return cubemap;
    };
    Cubemap* readable = makeCubemap(kTexFormatRGBA32, true);
    Cubemap* locked = makeCubemap(kTexFormatRGBA32, false);
    Cubemap* alphaOnly = makeCubemap(kTexFormatAlpha8, true);
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(camera.RenderToCubemap(locked, 63));
        EXPECT_FALSE(camera.RenderToCubemap(alphaOnly, 63));
        EXPECT_EQ((std::vector<std::string>{"Unable to render to cubemap for camera with name 'Probe'. Make sure it's marked as 'Readable'.",
                      "Unsupported texture format while rendering to cubemap for camera with name 'Probe'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf."}),
            log.Messages());
    }
    ASSERT_TRUE(camera.RenderToCubemap(readable, 0b100000u));
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* texel = readable->GetImageData()->GetImageData(face, 0) + (size_t(4) * 8 + 4) * 4;
        EXPECT_EQ(face == 5 ? 255 : 0, int(texel[1])) << "face " << face;
    }
    RenderTexture::SetActive(nullptr);
    for (Cubemap* cubemap : {readable, locked, alphaOnly})
        DestroySingleObject(cubemap);
}

// The filter of a probe's rendered cube returns what the convolution returns: 1 once the whole
// chain down to 1 x 1 is finished with face 5 in the mask, 0 for a pass that does not finish; a
// cube without mip levels is never filtered (0).
TEST_F(ReflectionProbeGLES, ProbeFilterReturnsTheConvolutionResult)
{
    if (!HasDevice())
        return;
    struct Case
    {
        bool mips;
        uint32_t faceMask;
        int32_t firstMip, mipCount;
        bool last;
        int32_t expected;
    };
    const Case cases[] = {
        {true, 63, 1, -1, true, 1},
        {true, 63, 1, 1, false, 0},
        {true, 0b011111u, 1, -1, true, 0},
        {false, 63, 1, -1, true, 0},
    };
    for (const Case& c : cases)
    {
        ProbeTextureSet set;
        set.faces = cubefiltertest::MakeCube(16, c.mips);
        set.convolution = cubefiltertest::MakeCube(16, c.mips);
        EXPECT_EQ(c.expected, ConvolveProbeTexture(set, 0, c.faceMask, c.firstMip, c.mipCount, c.last))
            << "mips " << c.mips << " mask " << c.faceMask << " first " << c.firstMip << " count " << c.mipCount;
        RenderTexture::SetActive(nullptr);
        DestroySingleObject(set.faces);
        DestroySingleObject(set.convolution);
    }
}
