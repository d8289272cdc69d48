#include "Runtime/UI/Tests/UITestSupport.h"
#include <algorithm>
#include <cstring>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(uitest, MessageRecorder, 990401)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(uitest, CanvasDestroyer, 990402)

namespace uitest
{
namespace
{
template<const MessageIdentifier* Message>
void RecordMessage(Object* receiver, int32_t, MessageData*)
{
    const GameObject* gameObject = static_cast<Kestu::Component*>(receiver)->GetGameObjectPtr();
    Recorded().push_back(std::string(Message->name) + " " + (gameObject != nullptr ? gameObject->GetName() : "?"));
}

void DestroyVictim(Object*, int32_t, MessageData*)
{
    const int32_t victim = Victim();
    Victim() = 0;
    if (Object* object = victim != 0 ? InstanceIDMapFind(victim) : nullptr)
        DestroyObjectHighLevel(object);
}

void RegisterRecorder(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<CanvasDestroyer>(), kOnRectTransformDimensionsChange, &DestroyVictim, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageRecorder>(), kOnRectTransformDimensionsChange, &RecordMessage<&kOnRectTransformDimensionsChange>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageRecorder>(), kOnCanvasGroupChanged, &RecordMessage<&kOnCanvasGroupChanged>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageRecorder>(), kOnCanvasHierarchyChanged, &RecordMessage<&kOnCanvasHierarchyChanged>, nullptr);
}

const TestModules kUITestModules = {
    .modules = {"UI", "Mesh"},
    .classes = {DeclareClass<MessageRecorder>("MessageRecorder"), DeclareClass<CanvasDestroyer>("CanvasDestroyer")},
    .gameObjects = true,
    .messageHandlers = &RegisterRecorder,
    .activeScene = true,
    .registerModules = true,
    .loadModules = true,
};

// "Back" (7), "Default" (0) and "Front" (9), in the tag manager's stored form.
TagManager* MakeTagManager()
{
    TagManager* tags = ProduceObject<TagManager>();
    tags->Reset();
    TransferTest::LayoutWriter writer;
    dynamic_array<basic_string> names(MemLabelIdentifier::Test);
    dynamic_array<basic_string> layers(MemLabelIdentifier::Test);
    dynamic_array<SortingLayerEntry> sorting(MemLabelIdentifier::Test);
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"Back", kBackLayer}, {"Default", 0}, {"Front", kFrontLayer}})
    {
        SortingLayerEntry& entry = sorting.push_back();
        entry.name = name;
        entry.uniqueID = id;
    }
    writer.Transfer(names, "tags");
    writer.Transfer(layers, "layers");
    writer.Transfer(sorting, "m_SortingLayers");
    TransferTest::LayoutReader reader(writer.bytes);
    tags->Transfer(reader);
    return tags;
}
} // namespace

const TestModules& UITestModules()
{
    return kUITestModules;
}

void InitializeCanvasClasses()
{
    if (UI::GetCanvasManagerPtr() != nullptr)
        return;
    UI::Canvas::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    GetMessageHandler().ResolveCallbacks();
}

std::vector<std::string>& Recorded()
{
    static std::vector<std::string> s_Recorded;
    return s_Recorded;
}

int32_t& Victim()
{
    static int32_t s_Victim = 0;
    return s_Victim;
}

int CountRecorded(const std::string& entry)
{
    return int(std::count(Recorded().begin(), Recorded().end(), entry));
}

void UITest::SetUp()
{
    SetUpTestModules(kUITestModules);
    if (!IsJobQueueCreated())
        InitializeJobSystem();
    InitializeCanvasClasses();
    if (GetTagManagerPtr() == nullptr)
        SetManagerPtrInContext(kTagManager, MakeTagManager());
    SetScreen(1000, 500);
    Recorded().clear();
}

void UITest::TearDown()
{
    for (int32_t id : m_Made)
        if (Object* object = InstanceIDMapFind(id))
            DestroyObjectHighLevel(object);
    m_Made.clear();
    Recorded().clear();
    Victim() = 0;
    SetScreen(0, 0);
}

void UITest::SetScreen(int32_t width, int32_t height)
{
    SetScreenSize(width, height);
}

Transform& UITest::TransformOf(const Kestu::Component& component)
{
    return *component.GetGameObject().QueryTransform();
}

GameObject& UITest::MakeObject(const char* name, Transform* parent, bool rect)
{
    const char* const components[] = {rect ? "RectTransform" : "Transform", "MessageRecorder", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, components);
    if (parent != nullptr)
        EXPECT_TRUE(gameObject->QueryTransform()->SetParent(parent));
    else
        m_Made.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

UI::Canvas& UITest::MakeCanvas(const char* name, Transform* parent, UI::RenderMode mode)
{
    GameObject& gameObject = MakeObject(name, parent);
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponent(gameObject, TypeOf<UI::Canvas>()));
    // A nested canvas's mode is its root's.
    if (canvas->IsRootCanvas())
        canvas->SetRenderMode(mode);
    return *canvas;
}

Camera& UITest::MakeCamera(const char* name, const Vector3f& position, Transform* parent)
{
    const char* const components[] = {"Transform", "Camera", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, components);
    if (parent != nullptr)
        EXPECT_TRUE(gameObject->QueryTransform()->SetParent(parent));
    else
        m_Made.push_back(gameObject->GetInstanceID());
    gameObject->QueryTransform()->SetPosition(position);
    return *gameObject->QueryComponent<Camera>();
}

size_t PositionOf(const UI::Canvas& canvas)
{
    return UI::GetCanvasManager().GetCanvasPosition(canvas);
}

HandLaidBytes::HandLaidBytes()
{
    Put(int32_t(0)); // m_GameObject: file
    Put(int64_t(0)); //               path
    Put(uint8_t(1)); // m_Enabled
    bytes.insert(bytes.end(), 3, 0);
}

void ReadLayout(std::vector<uint8_t>& bytes, Object& object)
{
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    reader.TransferObject(object);
    EXPECT_EQ(bytes.size(), reader.EndReading());
}

void PatchStoredBytes(UI::Canvas& canvas, size_t offset, const void* value, size_t size)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(canvas, written);
    std::vector<uint8_t> bytes(written.begin(), written.end());
    std::memcpy(bytes.data() + offset, value, size);
    ReadLayout(bytes, canvas);
}
} // namespace uitest
