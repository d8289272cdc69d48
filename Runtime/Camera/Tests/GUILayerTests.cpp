// The GUI layer and the element manager over a test element kind: the queue applied at render,
// drawing order and layer mask, and the hit test's viewport check, depth order and layer 2.
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include <string>
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

namespace guilayertest
{
// An element of a fixed screen rectangle that logs its draws by name.
class TestGUIElement : public GUIElement
{
    REGISTER_CLASS(TestGUIElement, GUIElement);

public:
    TestGUIElement(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    void RenderGUIElement(const Rectf& screenRect, ShaderPassContext&) override
    {
        Drawn().push_back(std::string(GetGameObject().GetName()) + "@" + std::to_string(int(screenRect.width)));
    }
    Rectf GetScreenRect(const Rectf&) override { return m_Rect; }

    static std::vector<std::string>& Drawn()
    {
        static std::vector<std::string> s_Drawn;
        return s_Drawn;
    }
    Rectf m_Rect{0, 0, 1000, 500};
};

IMPLEMENT_REGISTER_CLASS(TestGUIElement, 991721);

const TestModules kGUILayerModules = {
    .modules = {"Camera", "Transform", "GI"},
    .classes = {DeclareClass<TestGUIElement>("TestGUIElement")},
    .gameObjects = true,
    .activeScene = true,
    .registerModules = true,
};

class GUILayerTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kGUILayerModules; }
    void SetUp() override
    {
        CameraTest::SetUp();
        GUILayer::InitializeClass();
        TestGUIElement::Drawn().clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Elements)
            DestroyObjectHighLevel(gameObject);
        m_Elements.clear();
        CameraTest::TearDown();
        GUILayer::CleanupClass();
    }

    GUIElementManager& Manager() { return *GetGUIElementManagerPtr(); }
    TestGUIElement& MakeElement(const char* name, float z, const Rectf& rect = Rectf(0, 0, 1000, 500), uint32_t layer = 0)
    {
        const char* const components[] = {"Transform", "TestGUIElement", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_Elements.push_back(gameObject);
        gameObject->QueryTransform()->SetLocalPosition(Vector3f(0, 0, z));
        gameObject->SetLayer(layer);
        TestGUIElement* element = gameObject->QueryComponent<TestGUIElement>();
        element->m_Rect = rect;
        return *element;
    }
    // Applies what the elements queued.
    void Render(uint32_t mask = 0xFFFFFFFFu) { Manager().RenderGUIElements(mask, m_Context, Rectf(0, 0, 1000, 500)); }
    GUILayer& MakeLayer()
    {
        Camera& camera = MakeCamera("Layered");
        GameObject& gameObject = camera.GetGameObject();
        EXPECT_NE(nullptr, AddComponentByName(gameObject, "GUILayer"));
        return *gameObject.QueryComponent<GUILayer>();
    }

    ShaderPassContext m_Context;
    std::vector<GameObject*> m_Elements;
};
} // namespace guilayertest

using guilayertest::GUILayerTest;
using guilayertest::TestGUIElement;

BATCHER_TEST_F(GUILayer, RenderAppliesTheQueueInOrderAndDrawsTheMaskedLayersLowestZFirst, GUILayerTest)
{
    TestGUIElement& front = MakeElement("Front", 3);
    MakeElement("Back", -2);
    MakeElement("Hidden", 0, Rectf(), 5);
    TestGUIElement& brief = MakeElement("Brief", 1);
    EXPECT_EQ(0u, Manager().GetElementCount()) << "queued until the next render";
    brief.SetEnabled(false);
    Render(~(1u << 5));
    EXPECT_EQ((std::vector<std::string>{"Back@1000", "Front@1000"}), TestGUIElement::Drawn());
    EXPECT_FALSE(Manager().ContainsElement(brief.GetInstanceID())) << "added then removed in one frame";
    EXPECT_TRUE(Manager().ContainsElement(front.GetInstanceID()));
    EXPECT_EQ(3u, Manager().GetElementCount());
    EXPECT_NE(nullptr, GetGUIElementNodePool());
}

