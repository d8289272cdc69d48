// The canvas component: what nested canvases read from their root and sorting owner, parent
// resolution as objects and canvases come and go, the setters' clamps and messages, the driven
// rect transform of overlay and camera-plane canvases with camera follow, the stored form, the
// overlay projection and the default materials.
#include "Runtime/UI/Tests/UITestSupport.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

using namespace uitest;

namespace
{
class CanvasComponent : public UITest
{
};

void SetTargetDisplay(UI::Canvas& canvas, int8_t display)
{
    PatchStored(canvas, kTargetDisplayOffset, display);
}

void ExpectVector(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

bool Listed(const UI::Canvas& canvas)
{
    return UI::GetCanvasManager().Contains(canvas);
}

bool HasChild(const UI::Canvas& parent, const UI::Canvas& child)
{
    for (const UI::Canvas* listed : parent.GetChildCanvases())
        if (listed == &child)
            return true;
    return false;
}
} // namespace

TEST_F(CanvasComponent, ANestedCanvasReadsItsRootAndItsSortingOwner)
{
    Camera& camera = MakeCamera("Eye", Vector3f(0.0f, 0.0f, -10.0f));
    UI::Canvas& root = MakeCanvas("Root", nullptr, UI::kRenderModeCameraPlane);
    root.SetCamera(&camera);
    root.SetScaleFactor(2.0f);
    SetTargetDisplay(root, 1);
    root.SetSortingLayerID(kFrontLayer);
    root.SetSortingOrder(4);
    UI::Canvas& middle = MakeCanvas("Middle", &TransformOf(root));
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(middle));
    ASSERT_EQ(&root, nested.GetParentCanvas() != nullptr ? nested.GetParentCanvas()->GetParentCanvas() : nullptr);

    EXPECT_FALSE(nested.IsRootCanvas());
    EXPECT_EQ(&root, &nested.GetRootCanvas());
    EXPECT_EQ(UI::kRenderModeCameraPlane, nested.GetRenderMode());
    EXPECT_EQ(2.0f, nested.GetScaleFactor());
    EXPECT_EQ(&camera, nested.GetCamera());
    EXPECT_EQ(1, nested.GetTargetDisplay());
    EXPECT_EQ(kFrontLayer, nested.GetSortingLayerID());
    EXPECT_EQ(1, nested.GetSortingLayerValue());
    EXPECT_EQ(4, nested.GetSortingOrder());

    // Sorting setters of a canvas that does not own its sorting are ignored; overriding it, the
    // middle canvas becomes the nested one's sorting owner.
    nested.SetSortingOrder(7);
    EXPECT_EQ(4, nested.GetSortingOrder());
    middle.SetOverrideSorting(true);
    middle.SetSortingLayerID(kBackLayer);
    middle.SetSortingOrder(-3);
    EXPECT_EQ(&middle, &nested.GetSortingOwner());
    EXPECT_EQ(-3, nested.GetSortingOrder());
    EXPECT_EQ(kBackLayer, nested.GetSortingLayerID());
    EXPECT_EQ(-1, nested.GetSortingLayerValue());
    EXPECT_EQ(4, root.GetSortingOrder());
    EXPECT_TRUE(Listed(middle));
    EXPECT_FALSE(HasChild(root, middle));
    // Back out of the manager and under its parent.
    middle.SetOverrideSorting(false);
    EXPECT_FALSE(Listed(middle));
    EXPECT_TRUE(HasChild(root, middle));
    EXPECT_EQ(4, nested.GetSortingOrder());

    // Pixel perfect follows the same walk with its own override flag.
    root.SetPixelPerfect(true);
    EXPECT_TRUE(nested.GetPixelPerfect());
}

