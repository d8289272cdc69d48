// The frame's camera passes, the render steps and camera stacks over the recording device: the
// order of cameras and of their messages (a native component on each camera's game object
// journals "OnPreCull", "OnPreRender" and "OnPostRender"), the resolved rendering path, the
// built-in camera values, the background clears and the stacks' targets.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// Journals the camera messages of its game object and runs the action a test set for one.
class CameraMessageProbe : public Kestu::Component
{
    REGISTER_CLASS(CameraMessageProbe, Kestu::Component);

public:
    CameraMessageProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};
} // namespace
IMPLEMENT_REGISTER_CLASS(CameraMessageProbe, 991201)

namespace
{
std::vector<std::string> s_Journal;
// Keyed by "<message> <game object name>".
std::map<std::string, std::function<void()>> s_Actions;

template<const MessageIdentifier* Message>
void JournalCameraMessage(Object* receiver, int32_t, MessageData*)
{
    const GameObject* gameObject = static_cast<Kestu::Component*>(receiver)->GetGameObjectPtr();
    const std::string entry = std::string(Message->name) + " " + (gameObject != nullptr ? gameObject->GetName() : "?");
    s_Journal.push_back(entry);
    const auto action = s_Actions.find(entry);
    if (action != s_Actions.end())
        action->second();
}

void RegisterProbeHandlers(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<CameraMessageProbe>(), kOnPreCull, &JournalCameraMessage<&kOnPreCull>, nullptr);
    handler.RegisterMessageCallback(TypeOf<CameraMessageProbe>(), kOnPreRender, &JournalCameraMessage<&kOnPreRender>, nullptr);
    handler.RegisterMessageCallback(TypeOf<CameraMessageProbe>(), kOnPostRender, &JournalCameraMessage<&kOnPostRender>, nullptr);
}

const TestModules kCameraRenderingModules = {.modules = {"Camera", "Transform", "GI", "Misc", "Shaders"},
    .classes = {DeclareClass<CameraMessageProbe>("CameraMessageProbe")},
    .gameObjects = true,
    .messageHandlers = &RegisterProbeHandlers,
    .activeScene = true,
    .registerModules = true};

// The perform step of each render, journalled.
class RecordingPerform : public Camera::PerformRenderFunction
{
public:
    void Perform(Camera* camera, int32_t renderingPath, CullResults* results) override
    {
        s_Journal.push_back("perform " + std::string(camera->GetName()));
        lastPath = renderingPath;
        lastResultsCulled = results != nullptr && results->culled;
        lastTarget = camera->GetCurrentTarget();
    }
    int32_t lastPath = -2;
    RenderTexture* lastTarget = nullptr;
    bool lastResultsCulled = false;
};

// A command buffer that journals its runs as "commands <name>".
class JournalCommandBuffer : public RenderingCommandBuffer
{
public:
    explicit JournalCommandBuffer(const char* name) : RenderingCommandBuffer(MemLabelIdentifier::Renderer, name), m_Text(name) {}
    void Execute(ShaderPassContext&, RenderNodeQueue&, uint32_t, int32_t) override { s_Journal.push_back("commands " + m_Text); }

private:
    std::string m_Text;
};

// Attached to the camera's event; the camera's lists keep it.
void AttachJournalBuffer(Camera& camera, int32_t event, const char* name)
{
    JournalCommandBuffer* buffer = KESTU_NEW(JournalCommandBuffer, MemLabelIdentifier::Renderer, name);
    camera.GetRenderEvents().AddCommandBuffer(event, buffer, -1);
    buffer->Release();
}

std::string NameOfCurrentCamera()
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    return camera != nullptr ? camera->GetName() : "?";
}

// The device clears with their colours and the scissor they met.
struct RecordedClear
{
    uint32_t flags;
    float color[4];
    bool scissorEnabled;
    RectInt scissor;
};
std::vector<RecordedClear> s_Clears;

class ClearRecorder : public GfxDeviceRecorder
{
public:
    void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil) override
    {
        s_Clears.push_back(RecordedClear{clearFlags, {color[0], color[1], color[2], color[3]}, stored.scissorEnabled, stored.scissor});
        GfxDeviceRecorder::Clear(clearFlags, color, depth, stencil);
    }
};

GfxDevice* CreateClearRecorder()
{
    return KESTU_NEW(ClearRecorder, MemLabelIdentifier::GfxDevice);
}

class CameraRenderingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kCameraRenderingModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(1000, 500);
        SetGfxDeviceFactoryForTesting(kGfxRendererNull, &CreateClearRecorder);
        InitializeGfxDevice();
        if (!RenderBufferManagerExists())
            CreateRenderBufferManager();
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        s_Journal.clear();
        s_Actions.clear();
        s_Clears.clear();
        GetRenderManager().SetPerformRenderFunction(&m_Perform);
        m_CullCallbackRegistered = false;
    }

    void TearDown() override
    {
        if (m_CullCallbackRegistered)
            GlobalCallbacks::Get().duringSceneCulling.Unregister(&JournalCull);
        GetRenderManager().SetPerformRenderFunction(nullptr);
        s_Actions.clear();
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
                DestroyObjectHighLevel(m_Made[i]);
        m_Made.clear();
        m_MadeIDs.clear();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
        if (RenderBufferManagerExists())
            DestroyRenderBufferManager();
        DestroyGfxDevice();
        SetScreenSize(0, 0);
    }

    // An enabled camera with a message probe at the position, looking along +z.
    Camera& MakeCamera(const char* name, float depth = 0.0f, const Vector3f& position = Vector3f())
    {
        const char* const components[] = {"Transform", "Camera", "CameraMessageProbe", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_Made.push_back(gameObject);
        m_MadeIDs.push_back(gameObject->GetInstanceID());
        gameObject->QueryTransform()->SetPosition(position);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        if (depth != 0.0f)
        {
            camera.m_Depth = depth;
            GetRenderManager().RemoveCamera(&camera);
            GetRenderManager().AddCamera(&camera);
        }
        return camera;
    }

    template<class T>
    T* Produce()
    {
        T* object = ProduceObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    static void JournalCull(void*, void*) { s_Journal.push_back("cull " + NameOfCurrentCamera()); }
    void JournalCulling()
    {
        GlobalCallbacks::Get().duringSceneCulling.Register(&JournalCull);
        m_CullCallbackRegistered = true;
    }

    static GfxDeviceRecorder& Device() { return *static_cast<GfxDeviceRecorder*>(GetGfxDevice()); }

    GfxDeviceRecorderScope m_Factory;
    RecordingPerform m_Perform;
    bool m_CullCallbackRegistered = false;
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
    std::vector<Object*> m_Objects;
};

std::vector<std::string> MessagesOf(const std::string& name)
{
    return {"OnPreCull " + name, "cull " + name, "OnPreRender " + name, "perform " + name, "OnPostRender " + name};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

using CameraRegistryPass = CameraRenderingTest;
using CameraRenderingPath = CameraRenderingTest;
using CameraShaderProperties = CameraRenderingTest;
using CameraClear = CameraRenderingTest;
using CameraStacks = CameraRenderingTest;
using CameraRenderCallbacks = CameraRenderingTest;
} // namespace

// Cameras of depths 0, -1 and 0 render as -1, then the earlier 0, then the later one; each is
// culled between its "OnPreCull" and its "OnPreRender" and renders between that and its
// "OnPostRender", with the velocity of its move known by "OnPreRender"; the last event's command
// buffers run after everything.
TEST_F(CameraRegistryPass, CamerasRenderByDepthWithTheirMessagesInOrder)
{
    JournalCulling();
    Camera& first = MakeCamera("First", 0.0f);
    Camera& back = MakeCamera("Back", -1.0f);
    MakeCamera("Second", 0.0f);
    AttachJournalBuffer(back, kCameraEventAfterEverything, "after everything");
    first.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Vector3f velocityAtPreRender;
    s_Actions["OnPreRender First"] = [&] { velocityAtPreRender = first.m_Velocity; };

    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(Concat({MessagesOf("Back"), {"commands after everything"}, MessagesOf("First"), MessagesOf("Second")}), s_Journal);
    EXPECT_GT(velocityAtPreRender.x, 0.0f);
    EXPECT_TRUE(m_Perform.lastResultsCulled);
    EXPECT_FALSE(back.IsRendering());
    EXPECT_FALSE(GetRenderManager().IsInsideRenderOrCull());
}

// A shader queued for a recheck (its only pass ran out of variants) takes the error shader's form
// when the camera's render ends.
TEST_F(CameraRegistryPass, ACamerasRenderEndsWithTheShaderErrorStep)
{
    Shader* shader = Produce<Shader>();
    ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    runtime->AddSubShader(KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, 1));
    ShaderLab::ShaderState& state = runtime->GetSubShader(0)->GetPass(0)->GetState();
    state.programs[1] = KESTU_NEW(ShaderLab::Program, MemLabelIdentifier::Shader, 1, -1);
    state.programs[2] = KESTU_NEW(ShaderLab::Program, MemLabelIdentifier::Shader, 2, -1);
    state.incomplete = true;
    shader->SetShaderLabShader(runtime);
    QueueShaderForRecheck(shader);
    MakeCamera("Main");
    {
        LogCollector log(LogCollector::kQuietConsole);
        GetRenderManager().RenderCameras(0);
    }
    EXPECT_EQ(Shader::GetSharedErrorRuntimeShader(), shader->GetShaderLabShader());
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Main", "OnPreRender Main", "perform Main", "OnPostRender Main"}), s_Journal);
}

