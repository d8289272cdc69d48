// The camera component: defaults, setters and their invariants, the consistency check, the
// render targets and the registry's lists.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include <limits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraAnimationBinding.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Testing/RecordingAnimation.h"

using namespace cameratest;

namespace
{
class CameraDefaults : public CameraTest
{
};
class CameraSetters : public CameraTest
{
};
class CameraConsistency : public CameraTest
{
};
class CameraTargets : public CameraTest
{
};
class CameraRegistryLists : public CameraTest
{
};


std::vector<int32_t> IDs(const dynamic_array<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

std::vector<int32_t> IDs(std::initializer_list<const Camera*> cameras)
{
    std::vector<int32_t> ids;
    for (const Camera* camera : cameras)
        ids.push_back(camera->GetInstanceID());
    return ids;
}

void ReadProjection(const Camera& camera)
{
    camera.GetProjectionMatrix();
    camera.GetNonJitteredProjectionMatrix();
}
} // namespace

TEST_F(CameraDefaults, AResetCameraHasTheResetDefaults)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(4);
    camera.SetFieldOfView(10.0f);
    camera.SetNear(5.0f);
    camera.m_NormalizedViewPortRect = Rectf(0.1f, 0.1f, 0.5f, 0.5f);
    camera.m_HDR = false;
    camera.Reset();
    EXPECT_EQ(1u, camera.m_ClearFlags);
    EXPECT_NEAR(0.19215686f, camera.m_BackGroundColor.r, 1e-7f);
    EXPECT_NEAR(0.30196078f, camera.m_BackGroundColor.g, 1e-7f);
    EXPECT_NEAR(0.47450981f, camera.m_BackGroundColor.b, 1e-7f);
    EXPECT_EQ(0.0f, camera.m_BackGroundColor.a);
    EXPECT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_EQ(0.3f, camera.GetNear());
    EXPECT_EQ(1000.0f, camera.GetFar());
    EXPECT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_EQ(0.0f, camera.GetDepth());
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetNormalizedViewportRect());
    EXPECT_EQ(0xFFFFFFFFu, camera.m_CullingMask);
    EXPECT_EQ(0xFFFFFFFFu, camera.m_EventMask);
    EXPECT_EQ(-1, camera.m_RenderingPath);
    EXPECT_TRUE(camera.m_HDR);
    EXPECT_TRUE(camera.m_AllowMSAA);
    EXPECT_TRUE(camera.m_OcclusionCulling);
    EXPECT_EQ(Vector2f(36.0f, 24.0f), camera.GetSensorSize());
    EXPECT_EQ(50.0f, camera.GetFocalLength());
    EXPECT_EQ(kGateFitHorizontal, camera.GetGateFitMode());
    EXPECT_EQ(kProjectionImplicit, camera.m_projectionMatrixMode);
    EXPECT_FALSE(camera.GetOrthographic());
}

TEST_F(CameraDefaults, BeforeAnyResetTheViewportIsEmptyAndTheCameraCannotRender)
{
    Camera* camera = ProduceObject<Camera>();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(Rectf(), camera->GetNormalizedViewportRect());
    EXPECT_FALSE(camera->IsValidToRender());
    camera->Reset();
    EXPECT_TRUE(camera->IsValidToRender());
    DestroySingleObject(camera);
}

TEST_F(CameraDefaults, AllCamerasKeepsTheCamerasThatRemain)
{
    const size_t before = AllCameras().size();
    Camera* a = ProduceObject<Camera>();
    Camera* b = ProduceObject<Camera>();
    Camera* c = ProduceObject<Camera>();
    EXPECT_EQ(before + 3, AllCameras().size());
    DestroySingleObject(b);
    DestroySingleObject(a);
    ASSERT_EQ(before + 1, AllCameras().size());
    EXPECT_NE(AllCameras().end(), std::find(AllCameras().begin(), AllCameras().end(), c));
    DestroySingleObject(c);
    EXPECT_EQ(before, AllCameras().size());
}

TEST_F(CameraSetters, TheFieldOfViewIsClamped)
{
    const struct
    {
        float set;
        float stored;
    } cases[] = {{0.0f, 0.00001f}, {200.0f, 179.0f}, {60.0f, 60.0f}, {-5.0f, 0.00001f}, {kNaN, 0.00001f}, {kInfinity, 179.0f}};
    Camera& camera = MakeCamera();
    for (const auto& c : cases)
    {
        camera.SetFieldOfView(c.set);
        EXPECT_EQ(c.stored, camera.GetFieldOfView()) << c.set;
    }
}