TEST_F(CanvasComponent, ParentsAreFoundAgainAsObjectsAndCanvasesComeAndGo)
{
    UI::Canvas& root = MakeCanvas("Root");
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(root));
    EXPECT_TRUE(Listed(root));
    EXPECT_FALSE(Listed(nested));
    EXPECT_EQ(&root, nested.GetParentCanvas());
    EXPECT_TRUE(HasChild(root, nested));

    // The whole subtree leaves with its game object, and comes back filed as before.
    root.GetGameObject().SetSelfActive(false);
    EXPECT_FALSE(Listed(root));
    EXPECT_FALSE(Listed(nested));
    EXPECT_FALSE(HasChild(root, nested));
    root.GetGameObject().SetSelfActive(true);
    EXPECT_TRUE(Listed(root));
    EXPECT_FALSE(Listed(nested));
    EXPECT_EQ(&root, nested.GetParentCanvas());
    EXPECT_TRUE(HasChild(root, nested));

    // A disabled canvas on an active object is still the parent.
    root.SetEnabled(false);
    EXPECT_FALSE(Listed(root));
    nested.SetEnabled(false);
    nested.SetEnabled(true);
    EXPECT_EQ(&root, nested.GetParentCanvas());
    EXPECT_FALSE(Listed(nested));

    // A canvas being destroyed is no parent: its children move up to the manager.
    DestroyObjectHighLevel(&root);
    EXPECT_EQ(nullptr, nested.GetParentCanvas());
    EXPECT_TRUE(Listed(nested));

    // A new transform parent files the canvas under the canvas above it.
    UI::Canvas& other = MakeCanvas("Other");
    ASSERT_TRUE(TransformOf(nested).SetParent(&TransformOf(other)));
    EXPECT_EQ(&other, nested.GetParentCanvas());
    EXPECT_FALSE(Listed(nested));
    EXPECT_TRUE(HasChild(other, nested));
}

// Scale factor and reference pixels per unit live on the root: clamped, NaN ignored, and each
// change tells every object of the root's hierarchy once.
TEST_F(CanvasComponent, ScaleSettersClampIgnoreNaNAndTellTheRootsHierarchy)
{
    UI::Canvas& root = MakeCanvas("Root");
    GameObject& a = MakeObject("A", &TransformOf(root));
    MakeObject("B", a.QueryTransform());
    UI::Canvas& nested = MakeCanvas("Nested", a.QueryTransform());
    Recorded().clear();

    nested.SetScaleFactor(2.0f);
    EXPECT_EQ(2.0f, root.GetScaleFactor());
    for (const char* name : {"Root", "A", "B", "Nested"})
        EXPECT_EQ(1, CountRecorded(std::string("OnRectTransformDimensionsChange ") + name)) << name;
    Recorded().clear();
    root.SetScaleFactor(2.0f);
    root.SetScaleFactor(kNaN);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(2.0f, root.GetScaleFactor());
    root.SetScaleFactor(0.0f);
    EXPECT_EQ(1e-4f, root.GetScaleFactor());

    Recorded().clear();
    root.SetReferencePixelsPerUnit(kNaN);
    EXPECT_EQ(100.0f, root.GetReferencePixelsPerUnit());
    root.SetReferencePixelsPerUnit(-5.0f);
    EXPECT_EQ(1e-4f, nested.GetReferencePixelsPerUnit());
    EXPECT_EQ(1, CountRecorded("OnRectTransformDimensionsChange B"));

    // The consistency check raises the scale factor to its own floor.
    root.CheckConsistency();
    EXPECT_EQ(0.001f, root.GetScaleFactor());
}

TEST_F(CanvasComponent, TheConsistencyCheckGivesTheCanvasARectTransform)
{
    GameObject& plain = MakeObject("Plain", nullptr, false);
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponentNoChecks(plain, TypeOf<UI::Canvas>()));
    ASSERT_NE(nullptr, canvas);
    EXPECT_EQ(nullptr, canvas->GetCanvasRectTransform());
    canvas->CheckConsistency();
    EXPECT_NE(nullptr, canvas->GetCanvasRectTransform());
}