// A camera with a target texture renders in the off-screen pass, never in a display's.
TEST_F(CameraRegistryPass, AnOffscreenCameraRendersBeforeTheDisplaysAndNotInThem)
{
    RenderTexture* texture = Produce<RenderTexture>();
    MakeCamera("Screen");
    Camera& offscreen = MakeCamera("Texture", 5.0f);
    offscreen.SetTargetTexture(texture);

    GetRenderManager().RenderOffscreenCameras();
    const std::vector<std::string> offscreenPass = s_Journal;
    s_Journal.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Texture", "OnPreRender Texture", "perform Texture", "OnPostRender Texture"}), offscreenPass);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Screen", "OnPreRender Screen", "perform Screen", "OnPostRender Screen"}), s_Journal);
}

// A camera enabled from another's "OnPreRender" joins after the pass: it renders from the next
// frame on.
TEST_F(CameraRegistryPass, ACameraEnabledDuringThePassRendersFromTheNextFrame)
{
    Camera& main = MakeCamera("Main");
    Camera& late = MakeCamera("Late");
    late.SetEnabled(false);
    (void)main;
    s_Actions["OnPreRender Main"] = [&] { late.SetEnabled(true); };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Main", "OnPreRender Main", "perform Main", "OnPostRender Main"}), s_Journal);
    s_Journal.clear();
    s_Actions.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(Concat({{"OnPreCull Main", "OnPreRender Main", "perform Main", "OnPostRender Main"},
                  {"OnPreCull Late", "OnPreRender Late", "perform Late", "OnPostRender Late"}}),
        s_Journal);
}

// A camera destroyed from another's "OnPreCull" is skipped, and leaves the lists at the end.
TEST_F(CameraRegistryPass, ACameraDestroyedDuringThePassIsSkippedAndRemovedAtItsEnd)
{
    MakeCamera("Main");
    Camera& doomed = MakeCamera("Doomed");
    const int32_t doomedID = doomed.GetInstanceID();
    GameObject* doomedObject = doomed.GetGameObjectPtr();
    s_Actions["OnPreCull Main"] = [&] {
        DestroyObjectHighLevel(doomedObject);
        EXPECT_EQ(2u, GetRenderManager().GetOnscreenCameras().size()) << "queued while the pass runs";
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Main", "OnPreRender Main", "perform Main", "OnPostRender Main"}), s_Journal);
    const dynamic_array<int32_t>& cameras = GetRenderManager().GetOnscreenCameras();
    EXPECT_EQ(cameras.end(), std::find(cameras.begin(), cameras.end(), doomedID));
}

// A camera that "OnPreCull" disables is neither culled nor rendered; with cull flag bit 0 the
// cull goes on.
TEST_F(CameraRegistryPass, ACameraDisabledInOnPreCullIsNeitherCulledNorRendered)
{
    JournalCulling();
    Camera& camera = MakeCamera("Shy");
    s_Actions["OnPreCull Shy"] = [&] { camera.SetEnabled(false); };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Shy"}), s_Journal);

    s_Journal.clear();
    camera.SetEnabled(true);
    CullResults results;
    GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
    camera.Cull(results, Camera::kCullFlagForceEvenIfCameraIsNotActive);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Shy", "cull Shy"}), s_Journal);
    EXPECT_TRUE(results.culled);
}

// Rendering a camera from its own "OnPreRender" warns once per attempt; the outer render goes on.
// Culling a camera again while it culls is refused with an error.
TEST_F(CameraRegistryPass, ReentrantRendersAndCullsAreRefusedWithTheirMessages)
{
    Camera& camera = MakeCamera("Main");
    LogCollector log(LogCollector::kQuietConsole);
    s_Actions["OnPreRender Main"] = [&] {
        CullResults inner;
        inner.culled = true;
        for (int attempt = 0; attempt < 2; ++attempt)
            camera.Render(inner, nullptr, nullptr, 0, &m_Perform, nullptr);
    };
    GetRenderManager().RenderCameras(0);
    ASSERT_EQ(2u, log.Entries().size());
    for (const auto& entry : log.Entries())
    {
        EXPECT_EQ("Attempting to render from camera 'Main' that is currently being used to render. Create a copy of the camera "
                  "(Camera.CopyFrom) if you wish to do this.",
            entry.message);
        EXPECT_EQ(LogTypeWarning, entry.type);
        EXPECT_EQ(camera.GetInstanceID(), entry.instanceID);
    }
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Main", "OnPreRender Main", "perform Main", "OnPostRender Main"}), s_Journal);

    log.Clear();
    static Camera* s_Culling = nullptr;
    s_Culling = &camera;
    const auto recull = [](void*, void*) {
        CullResults again;
        s_Culling->Cull(again);
    };
    GlobalCallbacks::Get().duringSceneCulling.Register(recull);
    CullResults results;
    camera.Cull(results);
    GlobalCallbacks::Get().duringSceneCulling.Unregister(recull);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Recursive culling with the same camera is not possible for camera with name 'Main'.", log.Entries()[0].message);
    EXPECT_EQ(LogTypeError, log.Entries()[0].type);
    EXPECT_TRUE(results.culled);
}

// Before the device exists (start-up) cameras are culled but render nothing.
TEST_F(CameraRegistryPass, WithoutADeviceACameraIsCulledButNotRendered)
{
    MakeCamera("Headless");
    DestroyGfxDevice();
    GetRenderManager().RenderCameras(0);
    InitializeGfxDevice();
    EXPECT_EQ(std::vector<std::string>({"OnPreCull Headless"}), s_Journal);
}

// The resolved path: the tier's for -1, forward where a deferred path is missing, orthographic or
// oblique.
TEST_F(CameraRenderingPath, TheTierAndTheCapabilitiesDecide)
{
    GraphicsSettings* settings = Produce<GraphicsSettings>();
    settings->Reset();
    Object* previous = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, settings);
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    Camera& camera = MakeCamera("Path");
    const struct
    {
        int32_t cameraPath, tierPath;
        bool legacyDeferred, deferred, orthographic, oblique;
        int32_t expected;
    } cases[] = {
        {-1, 1, false, false, false, false, 1},
        {-1, 0, false, false, false, false, 0},
        {3, 1, true, false, false, false, 1},
        {3, 1, false, true, false, false, 3},
        {2, 1, true, true, false, false, 2},
        {2, 1, true, true, true, false, 1},
        {3, 1, true, true, true, false, 1},
        {3, 1, true, true, false, true, 1},
    };
    for (const auto& c : cases)
    {
        settings->m_TierSettings[caps.activeTier].renderingPath = c.tierPath;
        caps.hasLegacyDeferred = c.legacyDeferred;
        caps.hasDeferredShading = c.deferred;
        camera.m_RenderingPath = c.cameraPath;
        camera.SetOrthographic(c.orthographic);
        if (c.oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            projection.Get(2, 0) = 0.25f;
            camera.SetProjectionMatrix(projection);
        }
        EXPECT_EQ(c.expected, camera.GetRenderingPath()) << c.cameraPath << " " << c.tierPath << " " << c.orthographic << " " << c.oblique;
        camera.m_projectionMatrixMode = kProjectionImplicit;
        camera.m_ProjectionDirty = true;
    }
    caps = saved;
    SetManagerPtrInContext(kGraphicsSettings, previous);
}