TEST_F(CameraSetters, InPhysicalModeTheFieldOfViewSetsTheFocalLength)
{
    Camera& camera = MakeCamera();
    camera.m_projectionMatrixMode = kProjectionPhysical;
    camera.SetFieldOfView(40.0f);
    EXPECT_NEAR(24.0f * 0.5f / std::tan(20.0f * 3.14159265f / 180.0f), camera.GetFocalLength(), 1e-3f);
    EXPECT_NEAR(40.0f, camera.GetFieldOfView(), 1e-4f);
    // What animation sets is ignored here.
    camera.SetFieldOfViewUnlessPhysical(10.0f);
    EXPECT_NEAR(40.0f, camera.GetFieldOfView(), 1e-4f);
}

TEST_F(CameraSetters, OrthographicSwitchesAPhysicalCameraToTheImplicitModeOnce)
{
    Camera& camera = MakeCamera();
    camera.m_projectionMatrixMode = kProjectionPhysical;
    ReadProjection(camera);
    camera.SetOrthographic(true);
    EXPECT_EQ(kProjectionImplicit, camera.m_projectionMatrixMode);
    EXPECT_TRUE(camera.m_ProjectionDirty && camera.m_NonJitteredProjectionDirty);
    ReadProjection(camera);
    camera.m_projectionMatrixMode = kProjectionPhysical;
    camera.SetOrthographic(true);
    EXPECT_EQ(kProjectionPhysical, camera.m_projectionMatrixMode);
    EXPECT_FALSE(camera.m_ProjectionDirty || camera.m_NonJitteredProjectionDirty);
}

// The aspect follows the pixel rectangle, through a screen resize too, until one is set.
TEST_F(CameraSetters, TheAspectFollowsThePixelRectUntilOneIsSet)
{
    Camera& following = MakeCamera("Following");
    Camera& fixed = MakeCamera("Fixed");
    EXPECT_EQ(2.0f, following.GetAspect());
    fixed.SetAspect(1.5f);
    EXPECT_FALSE(fixed.m_ImplicitAspect);
    following.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.25f, 1.0f));
    EXPECT_EQ(0.5f, following.GetAspect());
    SetScreenSize(400, 100);
    EXPECT_EQ(1.0f, following.GetAspect());
    EXPECT_EQ(1.5f, fixed.GetAspect());
    fixed.ResetAspect();
    EXPECT_EQ(4.0f, fixed.GetAspect());
    SetScreenSize(0, 0);
    following.ResetAspect();
    EXPECT_EQ(1.0f, following.GetAspect());
}