TEST_F(CanvasComponent, SortingLayersOnOverlaysAreIgnoredAndKept)
{
    UI::Canvas& canvas = MakeCanvas("World");
    canvas.SetSortingLayerID(kFrontLayer);
    EXPECT_EQ(kFrontLayer, canvas.GetSortingLayerID());
    EXPECT_EQ(1, canvas.GetSortingLayerValue());
    canvas.SetSortingLayerID(5);
    EXPECT_EQ(0, canvas.GetSortingLayerID()) << "an ID that names no layer becomes 0";
    EXPECT_EQ(0, canvas.GetSortingLayerValue());
    canvas.SetSortingLayerID(kFrontLayer);
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(kFrontLayer, canvas.GetSortingLayerID());
    canvas.SetSortingLayerID(kBackLayer);
    EXPECT_EQ(kFrontLayer, canvas.GetSortingLayerID());
}

TEST_F(CanvasComponent, AnOverlayCoversItsDisplayAtItsScale)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        float scale;
        int8_t display;
        Vector2f sizeDelta;
        Vector3f position;
    };
    // Display 2 does not exist: it is sized like display 0.
    const Case cases[] = {
        {"phone at 3", 1170, 2532, 3.0f, 0, {390.0f, 844.0f}, {585.0f, 1266.0f, 0.0f}},
        {"missing display", 1000, 500, 1.0f, 2, {1000.0f, 500.0f}, {500.0f, 250.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SetScreen(c.width, c.height);
        UI::Canvas& canvas = MakeCanvas(c.name);
        SetTargetDisplay(canvas, c.display);
        canvas.SetScaleFactor(c.scale);
        canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        UI::RectTransform& rect = RectOf(canvas);
        EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchorMin()) << c.name;
        EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchorMax()) << c.name;
        EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot()) << c.name;
        EXPECT_EQ(c.sizeDelta, rect.GetSizeDelta()) << c.name;
        EXPECT_EQ(c.position, rect.GetLocalPosition()) << c.name;
        EXPECT_EQ(Vector3f(c.scale, c.scale, c.scale), rect.GetLocalScale()) << c.name;
        EXPECT_EQ(Vector2f(c.position.x, c.position.y), rect.GetAnchoredPosition()) << c.name;
    }
}