// The camera's built-in values, computed from the camera's placement in the test: glm for the
// matrices, the formulas of the depth-buffer values.
TEST_F(CameraShaderProperties, TheCameraLoadsItsBuiltinValues)
{
    Camera& camera = MakeCamera("Values", 0.0f, Vector3f(1.0f, 2.0f, 3.0f));
    Device().ClearLines();
    camera.SetupRender(nullptr, 0);
    const BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    const auto vector = [&](const char* name) {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
        return builtins.vectors[index];
    };
    const auto matrix = [&](const char* name) {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix(name, &index)) << name;
        return builtins.matrices[index];
    };
    const auto expectVector = [](const Vector4f& expected, const Vector4f& actual, float tolerance) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected.GetPtr()[i], actual.GetPtr()[i], tolerance * std::max(1.0f, std::fabs(expected.GetPtr()[i]))) << i;
    };
    expectVector(Vector4f(1.0f, 2.0f, 3.0f, 0.0f), vector("_WorldSpaceCameraPos"), 1e-6f);
    const float flip = GetGfxDevice()->GetInvertProjectionMatrix() ? -1.0f : 1.0f;
    expectVector(Vector4f(flip, 0.3f, 1000.0f, 0.001f), vector("_ProjectionParams"), 1e-5f);
    expectVector(Vector4f(1000.0f, 500.0f, 1.001f, 1.002f), vector("_ScreenParams"), 1e-6f);
    expectVector(Vector4f(-3332.3333f, 3333.3333f, -3.3323333f, 3.3333333f), vector("_ZBufferParams"), 1e-5f);
    // z forward: the camera's view without its z flip, a plain translation here.
    const glm::mat4 worldToCamera = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -2.0f, -3.0f));
    cameratest::ExpectMatrixNear(worldToCamera, matrix("kestu_WorldToCamera"), 1e-6f);
    cameratest::ExpectMatrixNear(glm::inverse(worldToCamera), matrix("kestu_CameraToWorld"), 1e-6f);
    cameratest::ExpectMatrixNear(glm::perspective(glm::radians(60.0f), 2.0f, 0.3f, 1000.0f), matrix("kestu_CameraProjection"), 1e-5f);

    const std::vector<std::string> calls = Device().GetCallNames();
    const auto projection = std::find(calls.begin(), calls.end(), "SetProjectionMatrix");
    const auto view = std::find(calls.begin(), calls.end(), "SetViewMatrix");
    ASSERT_NE(calls.end(), projection);
    ASSERT_NE(calls.end(), view);
    EXPECT_LT(projection, view) << "projection before view";

    Camera& ortho = MakeCamera("Ortho");
    ortho.SetOrthographic(true);
    ortho.SetupRender(nullptr, 0);
    expectVector(Vector4f(10.0f, 5.0f, 0.0f, 1.0f), vector("kestu_OrthoParams"), 1e-6f);
}