TEST_F(CameraSetters, TheSortAxisIsNormalisedAndNoLongerFollowsTheSettings)
{
    const struct
    {
        Vector3f set;
        Vector3f stored;
    } cases[] = {{{0.0f, 3.0f, 4.0f}, {0.0f, 0.6f, 0.8f}}, {{0.0f, 0.0f, 0.000001f}, {0.0f, 0.0f, 1.0f}}, {{kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    for (const auto& c : cases)
    {
        Camera& camera = MakeCamera();
        camera.SetTransparencySortAxis(c.set);
        ExpectVectorNear(c.stored, camera.m_TransparencySortAxis, 1e-6f);
        EXPECT_FALSE(camera.m_ImplicitTransparencySortSettings);
    }
}

TEST_F(CameraConsistency, LoadedValuesAreCorrected)
{
    const struct
    {
        bool orthographic;
        float nearClip, farClip;
        int32_t renderingPath;
        float fieldOfView;
        float expectedNear, expectedFar;
        int32_t expectedPath;
        float expectedFieldOfView;
    } cases[] = {
        {false, 0.0f, 0.0f, -1, 60.0f, 0.01f, 0.02f, -1, 60.0f},
        {true, -5.0f, -5.0f, 0, 60.0f, -5.0f, -4.99f, 0, 60.0f},
        {false, 0.3f, 1000.0f, 7, 0.0f, 0.3f, 1000.0f, 3, 0.00001f},
        {false, 0.3f, 1000.0f, -4, 500.0f, 0.3f, 1000.0f, -1, 179.0f},
    };
    for (const auto& c : cases)
    {
        Camera& camera = MakeCamera();
        camera.m_Orthographic = c.orthographic;
        camera.m_NearClip = c.nearClip;
        camera.m_FarClip = c.farClip;
        camera.m_RenderingPath = c.renderingPath;
        camera.m_FieldOfView = c.fieldOfView;
        camera.CheckConsistency();
        EXPECT_EQ(c.expectedNear, camera.GetNear());
        EXPECT_FLOAT_EQ(c.expectedFar, camera.GetFar());
        EXPECT_EQ(c.expectedPath, camera.m_RenderingPath);
        EXPECT_EQ(c.expectedFieldOfView, camera.m_FieldOfView);
    }
}

TEST_F(CameraConsistency, APhysicalCameraKeepsItsSensorAndLensInRange)
{
    Camera& camera = MakeCamera();
    camera.m_projectionMatrixMode = kProjectionPhysical;
    camera.m_SensorSize = Vector2f(0.05f, 0.0f);
    camera.m_FocalLength = 1e9f;
    camera.CheckConsistency();
    EXPECT_EQ(Vector2f(0.1f, 0.1f), camera.GetSensorSize());
    EXPECT_FLOAT_EQ(0.05f / 8.7266457e-8f, camera.GetFocalLength());
    EXPECT_NEAR(0.00001f, camera.m_FieldOfView, 1e-6f);
    EXPECT_TRUE(camera.m_ImplicitNonJitteredProjection);
}

// Stored values that are no numbers pass every clamp: they become their defaults, with one
// warning for the camera.
TEST_F(CameraConsistency, NonFiniteSettingsBecomeTheDefaultsWithOneWarning)
{
    Camera& camera = MakeCamera("Damaged");
    camera.m_NearClip = kNaN;
    camera.m_FieldOfView = kInfinity;
    camera.m_SensorSize.y = -kInfinity;
    camera.m_NormalizedViewPortRect.width = kNaN;
    camera.m_Depth = kNaN;
    LogCollector log(LogCollector::kQuietConsole);
    camera.CheckConsistency();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Camera 'Damaged' had non-finite settings; defaults used", log.Entries()[0].message);
    EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
    EXPECT_EQ(camera.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(0.3f, camera.GetNear());
    EXPECT_EQ(60.0f, camera.m_FieldOfView);
    EXPECT_EQ(24.0f, camera.GetSensorSize().y);
    EXPECT_EQ(1.0f, camera.GetNormalizedViewportRect().width);
    EXPECT_EQ(0.0f, camera.GetDepth());
    camera.CheckConsistency();
    EXPECT_EQ(1u, log.Entries().size());
}

TEST_F(CameraTargets, ATargetTextureMovesTheCameraToTheOffscreenListAtItsDepth)
{
    RenderTexture* first = ProduceObject<RenderTexture>();
    RenderTexture* second = ProduceObject<RenderTexture>();
    RenderTexture* third = ProduceObject<RenderTexture>();
    Camera& low = MakeCamera("Low");
    Camera& high = MakeCamera("High");
    Camera& middle = MakeCamera("Middle");
    high.m_Depth = 2.0f;
    middle.m_Depth = 1.0f;
    low.SetTargetTexture(first);
    high.SetTargetTexture(second);
    RenderManager& manager = GetRenderManager();
    EXPECT_EQ(IDs({&middle}), IDs(manager.GetOnscreenCameras()));
    middle.SetTargetTexture(third);
    EXPECT_TRUE(manager.GetOnscreenCameras().empty());
    EXPECT_EQ(IDs({&low, &middle, &high}), IDs(manager.GetOffscreenCameras()));
    EXPECT_EQ(third, middle.GetTargetTexture());
    for (RenderTexture* texture : {first, second, third})
        DestroySingleObject(texture);
}

TEST_F(CameraTargets, DestroyingATargetTextureIsReportedForEnabledCamerasAndLeavesThemOnTheScreen)
{
    RenderTexture* texture = ProduceObject<RenderTexture>();
    Camera& enabled = MakeCamera("Enabled");
    Camera& disabled = MakeCamera("Disabled");
    enabled.SetTargetTexture(texture);
    disabled.SetTargetTexture(texture);
    disabled.SetEnabled(false);
    LogCollector log(LogCollector::kQuietConsole);
    DestroySingleObject(texture);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Releasing render texture that is set as Camera.targetTexture!", log.Entries()[0].message);
    EXPECT_EQ(LogTypeError, log.Entries()[0].type);
    EXPECT_EQ(enabled.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(nullptr, enabled.GetTargetTexture());
    EXPECT_EQ(0, disabled.m_TargetTexture.GetInstanceID());
    EXPECT_EQ(IDs({&enabled}), IDs(GetRenderManager().GetOnscreenCameras()));
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());
}

// Explicit target buffers: the camera drops a released surface, with a warning while it has no
// target texture; the count is clamped to the eight slots.
TEST_F(CameraTargets, ReleasingAnExplicitTargetBufferIsReported)
{
    GfxDeviceRecorderScope factory;
    InitializeGfxDevice();
    RenderTexture* texture = ProduceObject<RenderTexture>();
    ASSERT_TRUE(texture->Create());
    Camera& camera = MakeCamera("Buffers");
    RenderSurfaceBase* colors[1] = {texture->GetColorSurface()};
    RenderTexture* textures[1] = {texture};
    camera.SetTargetBuffersImpl(nullptr, 1, colors, texture->GetDepthSurface(), textures);
    EXPECT_EQ(texture->GetColorSurface(), camera.m_TargetColorBuffers[0]);
    EXPECT_EQ(Vector2f(256.0f, 256.0f), camera.GetRenderTargetSize(false, false));
    {
        LogCollector log(LogCollector::kQuietConsole);
        texture->Release();
        // The colour surface matched; the depth surface went with it.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name 'Buffers'.",
            log.Entries()[0].message);
        EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
        EXPECT_EQ(camera.GetInstanceID(), log.Entries()[0].instanceID);
    }
    EXPECT_EQ(nullptr, camera.m_TargetColorBuffers[0]);
    EXPECT_EQ(nullptr, camera.m_TargetDepthBuffer);
    EXPECT_EQ(1, camera.m_TargetColorBufferCount);
    DestroySingleObject(texture);
    DestroyGfxDevice();
}

TEST_F(CameraTargets, TheTargetDisplayIsAlwaysTheMainOne)
{
    Camera& camera = MakeCamera();
    camera.m_TargetDisplay = 1;
    EXPECT_EQ(0, camera.GetTargetDisplay());
}

TEST_F(CameraTargets, TheTargetFormatFollowsTheTierAndTheRenderableFormats)
{
    GraphicsSettings* settings = ProduceObject<GraphicsSettings>();
    settings->Reset();
    Object* previous = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, settings);
    GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t saved[kGraphicsFormatCount];
    std::copy(std::begin(caps.formatUsages), std::end(caps.formatUsages), saved);
    const struct
    {
        bool tierHDR;
        int32_t hdrMode;
        std::initializer_list<GraphicsFormat> renderable;
        bool hdr, defaultLdr;
        int32_t expected;
    } cases[] = {
        {true, 0, {48}, true, true, kRTFormatRGBAHalf},
        {true, 1, {48, 74}, true, true, kRTFormatRGBAHalf},
        {true, 2, {48, 74}, true, true, kRTFormatRG11B10Float},
        {true, 2, {48}, true, true, kRTFormatRGBAHalf},
        {false, 1, {48, 75}, true, false, kRTFormatRGB10A2},
        {true, 1, {48, 75}, false, true, kRTFormatDefault},
        {true, 1, {}, true, true, kRTFormatDefault},
    };
    for (const auto& c : cases)
    {
        settings->m_TierSettings[caps.activeTier].useHDR = c.tierHDR;
        settings->m_TierSettings[caps.activeTier].hdrMode = c.hdrMode;
        std::fill(std::begin(caps.formatUsages), std::end(caps.formatUsages), 0u);
        for (GraphicsFormat format : c.renderable)
            caps.formatUsages[format] = 1u << kFormatUsageRender;
        EXPECT_EQ(c.expected, GetCameraTargetFormat(c.hdr, false, c.defaultLdr)) << c.hdrMode;
    }
    std::copy(std::begin(saved), std::end(saved), caps.formatUsages);
    SetManagerPtrInContext(kGraphicsSettings, previous);
    DestroySingleObject(settings);
}

TEST_F(CameraRegistryLists, CamerasOfEqualDepthKeepTheOrderTheyJoinedIn)
{
    Camera& first = MakeCamera("First");
    Camera& lower = MakeCamera("Lower");
    lower.m_Depth = -1.0f;
    lower.PostLoad(kPostLoadModeCreated);
    Camera& second = MakeCamera("Second");
    EXPECT_EQ(IDs({&lower, &first, &second}), IDs(GetRenderManager().GetOnscreenCameras()));
    EXPECT_EQ(3, GetRenderManager().GetCameraCount());
}

// While a pass walks the lists, joining and leaving are queued: removals apply first, so a
// camera queued for both ends up listed.
TEST_F(CameraRegistryLists, ChangesDuringAPassAreQueued)
{
    RenderManager& manager = GetRenderManager();
    Camera& both = MakeCamera("Both");
    Camera& leaving = MakeCamera("Leaving");
    manager.SetInsideRenderOrCull(true);
    Camera& joining = MakeCamera("Joining");
    Camera& passing = MakeCamera("Passing");
    manager.RemoveCamera(&both);
    manager.AddCamera(&both);
    manager.RemoveCamera(&leaving);
    manager.RemoveCamera(&passing);
    EXPECT_EQ(IDs({&both, &leaving}), IDs(manager.GetOnscreenCameras()));
    manager.SetInsideRenderOrCull(false);
    manager.ApplyPendingCameraChanges();
    EXPECT_EQ(IDs({&joining, &both}), IDs(manager.GetOnscreenCameras()));
}

TEST_F(CameraRegistryLists, RemovingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    RenderManager& manager = GetRenderManager();
    Camera& first = MakeCamera("First");
    Camera& current = MakeCamera("Current");
    manager.SetCurrentCameraAndStack(&current, nullptr);
    EXPECT_EQ(&current, manager.RemoveCamera(&current));
    EXPECT_EQ(&first, manager.GetCurrentCamera());
    manager.RemoveCamera(&first);
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
}

TEST_F(CameraRegistryLists, ACameraDestroyedDuringAPassIsCopiedAsNullUntilThePassEnds)
{
    RenderManager& manager = GetRenderManager();
    Camera& kept = MakeCamera("Kept");
    Camera& destroyed = MakeCamera("Destroyed");
    manager.SetInsideRenderOrCull(true);
    DestroyObjectHighLevel(destroyed.GetGameObjectPtr());
    Camera* copied[4] = {};
    ASSERT_EQ(2, manager.CopyCameras(copied, 4));
    EXPECT_EQ(&kept, copied[0]);
    EXPECT_EQ(nullptr, copied[1]);
    EXPECT_EQ(1, manager.CopyCameras(copied, 1));
    manager.SetInsideRenderOrCull(false);
    manager.ApplyPendingCameraChanges();
    EXPECT_EQ(1, manager.GetCameraCount());
}

// The frame's motion-vector step: only a camera asking for motion vectors moves the matrices on.
TEST_F(CameraRegistryLists, MotionVectorsMoveTheCurrentMatrixToThePreviousOne)
{
    RenderManager& manager = GetRenderManager();
    Camera& camera = MakeCamera("Moving", Vector3f(0.0f, 0.0f, -10.0f));
    ASSERT_NE(nullptr, GetRendererUpdateManagerPtr());
    const uint32_t frame = GetRendererUpdateManagerPtr()->GetFrameNumber();
    EXPECT_FALSE(manager.PrepareMotionVectors());
    EXPECT_EQ(frame, GetRendererUpdateManagerPtr()->GetFrameNumber()) << "the renderers' frame stays while no camera asks";
    camera.m_DepthTextureMode = 4;
    EXPECT_TRUE(manager.PrepareMotionVectors());
    EXPECT_EQ(frame + 1, GetRendererUpdateManagerPtr()->GetFrameNumber());
    EXPECT_TRUE(CompareApproximately(camera.GetCurrentWorldToClip(), camera.GetPreviousWorldToClip(), 0.0f));
}

// A camera's own per-frame renderers go when it is disabled; its list goes when it is destroyed.
// Its event lists are there for every camera event, empty.
TEST_F(CameraRegistryLists, ACamerasOwnPerFrameRenderersFollowItsLife)
{
    PerCameraIntermediateRendererMap* registry = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, registry);
    Camera& camera = MakeCamera("Canvas camera");
    EXPECT_EQ(kCameraEventCount, camera.GetRenderEvents().GetEventCount());
    EXPECT_EQ(0u, camera.GetRenderEvents().GetCommandBufferCount());
    const int32_t cameraID = camera.GetInstanceID();
    IntermediateRenderers& list = PerCameraIntermediateRenderers::GetOrCreate(*registry, cameraID);
    list.Add(new IntermediateRenderer(), 1);
    camera.SetEnabled(false);
    EXPECT_EQ(0u, list.GetCount()) << "emptied when the camera is disabled";
    camera.SetEnabled(true);
    list.Add(new IntermediateRenderer(), 1);
    DestroyObjectHighLevel(&camera.GetGameObject());
    EXPECT_EQ(nullptr, PerCameraIntermediateRenderers::Find(*registry, cameraID)) << "freed and erased with the camera";
}

// Once the graphics device has its master context every automatic aspect is taken again from
// the pixel rectangle, on the screen and off it; an explicit one stays.
TEST_F(CameraRegistryLists, TheDevicesMasterContextRecomputesEveryAutomaticAspect)
{
    RenderTexture* target = ProduceObject<RenderTexture>();
    Camera& following = MakeCamera("Following");
    Camera& offscreen = MakeCamera("Offscreen");
    Camera& fixed = MakeCamera("Fixed");
    offscreen.SetTargetTexture(target);
    fixed.SetAspect(1.5f);
    for (Camera* camera : {&following, &offscreen})
    {
        camera->m_Aspect = 7.0f;
        camera->m_ProjectionDirty = false;
    }
    GetRenderManager().UpdateAllCameraAspects();
    EXPECT_EQ(2.0f, following.GetAspect());
    EXPECT_TRUE(following.m_ProjectionDirty);
    const Rectf rect = offscreen.GetPixelRect();
    EXPECT_EQ(rect.height == 0.0f ? 1.0f : rect.width / rect.height, offscreen.GetAspect());
    EXPECT_TRUE(offscreen.m_ProjectionDirty);
    EXPECT_EQ(1.5f, fixed.GetAspect());
    DestroySingleObject(target);
}

// Clips drive the field of view and the focal length through the camera's setters: in physical
// mode the field of view follows the lens and animating it does nothing.
TEST_F(CameraSetters, AnimationDrivesTheFieldOfViewAndTheFocalLength)
{
    DestroyCameraAnimationBinding();
    {
        RecordingAnimation animation;
        CreateCameraAnimationBinding();
        IAnimationBinding* binding = animation.registered;
        CreateCameraAnimationBinding();
        ASSERT_NE(nullptr, binding);
        EXPECT_EQ(binding, animation.registered);
        EXPECT_EQ(TypeOf<Camera>(), animation.registeredType);
        EXPECT_EQ(37, animation.registeredBindingType);

        Camera& camera = MakeCamera("Animated");
        const auto bind = [&](const char* attribute) {
            GenericBinding generic = {};
            EXPECT_TRUE(binding->MatchAttribute(attribute, false, generic)) << attribute;
            CurveTarget target;
            target.targetObject = &camera;
            EXPECT_NE(nullptr, binding->BindTarget(camera, generic, target));
            return target;
        };
        const CurveTarget fieldOfView = bind("field of view");
        const CurveTarget focalLength = bind("m_FocalLength");
        binding->WriteFloat(fieldOfView, 30.0f);
        EXPECT_EQ(30.0f, camera.GetFieldOfView());
        binding->WriteFloat(focalLength, 70.0f);
        EXPECT_EQ(70.0f, camera.GetFocalLength());
        EXPECT_EQ(30.0f, camera.GetFieldOfView());

        camera.m_projectionMatrixMode = kProjectionPhysical;
        binding->WriteFloat(focalLength, 50.0f);
        binding->WriteFloat(fieldOfView, 10.0f);
        EXPECT_NEAR(26.99151f, binding->ReadFloat(fieldOfView), 1e-4f);
        EXPECT_EQ(50.0f, binding->ReadFloat(focalLength));
        DestroyCameraAnimationBinding();
        EXPECT_EQ(nullptr, animation.registered);
    }
    CreateCameraAnimationBinding();
}
