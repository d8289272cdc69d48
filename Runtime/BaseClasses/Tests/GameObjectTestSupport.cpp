#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/TestModules.h"

namespace GameObjectTest
{
IMPLEMENT_REGISTER_CLASS(JournalComponent, 990201)
IMPLEMENT_REGISTER_CLASS(DerivedJournalComponent, 990202)
IMPLEMENT_REGISTER_CLASS(DeafComponent, 990203)

std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

std::vector<std::string> JournalEntries(const std::string& prefix)
{
    std::vector<std::string> entries;
    for (const std::string& entry : Journal())
        if (entry.compare(0, prefix.size(), prefix) == 0)
            entries.push_back(entry);
    return entries;
}

void JournalComponent::PostLoad(int32_t mode)
{
    if (mode != kPostLoadModeActivated)
        return;
    Journal().push_back("awake " + name);
    if (onAwake)
        onAwake(*this);
}

void JournalComponent::Deactivate(int32_t operation)
{
    Journal().push_back("deactivate " + name + " " + std::to_string(operation));
    if (onDeactivate)
        onDeactivate(*this);
}

void JournalComponent::WillDestroyComponent()
{
    Journal().push_back("willdestroy " + name);
}

namespace
{
void HandleJournalMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    JournalComponent& component = *static_cast<JournalComponent*>(receiver);
    const MessageIdentifier* message = GetMessageIdentifierByIndex(messageIndex);
    Journal().push_back(std::string("message ") + (message != nullptr ? message->name : "?") + " " + component.name);
    if (component.onMessage)
        component.onMessage(component, messageIndex, data);
}

void RegisterJournalHandlers(MessageHandler& handler)
{
    for (const MessageIdentifier* message : {&kOnDidRemoveComponent, &kOnLayersChanged, &kOnTransformChildrenChanged})
        handler.RegisterMessageCallback(TypeOf<JournalComponent>(), *message, &HandleJournalMessage, nullptr);
}

const TestModules kGameObjectTestModules = {
    .modules = {"Transform"},
    .classes = {
        DeclareClass<JournalComponent>("JournalComponent"),
        DeclareClass<DerivedJournalComponent>("DerivedJournalComponent"),
        DeclareClass<DeafComponent>("DeafComponent"),
    },
};
}

void InitializeGameObjectTestTypes()
{
    SetUpTestModules(kGameObjectTestModules);
    // Again at every call: other suites of this binary number the types again and empty the
    // message handler.
    SetUpTestGameObjects(&RegisterJournalHandlers);
    Journal().clear();
}

TestScope::TestScope()
{
    InitializeGameObjectTestTypes();
}

TestScope::~TestScope()
{
    // Past every destroy check: a test may leave a game object marked as being destroyed.
    for (int32_t id : m_Tracked)
        if (Object* object = InstanceIDMapFind(id))
            DestroyObjectHighLevelInternal(object);
}

GameObject* TestScope::Track(GameObject* gameObject)
{
    m_Tracked.push_back(gameObject->GetInstanceID());
    return gameObject;
}

GameObject* MakeGameObject(const char* name)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, TypeOf<Transform>());
    return gameObject;
}

JournalComponent* AddJournal(GameObject& gameObject, const char* name)
{
    JournalComponent* component = static_cast<JournalComponent*>(AddSingleComponent(gameObject, TypeOf<JournalComponent>(), nullptr, nullptr, nullptr));
    component->name = name;
    return component;
}

GameObject* MakeGameObjectWithJournals(const char* name, int componentCount)
{
    GameObject* gameObject = MakeGameObject(name);
    for (int i = 0; i < componentCount; ++i)
        AddJournal(*gameObject, (std::string(name) + "." + std::to_string(i)).c_str());
    return gameObject;
}

Transform& TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryTransform();
}

void Parent(GameObject& child, GameObject& parent)
{
    TransformOf(child).SetParent(&TransformOf(parent));
}

void Destroy(GameObject* gameObject)
{
    DestroyObjectHighLevel(gameObject);
}
}