// What each clear kind clears, scissored to the camera's rounded rectangle.
TEST_F(CameraClear, EachKindClearsItsPartsInsideTheCamerasRectangle)
{
    Camera& camera = MakeCamera("Clear");
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedFullClears = caps.requiresFullClears;
    const struct
    {
        uint32_t clearFlags;
        bool fullClears;
        int expectedCount;
        uint32_t expectedFlags;
        ColorRGBAf expectedColor;
    } cases[] = {
        {kCameraClearDepthOnly, false, 1, 6, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f)},
        {kCameraClearNothing, false, 0, 0, ColorRGBAf()},
        {kCameraClearSolidColor, false, 1, 7, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f)},
        // No skybox material: the skybox kind clears everything, to the background colour.
        {kCameraClearSkybox, false, 1, 7, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        s_Clears.clear();
        caps.requiresFullClears = c.fullClears;
        camera.SetClearFlags(c.clearFlags);
        camera.ClearBackground(false);
        ASSERT_EQ(size_t(c.expectedCount), s_Clears.size()) << c.clearFlags;
        if (c.expectedCount == 0)
            continue;
        EXPECT_EQ(c.expectedFlags, s_Clears[0].flags) << c.clearFlags;
        EXPECT_EQ(c.expectedColor.r, s_Clears[0].color[0]);
        EXPECT_EQ(c.expectedColor.b, s_Clears[0].color[2]);
        EXPECT_TRUE(s_Clears[0].scissorEnabled);
        EXPECT_EQ(250, s_Clears[0].scissor.x);
        EXPECT_EQ(0, s_Clears[0].scissor.y);
        EXPECT_EQ(500, s_Clears[0].scissor.width);
        EXPECT_EQ(500, s_Clears[0].scissor.height);
        EXPECT_FALSE(Device().stored.scissorEnabled) << "disabled afterwards";
    }

    // A camera's own skybox clear keeps the colour when a skybox draws over it, unless the device
    // demands full clears.
    for (bool fullClears : {false, true})
    {
        s_Clears.clear();
        caps.requiresFullClears = fullClears;
        camera.Clear(kCameraClearSkybox, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), true, false, camera.GetPixelRect());
        ASSERT_EQ(1u, s_Clears.size());
        EXPECT_EQ(fullClears ? 7u : 6u, s_Clears[0].flags);
    }
    s_Clears.clear();
    camera.Clear(kCameraClearSolidColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), false, true, camera.GetPixelRect());
    ASSERT_EQ(1u, s_Clears.size());
    EXPECT_EQ(1u, s_Clears[0].flags) << "colour only";
    caps.requiresFullClears = savedFullClears;
}

// In a linear colour space the background is converted from gamma before it is cleared to.
TEST_F(CameraClear, ALinearColourSpaceClearsToTheLinearBackground)
{
    PlayerSettings* settings = Produce<PlayerSettings>();
    settings->Reset();
    settings->m_ActiveColorSpace = kLinearColorSpace;
    Object* previous = GetManagerPtrFromContext(kPlayerSettings);
    SetManagerPtrInContext(kPlayerSettings, settings);
    Camera& camera = MakeCamera("Linear");
    camera.SetClearFlags(kCameraClearSolidColor);
    const auto toLinear = [](double v) { return v <= 0.04045 ? v / 12.92 : v < 1.0 ? std::pow((v + 0.055) / 1.055, 2.4) : v == 1.0 ? 1.0 : std::pow(v, 2.2); };
    for (float value : {0.5f, 1.0f, 2.0f})
    {
        s_Clears.clear();
        camera.SetBackgroundColor(ColorRGBAf(value, value, value, 1.0f));
        camera.ClearBackground(false);
        ASSERT_EQ(1u, s_Clears.size());
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(toLinear(value), s_Clears[0].color[channel], 1e-6 * std::max(1.0, toLinear(value))) << value;
        EXPECT_EQ(1.0f, s_Clears[0].color[3]);
    }
    EXPECT_NEAR(0.21404114, toLinear(0.5), 1e-7);
    EXPECT_NEAR(4.5947934, toLinear(2.0), 1e-6);
    SetManagerPtrInContext(kPlayerSettings, previous);
}