// A 60 degree camera over 400 x 300 pixels at the plane distance 100: the plane is
// 2 x 100 x tan 30 = 115.47 units high, 0.3849 units per pixel.
TEST_F(CanvasComponent, ACameraPlaneCanvasFillsTheViewAndFollowsTheCamera)
{
    SetScreen(400, 300);
    Camera& camera = MakeCamera("Eye", Vector3f(1.0f, 2.0f, 3.0f));
    const Quaternionf turned(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    TransformOf(camera).SetRotation(turned);
    UI::Canvas& canvas = MakeCanvas("Plane");
    canvas.SetCamera(&camera);
    canvas.SetRenderMode(UI::kRenderModeCameraPlane);
    UI::RectTransform& rect = RectOf(canvas);
    const double unitsPerPixel = 2.0 * 100.0 * std::tan(30.0 * M_PI / 180.0) / 300.0;
    EXPECT_NEAR(0.384900, unitsPerPixel, 1e-6);
    EXPECT_NEAR(400.0, rect.GetSizeDelta().x, 1e-3);
    EXPECT_NEAR(300.0, rect.GetSizeDelta().y, 1e-3);
    ExpectVector(Vector3f(float(unitsPerPixel), float(unitsPerPixel), float(unitsPerPixel)), rect.GetLocalScale(), 1e-6f, "scale");
    // 100 units along the camera's forward axis, +x after the quarter turn about y.
    ExpectVector(Vector3f(101.0f, 2.0f, 3.0f), rect.GetPosition(), 1e-3f, "followed");
    EXPECT_NEAR(1.0f, std::fabs(Dot(turned, rect.GetRotation())), 1e-6f);

    // The manager's camera step follows a moved camera.
    TransformOf(camera).SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Manager().UpdateCameraCanvases();
    ExpectVector(Vector3f(100.0f, 0.0f, 0.0f), rect.GetPosition(), 1e-3f, "moved camera");

    // A camera below the canvas does not move it.
    UI::Canvas& holder = MakeCanvas("Holder");
    Camera& inner = MakeCamera("Inner", Vector3f(5.0f, 0.0f, 0.0f), &TransformOf(holder));
    TransformOf(holder).SetPosition(Vector3f(-7.0f, 0.0f, 0.0f));
    holder.SetCamera(&inner);
    holder.SetRenderMode(UI::kRenderModeCameraPlane);
    ExpectVector(Vector3f(-7.0f, 0.0f, 0.0f), TransformOf(holder).GetPosition(), 1e-5f, "camera below");

    // Without its camera the canvas is an overlay.
    canvas.SetCamera(nullptr);
    EXPECT_EQ(UI::kRenderModeScreenSpaceOverlay, canvas.GetRenderMode());
    EXPECT_EQ(UI::kRenderModeCameraPlane, canvas.GetStoredRenderMode());
    EXPECT_EQ(Vector2f(400.0f, 300.0f), rect.GetSizeDelta());
    EXPECT_EQ(Vector3f(200.0f, 150.0f, 0.0f), rect.GetLocalPosition());
}

// Root-canvas space to display pixels: an overlay at scale 2 on 1000 x 500 maps its corner
// (-250, -125) to clip (-1, -1) and (250, 125) to (1, 1).
TEST_F(CanvasComponent, TheOverlayProjectionLandsRootSpaceOnDisplayPixels)
{
    UI::Canvas& canvas = MakeCanvas("Overlay", nullptr, UI::kRenderModeScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(canvas));
    const Matrix4x4f projection = nested.GetOverlayProjection();
    Vector3f clip;
    ASSERT_TRUE(PerspectiveMultiplyPoint3(projection, Vector3f(-250.0f, -125.0f, 0.0f), clip));
    ExpectVector(Vector3f(-1.0f, -1.0f, 0.0f), clip, 1e-5f, "low corner");
    ASSERT_TRUE(PerspectiveMultiplyPoint3(projection, Vector3f(250.0f, 125.0f, 0.0f), clip));
    ExpectVector(Vector3f(1.0f, 1.0f, 0.0f), clip, 1e-5f, "high corner");
}

// The accumulated bounds unite a canvas's own batch bounds with those of its children.
TEST_F(CanvasComponent, AccumulatedBoundsUniteTheChildCanvases)
{
    UI::Canvas& root = MakeCanvas("Root");
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(root));
    EXPECT_TRUE(UI::IsEmptyCanvasBounds(root.GetAccumulatedBounds()));
    nested.GetBatchOutput().bounds = MinMaxAABB(Vector3f(-1.0f, -2.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f));
    root.GetBatchOutput().bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(3.0f, 1.0f, 0.0f));
    EXPECT_TRUE(UI::IsEmptyCanvasBounds(root.GetAccumulatedBounds())) << "kept until marked dirty";
    nested.MarkAccumulatedBoundsDirty();
    const MinMaxAABB& bounds = root.GetAccumulatedBounds();
    EXPECT_EQ(Vector3f(-1.0f, -2.0f, -1.0f), bounds.m_Min);
    EXPECT_EQ(Vector3f(3.0f, 2.0f, 0.0f), bounds.m_Max);
}

namespace
{
// The behaviour's part, then the fields of the table in order.
std::vector<uint8_t> LayCanvasByHand(int32_t additionalChannels)
{
    HandLaidBytes laid;
    laid.Put(int32_t(1));      // m_RenderMode
    laid.Put(int32_t(0));      // m_Camera: file
    laid.Put(int64_t(0));      //           path
    laid.Put(37.5f);           // m_PlaneDistance
    laid.Put(uint8_t(1));      // m_PixelPerfect
    laid.Put(uint8_t(0));      // m_ReceivesEvents
    laid.Put(uint8_t(1));      // m_OverrideSorting
    laid.Put(uint8_t(1));      // m_OverridePixelPerfect
    laid.Put(0.25f);           // m_SortingBucketNormalizedSize
    laid.Put(additionalChannels);
    laid.Put(int32_t(kFrontLayer));
    laid.Put(int16_t(-12));    // m_SortingOrder
    laid.Put(int8_t(3));       // m_TargetDisplay
    return laid.bytes;
}

UI::Canvas& LooseCanvas(std::vector<UI::Canvas*>& made)
{
    UI::Canvas* canvas = ProduceObject<UI::Canvas>();
    canvas->Reset();
    made.push_back(canvas);
    return *canvas;
}

void ExpectHandLaidFields(UI::Canvas& canvas, int32_t channels)
{
    EXPECT_EQ(1, canvas.GetStoredRenderMode());
    EXPECT_EQ(37.5f, canvas.GetPlaneDistance());
    EXPECT_TRUE(canvas.GetPixelPerfect());
    EXPECT_FALSE(canvas.GetReceivesEvents());
    EXPECT_TRUE(canvas.GetOverrideSorting());
    EXPECT_EQ(0.25f, canvas.GetSortingBucketNormalizedSize());
    EXPECT_EQ(channels, canvas.GetAdditionalShaderChannels());
    EXPECT_EQ(kFrontLayer, canvas.GetSortingLayerID());
    EXPECT_EQ(-12, canvas.GetSortingOrder());
    EXPECT_EQ(3, canvas.GetTargetDisplay());
}

TypeTreeIterator Child(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}
} // namespace