BATCHER_TEST_F(GUILayer, HitTestTakesTheGreatestZTheFirstOfEqualZAndNeverLayerTwo, GUILayerTest)
{
    GUILayer& layer = MakeLayer();
    TestGUIElement& low = MakeElement("Low", 1);
    TestGUIElement& one = MakeElement("One", 3, Rectf(0, 0, 500, 500));
    TestGUIElement& two = MakeElement("Two", 3, Rectf(0, 0, 500, 500));
    // Of equal z the smaller instance ID answers.
    TestGUIElement& high = one.GetInstanceID() < two.GetInstanceID() ? one : two;
    TestGUIElement& tied = one.GetInstanceID() < two.GetInstanceID() ? two : one;
    TestGUIElement& ignored = MakeElement("Ignored", 9, Rectf(0, 0, 1000, 500), 2);
    Render();
    EXPECT_EQ(4u, TestGUIElement::Drawn().size()) << "layer 2 is drawn";

    EXPECT_EQ(&high, layer.HitTest(Vector2f(100, 100)));
    EXPECT_EQ(&low, layer.HitTest(Vector2f(700, 100))) << "x = 700 lies outside the two in front";
    EXPECT_EQ(&low, layer.HitTest(Vector2f(500, 499.5f))) << "the right edge belongs to the next rectangle";
    // Outside the camera's viewport nothing is looked at.
    for (const Vector2f& outside : {Vector2f(-1, 100), Vector2f(1000, 100), Vector2f(100, 500), Vector2f(cameratest::kNaN, 1)})
        EXPECT_EQ(nullptr, layer.HitTest(outside)) << outside.x << ", " << outside.y;
    // Pending changes wait for the render.
    high.SetEnabled(false);
    EXPECT_EQ(&high, layer.HitTest(Vector2f(100, 100)));
    Render();
    EXPECT_EQ(&tied, layer.HitTest(Vector2f(100, 100)));
    (void)ignored;
}

BATCHER_TEST_F(GUILayer, TheCamerasCullingMaskChoosesTheLayersThatAnswer, GUILayerTest)
{
    GUILayer& layer = MakeLayer();
    MakeElement("Everywhere", 0);
    Render();
    EXPECT_NE(nullptr, layer.HitTest(Vector2f(10, 10)));
    Camera& camera = *layer.GetGameObject().QueryComponent<Camera>();
    camera.SetCullingMask(1u << 2);
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(10, 10))) << "a mask of layer 2 alone answers nothing";
}

// The registry's frame: a camera whose game object has an enabled GUI layer draws the elements
// after its scene into its pixel rectangle; without the layer enabled it draws none.
BATCHER_TEST_F(GUILayer, ACameraWithAnEnabledLayerDrawsTheElementsInItsFrame, GUILayerTest)
{
    GfxDeviceRecorderScope factory;
    InitializeGfxDevice();
    const bool ownsBuffers = !RenderBufferManagerExists();
    if (ownsBuffers)
        CreateRenderBufferManager();
    const bool ownsContext = GetGlobalShaderPassContext() == nullptr;
    if (ownsContext)
        CreateGlobalShaderPassContext();

    GUILayer& layer = MakeLayer();
    layer.GetGameObject().QueryComponent<Camera>()->m_NormalizedViewPortRect = Rectf(0, 0, 0.5f, 1);
    MakeElement("Shown", 0);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Shown@500"}), TestGUIElement::Drawn());
    layer.SetEnabled(false);
    TestGUIElement::Drawn().clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(TestGUIElement::Drawn().empty());

    if (ownsContext)
        DestroyGlobalShaderPassContext();
    if (ownsBuffers)
        DestroyRenderBufferManager();
    DestroyGfxDevice();
}