// Neighbours with equal keys share a stack; equal keys apart do not.
TEST_F(CameraStacks, StacksSplitWhereTheKeyChanges)
{
    Camera& a = MakeCamera("A");
    Camera& b = MakeCamera("B");
    Camera& c = MakeCamera("C");
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    for (Camera* camera : {&a, &b, &c})
        ids.push_back(camera->GetInstanceID());
    dynamic_array<CameraStack> stacks(MemLabelIdentifier::TempAlloc);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(3u, stacks.size());
    EXPECT_EQ(a.GetInstanceID(), stacks[0].cameras[0]);
    EXPECT_EQ(b.GetInstanceID(), stacks[1].cameras[0]);
    EXPECT_EQ(c.GetInstanceID(), stacks[2].cameras[0]);

    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(1u, stacks.size());
    EXPECT_EQ(3u, stacks[0].cameras.size());
}

// Where a stack's cameras draw: straight into the back buffer for a plain forward camera, into an
// intermediate texture when HDR is wanted of a texture that cannot hold it.
TEST_F(CameraStacks, TheTargetTypeFollowsTheTargetAndTheWishes)
{
    Camera& camera = MakeCamera("Target");
    camera.m_HDR = false;
    CameraStackRenderingState state;
    state.SetupForSingleCamera(camera);
    EXPECT_EQ(kCameraStackTargetBackBuffer, state.targetType);
    EXPECT_EQ(nullptr, state.GetTargetForCamera(true));

    for (const auto& c : {std::pair<int32_t, int32_t>{0, kCameraStackTargetIntermediate}, {2, kCameraStackTargetCameraTarget}})
    {
        RenderTexture* texture = Produce<RenderTexture>();
        RenderTextureDesc desc = texture->GetRenderTextureDesc();
        desc.colorFormat = c.first;
        texture->SetRenderTextureDesc(desc);
        CameraStack stack(MemLabelIdentifier::TempAlloc);
        stack.key.targetTexture = texture;
        stack.hdr = true;
        stack.cameras.push_back(camera.GetInstanceID());
        CameraStackRenderingState textureState;
        textureState.SetupForStack(stack, true);
        EXPECT_EQ(c.second, textureState.targetType) << "format " << c.first;
    }
}

// A camera forced into a texture renders its scene into the stack's intermediate texture, a
// temporary of the camera's size that lives for the stack.
TEST_F(CameraStacks, ACameraForcedIntoATextureDrawsIntoTheStacksIntermediate)
{
    Camera& camera = MakeCamera("Forced");
    camera.m_ForceIntoRT = true;
    GetRenderManager().RenderCameras(0);
    ASSERT_NE(nullptr, m_Perform.lastTarget);
    EXPECT_EQ(1000, m_Perform.lastTarget->GetWidth());
    EXPECT_EQ(500, m_Perform.lastTarget->GetHeight());
    EXPECT_NE(nullptr, m_Perform.lastTarget->GetTemporaryPoolEntry()) << "a pooled temporary";
    EXPECT_EQ(nullptr, camera.GetCurrentTarget()) << "the camera's own target again after its render";

    camera.m_ForceIntoRT = false;
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(nullptr, m_Perform.lastTarget) << "the back buffer";
}

TEST_F(CameraStacks, TheSampleCountIsTheQualityLevelsWithinOneToEight)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedMSAA = caps.hasMSAARenderTextures;
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const int32_t savedAntiAliasing = quality.antiAliasing;
    caps.hasMSAARenderTextures = true;
    for (const auto& c : {std::pair<int32_t, int32_t>{16, 8}, {0, 1}, {4, 4}})
    {
        quality.antiAliasing = c.first;
        EXPECT_EQ(c.second, GetMSAASampleCount()) << c.first;
    }
    caps.hasMSAARenderTextures = false;
    quality.antiAliasing = 4;
    EXPECT_EQ(1, GetMSAASampleCount());
    quality.antiAliasing = savedAntiAliasing;
    caps.hasMSAARenderTextures = savedMSAA;
}