TEST_F(CanvasComponent, TheStoredFormReadsFromBytesLaidOutByHand)
{
    std::vector<UI::Canvas*> made;
    std::vector<uint8_t> bytes = LayCanvasByHand(6);
    ASSERT_EQ(16u + 39u, bytes.size());
    UI::Canvas& canvas = LooseCanvas(made);
    ReadLayout(bytes, canvas);
    ExpectHandLaidFields(canvas, 6);

    // The writer lays the same canvas out in the same bytes; the type tree is version 3 with
    // the specified types.
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(canvas, written);
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(canvas, tree, kNoTransferFlags);
    EXPECT_EQ(3, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("PPtr<Camera>", Child(tree.Root(), "m_Camera").Type());
    EXPECT_STREQ("SInt16", Child(tree.Root(), "m_SortingOrder").Type());
    EXPECT_STREQ("SInt8", Child(tree.Root(), "m_TargetDisplay").Type());

    // Data of version 2 reads with texture coordinates 1, normal and tangent as extra channels.
    tree.GetNode(0).m_Version = 2;
    UI::Canvas& old = LooseCanvas(made);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    TypeTreeBinaryReader treeReader(tree.Root(), kNoTransferFlags);
    treeReader.BeginReading(cacher, 0, bytes.size());
    treeReader.TransferObject(old);
    ExpectHandLaidFields(old, 25);
    for (UI::Canvas* canvas : made)
        DestroySingleObject(canvas);
}

// Stored values that are no numbers (or no render mode) read as the defaults.
TEST_F(CanvasComponent, DamagedStoredValuesReadAsDefaults)
{
    std::vector<UI::Canvas*> made;
    std::vector<uint8_t> bytes = LayCanvasByHand(0);
    const float nan = kNaN;
    std::memcpy(bytes.data() + 16, "\x07\x00\x00\x00", 4);
    std::memcpy(bytes.data() + 32, &nan, 4);
    std::memcpy(bytes.data() + 40, &nan, 4);
    UI::Canvas& canvas = LooseCanvas(made);
    LogCollector logs(LogCollector::kQuietConsole);
    ReadLayout(bytes, canvas);
    EXPECT_EQ(UI::kRenderModeInWorld, canvas.GetStoredRenderMode());
    EXPECT_EQ(100.0f, canvas.GetPlaneDistance());
    EXPECT_EQ(0.0f, canvas.GetSortingBucketNormalizedSize());
    EXPECT_EQ((std::vector<std::string>{"Canvas: the stored render mode 7 names no render mode; the canvas is placed in the world.",
                  "Canvas: the stored plane distance is no finite number; it reads as 100.",
                  "Canvas: the stored sorting bucket size is no finite number; it reads as 0."}),
        logs.MessagesOf({LogTypeError}));
    EXPECT_EQ(std::vector<int32_t>(3, canvas.GetInstanceID()), logs.InstanceIDs());
    for (UI::Canvas* canvas : made)
        DestroySingleObject(canvas);
}

// Load modes: bits 0 and 2 drive the rect transform, bit 4 applies values written from outside.
TEST_F(CanvasComponent, PostLoadAppliesWhatItsModeSays)
{
    UI::Canvas& canvas = MakeCanvas("Loaded", nullptr, UI::kRenderModeScreenSpaceOverlay);
    UI::RectTransform& rect = RectOf(canvas);
    struct Case
    {
        int32_t mode;
        bool drives;
    };
    const Case cases[] = {{kPostLoadModeLoadedFromFile, true}, {kPostLoadModeCreated, true}, {kPostLoadModeActivated, false}, {2, false}};
    for (const Case& c : cases)
    {
        rect.SetSizeDelta(Vector2f(1.0f, 1.0f));
        Recorded().clear();
        canvas.PostLoad(c.mode);
        EXPECT_EQ(c.drives, rect.GetSizeDelta() == Vector2f(1000.0f, 500.0f)) << c.mode;
        EXPECT_EQ(c.drives, CountRecorded("OnRectTransformDimensionsChange Loaded") > 0) << c.mode;
    }

    // Values written from outside: the override re-files the nested canvas, the bucket size is
    // clamped to 0..1.
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(canvas));
    ASSERT_FALSE(Listed(nested));
    PatchStored(nested, kOverrideSortingOffset, uint8_t(1));
    PatchStored(nested, kBucketOffset, 7.0f);
    nested.PostLoad(16);
    EXPECT_TRUE(Listed(nested));
    EXPECT_FALSE(HasChild(canvas, nested));
    EXPECT_EQ(1.0f, nested.GetSortingBucketNormalizedSize());
}

