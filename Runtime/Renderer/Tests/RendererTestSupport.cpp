#include "Runtime/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace renderertest
{
IMPLEMENT_REGISTER_CLASS(TestMeshRenderer, 990982);
IMPLEMENT_REGISTER_CLASS(VisibilityRecorder, 990983);

std::vector<std::string>& RecordedMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

namespace
{
void RecordVisibility(Object* receiver, int32_t messageIndex, MessageData*)
{
    const GameObject* owner = static_cast<VisibilityRecorder*>(receiver)->GetGameObjectPtr();
    const std::string name = owner != nullptr ? owner->GetName() : "?";
    RecordedMessages().push_back(name + (messageIndex == kOnBecameVisible.messageIndex ? " visible" : " invisible"));
}

void RegisterRendererTestHandlers(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<VisibilityRecorder>(), kOnBecameVisible, &RecordVisibility, nullptr);
    handler.RegisterMessageCallback(TypeOf<VisibilityRecorder>(), kOnBecameInvisible, &RecordVisibility, nullptr);
    // What the engine's start-up runs for the class: its message handler, the scene-move callback
    // and the parent hierarchy system.
    Renderer::InitializeClass();
}

const TestModules kRendererTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders"},
    .classes = {DeclareClass<TestMeshRenderer>("TestMeshRenderer"), DeclareClass<VisibilityRecorder>("VisibilityRecorder")},
    .gameObjects = true,
    .messageHandlers = &RegisterRendererTestHandlers,
    .activeScene = true,
    .registerModules = true};

// The tag manager's stored layout: user tags, 32 layer names, the sorting layers.
struct StoredTagManager
{
    dynamic_array<basic_string> tags{MemLabelIdentifier::TempAlloc};
    dynamic_array<basic_string> layers{MemLabelIdentifier::TempAlloc};
    dynamic_array<SortingLayerEntry> sortingLayers{MemLabelIdentifier::TempAlloc};

    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

TagManager* s_InstalledTags = nullptr;
} // namespace

void SetUpRendererTestModules()
{
    SetUpTestModules(kRendererTestModules);
    Renderer::PostInitializeClass();
}

void InstallSortingLayers(const SortingLayerList* layers)
{
    if (s_InstalledTags != nullptr)
    {
        SetManagerPtrInContext(kTagManager, nullptr);
        DestroySingleObject(s_InstalledTags);
        s_InstalledTags = nullptr;
    }
    if (layers == nullptr)
        return;
    StoredTagManager stored;
    for (uint32_t i = 0; i < TagManager::kLayerCount; ++i)
        stored.layers.push_back(basic_string());
    for (size_t i = 0; i < layers->names.size(); ++i)
    {
        SortingLayerEntry& entry = stored.sortingLayers.push_back();
        entry.name = layers->names[i].c_str();
        entry.uniqueID = layers->uniqueIDs[i];
    }
    transfertest::Bytes bytes = transfertest::Write(stored);
    s_InstalledTags = ProduceObject<TagManager>();
    s_InstalledTags->Reset();
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(*s_InstalledTags);
    reader.EndReading();
    SetManagerPtrInContext(kTagManager, s_InstalledTags);
}

void RendererTest::SetUp()
{
    SetUpRendererTestModules();
    ASSERT_FALSE(Scene().IsCullingInProgress());
    RecordedMessages().clear();
}

void RendererTest::TearDown()
{
    while (Scene().IsCullingInProgress())
        Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    for (size_t i = 0; i < m_Made.size(); ++i)
        if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
            DestroyObjectHighLevel(m_Made[i]);
    m_Made.clear();
    m_MadeIDs.clear();
    InstallSortingLayers(nullptr);
}

GameObject& RendererTest::MakeGameObject(const char* name, std::initializer_list<const char*> components)
{
    std::vector<const char*> names(components.begin(), components.end());
    names.push_back(nullptr);
    GameObject* gameObject = CreateGameObjectWithComponents(name, names.data());
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

bool RendererTest::Watches(const Renderer& renderer, int32_t system)
{
    if (system < 0)
        return false;
    const TransformAccess access = renderer.GetGameObject().QueryTransform()->GetTransformAccess();
    return (access.hierarchy->systemInterested[access.index] & (uint64_t(1) << system)) != 0;
}

bool RendererTest::WatchesParentChanges(const Renderer& renderer)
{
    const TransformAccess access = renderer.GetGameObject().QueryTransform()->GetTransformAccess();
    return GetTransformHierarchyChangeDispatch().GetSystemInterested(*access.hierarchy, access.index, Renderer::GetParentHierarchySystem());
}

OwnUpdateManagerScope::OwnUpdateManagerScope()
{
    RendererUpdateManager::Destroy();
    RendererUpdateManager::Create();
}

OwnUpdateManagerScope::~OwnUpdateManagerScope()
{
    RendererUpdateManager::Destroy();
    RendererUpdateManager::Create();
}
} // namespace renderertest
