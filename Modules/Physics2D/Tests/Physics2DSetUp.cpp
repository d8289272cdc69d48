#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace physics2dtest
{
IMPLEMENT_REGISTER_CLASS(ContactJournal2D, 990701)

void (*ContactJournal2D::onMessage)(ContactJournal2D&, const char*) = nullptr;

std::vector<std::string>& ContactJournal2D::Entries()
{
    static std::vector<std::string> s_Entries;
    return s_Entries;
}

namespace
{
const char* NameOf(const Kestu::Component* component)
{
    return component != nullptr && component->GetGameObjectPtr() != nullptr ? component->GetGameObjectPtr()->GetName() : "?";
}

void RecordContactMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    ContactJournal2D& journal = *static_cast<ContactJournal2D*>(receiver);
    const MessageIdentifier* message = GetMessageIdentifierByIndex(messageIndex);
    std::string argument = "?";
    if (data != nullptr && data->type == &NonObjectTypes::Collision2D)
    {
        const ContactPairCopy2D& copy = *static_cast<const ContactPairCopy2D*>(data->pointerValue);
        const Collider2D* other = copy.receivingCollider == copy.colliderA ? copy.colliderB : copy.colliderA;
        int32_t points = 0;
        for (int32_t e = 0; e < copy.entryCount; ++e)
            points += copy.entries[e].pointCount;
        argument = std::string(NameOf(other)) + " points " + std::to_string(points);
    }
    else if (data != nullptr)
        argument = NameOf(static_cast<const Collider2D*>(data->pointerValue));
    ContactJournal2D::Entries().push_back(std::string(NameOf(&journal)) + " " + message->name + " " + argument);
    if (ContactJournal2D::onMessage != nullptr)
        ContactJournal2D::onMessage(journal, message->name);
}

double s_Now = 0.0;

double ScriptedNow()
{
    return s_Now;
}

void RegisterPhysics2DHandlers(MessageHandler& handler)
{
    Rigidbody2D::InitializeClass();
    Collider2D::InitializeClass();
    BoxCollider2D::InitializeClass();
    PolygonCollider2D::InitializeClass();
    for (const MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D, &kOnTriggerEnter2D,
             &kOnTriggerStay2D, &kOnTriggerExit2D})
        handler.RegisterMessageCallback(TypeOf<ContactJournal2D>(), *message, &RecordContactMessage, nullptr);
}

// The engine's initialisation made the manager; the module's load fills its player-loop
// systems, the settings' class initialisation registers its systems and its default scene.
const TestModules kPhysics2DTestModules = {
    .modules = {"Physics2D", "Input", "Transform", "ParticleSystem"},
    .classes = {DeclareClass<ContactJournal2D>("ContactJournal2D")},
    .gameObjects = true,
    .messageHandlers = &RegisterPhysics2DHandlers,
    .activeScene = true,
    .loadModules = true,
};
} // namespace

void SetUpPhysics2DModule()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kPhysics2DTestModules);
    ManagerTable::InitializeClasses();
    SetStartupClock(&ScriptedNow);
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    Physics2DSettings::InitializeClass();
}

void SetClock(double seconds)
{
    s_Now = seconds;
}

GameObject& NewObject(const char* name, const Vector3f& position, Transform* parent)
{
    static const char* const kTransformOnly[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, kTransformOnly);
    Transform& transform = *gameObject->QueryTransform();
    if (parent != nullptr)
        transform.SetParent(parent);
    transform.SetPosition(position);
    return *gameObject;
}

ContactJournal2D& AddContactJournal(GameObject& gameObject)
{
    return *static_cast<ContactJournal2D*>(AddComponentByName(gameObject, "ContactJournal2D"));
}

Rigidbody2D& AddRigidbody(GameObject& gameObject, int32_t type)
{
    Rigidbody2D& body = *static_cast<Rigidbody2D*>(AddComponentByName(gameObject, "Rigidbody2D"));
    body.SetBodyType(type, false);
    return body;
}

kb2::b2Fixture* AddBox(Rigidbody2D& body, float halfWidth, float halfHeight, float density)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    kb2::b2FixtureDef def;
    def.shape = &box;
    def.density = density;
    return body.GetBody()->CreateFixture(def);
}
} // namespace physics2dtest