namespace
{
Material* s_PipelineMaterial = nullptr;
Material* PipelineMaterial(int32_t kind)
{
    return kind == 6 ? s_PipelineMaterial : nullptr;
}
} // namespace

// Made once, on the first request, for the named shader (the error shader while it is missing),
// with hide flags 61; the render pipeline's material comes first.
TEST_F(CanvasComponent, TheDefaultMaterialsAreMadeOnceForTheirShaders)
{
    Material* plain = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("Default UI Material", plain->GetName());
    EXPECT_EQ(61u, plain->GetHideFlags());
    EXPECT_EQ(Shader::GetDefaultErrorShader(), plain->GetShader());
    EXPECT_EQ(plain, UI::Canvas::GetDefaultCanvasMaterial());

    // Once destroyed, the next request makes it again, now for the shader the script mapper lists.
    DestroySingleObject(plain);
    Shader* shader = ProduceObject<Shader>();
    shader->SetName("UI/Default");
    Object* previousMapper = GetManagerPtrFromContext(kScriptMapper);
    ScriptMapper* mapper = ProduceObject<ScriptMapper>();
    mapper->AddShader(PPtr<Shader>(shader), "UI/Default");
    SetManagerPtrInContext(kScriptMapper, mapper);
    Material* again = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(shader, again->GetShader());
    EXPECT_STREQ("Default UI Material", again->GetName());

    Material* etc1 = UI::Canvas::GetETC1SupportedCanvasMaterial();
    ASSERT_NE(nullptr, etc1);
    EXPECT_NE(again, etc1);
    EXPECT_STREQ("ETC1 Supported UI Material", etc1->GetName());
    EXPECT_EQ(61u, etc1->GetHideFlags());

    s_PipelineMaterial = Material::CreateMaterial(nullptr, 0);
    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(&PipelineMaterial);
    EXPECT_EQ(s_PipelineMaterial, UI::Canvas::GetETC1SupportedCanvasMaterial());
    EXPECT_EQ(again, UI::Canvas::GetDefaultCanvasMaterial()) << "the pipeline gives no kind 4";
    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(nullptr);
    EXPECT_EQ(etc1, UI::Canvas::GetETC1SupportedCanvasMaterial());
    SetManagerPtrInContext(kScriptMapper, previousMapper);
    for (Object* object : {static_cast<Object*>(s_PipelineMaterial), static_cast<Object*>(again), static_cast<Object*>(etc1), static_cast<Object*>(shader),
             static_cast<Object*>(mapper)})
        DestroySingleObject(object);
}