// A built-in temporary asked twice in a stack is the same texture; after the release the next
// request takes one from the pool again. A pool that gives none is reported.
TEST_F(CameraStacks, BuiltinTemporariesLiveForTheStack)
{
    Camera& camera = MakeCamera("Temporaries");
    GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
    CameraStackRenderingState state;
    state.SetupForSingleCamera(camera);
    RenderTexture* first = state.GetTemporaryBuiltinRT(8, 64, 64, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, state.GetTemporaryBuiltinRT(8, 64, 64, 0, 0, 0, 0, 1));
    EXPECT_EQ(first, state.GetCachedBuiltinRT(8));
    state.ReleaseTemporaries();
    EXPECT_EQ(nullptr, state.GetCachedBuiltinRT(8));
    RenderTexture* again = state.GetTemporaryBuiltinRT(8, 64, 64, 0, 0, 0, 0, 1);
    EXPECT_NE(nullptr, again);
    state.ReleaseTemporaries();

    LogCollector log(LogCollector::kQuietConsole);
    // Anti-aliasing below 1 is refused by the pool.
    EXPECT_EQ(nullptr, state.GetTemporaryBuiltinRT(8, 64, 64, 0, 0, 0, 0, 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Failed to create temporary builtin render texture (type 8 size 64x64 color format 0 depth format 0)", log.Entries()[0].message);
    EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
}

namespace
{
std::vector<std::string> s_Callbacks;
bool s_RecordIntoJournal = false;
void RecordCallback(Camera&, void* user)
{
    (s_RecordIntoJournal ? s_Journal : s_Callbacks).push_back(static_cast<const char*>(user));
}
} // namespace

// One entry per (function, user object, code); each event runs the callbacks of its code, then
// its command buffers.
TEST_F(CameraRenderCallbacks, EventsRunTheCallbacksOfTheirCode)
{
    Camera& camera = MakeCamera("Callbacks");
    static const char opaque[] = "opaque", alpha[] = "alpha", after[] = "after";
    camera.AddRenderCallback(&RecordCallback, const_cast<char*>(opaque), 1);
    camera.AddRenderCallback(&RecordCallback, const_cast<char*>(opaque), 1);
    camera.AddRenderCallback(&RecordCallback, const_cast<char*>(alpha), 0);
    camera.AddRenderCallback(&RecordCallback, const_cast<char*>(after), 2);
    EXPECT_EQ(3u, camera.GetRenderCallbacks().size());
    AttachJournalBuffer(camera, kCameraEventBeforeForwardOpaque, "before opaque");

    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    s_Journal.clear();
    s_Callbacks.clear();
    s_RecordIntoJournal = true;
    camera.ExecuteCommandBuffers(kCameraEventBeforeForwardOpaque, nullptr, queue);
    s_RecordIntoJournal = false;
    EXPECT_EQ(std::vector<std::string>({"opaque", "commands before opaque"}), s_Journal);
    const struct
    {
        int32_t event;
        std::vector<std::string> expected;
    } cases[] = {
        {kCameraEventBeforeForwardAlpha, {"alpha"}},
        {kCameraEventAfterForwardAlpha, {"after"}},
        {kCameraEventAfterEverything, {}},
    };
    for (const auto& c : cases)
    {
        s_Callbacks.clear();
        camera.ExecuteCommandBuffers(c.event, nullptr, queue);
        EXPECT_EQ(c.expected, s_Callbacks) << c.event;
    }
    camera.RemoveRenderCallback(&RecordCallback, const_cast<char*>(opaque), 1);
    s_Callbacks.clear();
    camera.ExecuteCommandBuffers(kCameraEventBeforeForwardOpaque, nullptr, queue);
    EXPECT_TRUE(s_Callbacks.empty());
    EXPECT_EQ(2u, camera.GetRenderCallbacks().size());
}

namespace
{
// What a render's perform step saw of the camera's depth textures.
class DepthTexturePerform : public Camera::PerformRenderFunction
{
public:
    void Perform(Camera* camera, int32_t, CullResults*) override
    {
        depth = camera->GetBuiltinRenderTexture(3);
        depthNormals = camera->GetBuiltinRenderTexture(4);
        const ShaderPassContext& context = *GetGlobalShaderPassContext();
        publishedDepth = context.properties.FindTextureID(FastPropertyName("_CameraDepthTexture"));
        publishedNormals = context.properties.FindTextureID(FastPropertyName("_CameraDepthNormalsTexture"));
        flags = context.flags;
    }
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    TextureID publishedDepth = 0;
    TextureID publishedNormals = 0;
    uint32_t flags = 0;
};

// The caps, graphics and quality settings a depth-texture case changes, put back after it.
class DepthTextureScope
{
public:
    explicit DepthTextureScope(std::vector<Object*>& keep) : m_Caps(GetGraphicsCaps()), m_Quality(GetQualitySettings().GetCurrent())
    {
        m_Settings = ProduceObject<GraphicsSettings>();
        m_Settings->Reset();
        keep.push_back(m_Settings);
        m_Previous = GetManagerPtrFromContext(kGraphicsSettings);
        SetManagerPtrInContext(kGraphicsSettings, m_Settings);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.formatUsages[kFormatAutoDepth] |= 1u << kFormatUsageRender;
        caps.formatUsages[kFormatRGBA8_UNorm] |= 1u << kFormatUsageRender;
        // What the texture class installs at start-up: the sheets' texture bindings.
        static bool s_TexturesInitialized = false;
        if (!s_TexturesInitialized)
        {
            Texture::InitializeClass();
            s_TexturesInitialized = true;
        }
        caps.hasDeferredShading = true;
        caps.maxRenderTextureSize = 4096;
    }
    ~DepthTextureScope()
    {
        GetGraphicsCaps() = m_Caps;
        GetQualitySettings().GetCurrent() = m_Quality;
        SetManagerPtrInContext(kGraphicsSettings, m_Previous);
    }
    GraphicsSettings& Settings() { return *m_Settings; }

private:
    const GraphicsCaps m_Caps;
    const QualitySetting m_Quality;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
};
} // namespace

// The depth-texture tests of this file and of DepthPassTests.cpp form one suite over different
// fixtures, so they share the plain test type id.
#define DEPTH_TEXTURES_TEST(name) GTEST_TEST_(DepthTextures, name, CameraRenderingTest, ::testing::internal::GetTestTypeId())

// The mode, the path and the caps flag decide: forward cameras make what the mode asks; deferred
// ones get depth even with mode 0 (unless the deferred loop serves it) and never depth-normals.
// Each made texture runs its two events, is what the render sees by built-in type and is
// published; after the render the types resolve to null.
DEPTH_TEXTURES_TEST(TheModeThePathAndTheCapsDecideWhichTexturesAreMade)
{
    DepthTextureScope scope(m_Objects);
    Shader* depthNormalsShader = Produce<Shader>();
    scope.Settings().m_DepthNormals.m_Shader = depthNormalsShader;
    DepthTexturePerform perform;
    GetRenderManager().SetPerformRenderFunction(&perform);
    Camera& camera = MakeCamera("Depth");
    AttachJournalBuffer(camera, kCameraEventBeforeDepthTexture, "before depth");
    AttachJournalBuffer(camera, kCameraEventAfterDepthTexture, "after depth");
    AttachJournalBuffer(camera, kCameraEventBeforeDepthNormalsTexture, "before normals");
    AttachJournalBuffer(camera, kCameraEventAfterDepthNormalsTexture, "after normals");
    const struct
    {
        int32_t path, mode;
        bool deferredServesDepth, depth, normals;
    } cases[] = {
        {1, 0, false, false, false},
        {1, 1, false, true, false},
        {1, 2, false, false, true},
        {1, 3, false, true, true},
        {3, 0, false, true, false},
        {3, 2, false, true, false},
        {3, 1, true, false, false},
        {1, 1, true, true, false},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(c.path) + " mode " + std::to_string(c.mode) + " caps " + std::to_string(c.deferredServesDepth);
        camera.m_RenderingPath = c.path;
        camera.m_DepthTextureMode = c.mode;
        GetGraphicsCaps().hasDeferredDepthTexture = c.deferredServesDepth;
        GetGlobalShaderPassContext()->properties.Clear(false);
        perform = DepthTexturePerform();
        s_Journal.clear();
        GetRenderManager().RenderCameras(0);
        std::vector<std::string> events;
        for (const std::string& line : s_Journal)
            if (line.rfind("commands", 0) == 0)
                events.push_back(line);
        std::vector<std::string> expected;
        if (c.depth)
            expected.insert(expected.end(), {"commands before depth", "commands after depth"});
        if (c.normals)
            expected.insert(expected.end(), {"commands before normals", "commands after normals"});
        EXPECT_EQ(expected, events) << what;
        EXPECT_EQ(c.depth, perform.depth != nullptr) << what;
        EXPECT_EQ(c.normals, perform.depthNormals != nullptr) << what;
        if (perform.depth != nullptr)
        {
            EXPECT_EQ(perform.depth->GetTextureID(), perform.publishedDepth) << what;
            EXPECT_STREQ("Camera DepthTexture", perform.depth->GetName()) << what;
            EXPECT_EQ(1000, perform.depth->GetWidth()) << what;
        }
        if (perform.depthNormals != nullptr)
        {
            EXPECT_EQ(perform.depthNormals->GetTextureID(), perform.publishedNormals) << what;
            EXPECT_STREQ("Camera DepthNormalsTexture", perform.depthNormals->GetName()) << what;
        }
        EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(3)) << what;
        EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(4)) << what;
    }
}

// Soft particles may read the depth texture of a perspective camera that makes one (context flag
// 0x400000); an orthographic camera never sets the flag.
DEPTH_TEXTURES_TEST(OnlyPerspectiveCamerasWithDepthLetSoftParticlesReadIt)
{
    DepthTextureScope scope(m_Objects);
    DepthTexturePerform perform;
    GetRenderManager().SetPerformRenderFunction(&perform);
    Camera& camera = MakeCamera("Soft");
    const struct
    {
        bool orthographic, softParticles;
        int32_t path, mode;
        bool flag;
    } cases[] = {
        {false, true, 1, 1, true},
        {false, true, 3, 0, true},
        {false, false, 1, 1, false},
        {false, true, 1, 0, false},
        {true, true, 1, 1, false},
        {true, true, 3, 1, false},
    };
    for (const auto& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.m_RenderingPath = c.path;
        camera.m_DepthTextureMode = c.mode;
        GetQualitySettings().GetCurrent().softParticles = c.softParticles;
        GetGlobalShaderPassContext()->flags = ShaderPassContext::kFlagSoftParticlesDepth;
        perform = DepthTexturePerform();
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(c.flag, (perform.flags & ShaderPassContext::kFlagSoftParticlesDepth) != 0)
            << c.orthographic << " " << c.softParticles << " " << c.path << " " << c.mode;
    }
    GetGlobalShaderPassContext()->flags = 0;
}
