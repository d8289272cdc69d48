#include <gtest/gtest.h>
#include <deque>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/Testing/TestModules.h"

namespace objectlinks_test
{
// Uses one object through a node and is used by others through a list.
class LinkOwner : public EditorExtension
{
    REGISTER_CLASS(LinkOwner, EditorExtension);

public:
    LinkOwner(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), node(this), users(this, MemLabelIdentifier::BaseObject) {}

    ObjectLinkNode node;
    ObjectLinkList users;
    // Run when the message reaches this owner.
    void (*onMessage)(LinkOwner& self) = nullptr;
    LinkOwner* other = nullptr;
};
IMPLEMENT_REGISTER_CLASS(LinkOwner, 990601);

const TestModules kLinkTestModules = {.modules = {"BaseClasses"}, .classes = {DeclareClass<LinkOwner>("LinkOwner")}};

std::vector<Object*> s_Received;

void Receive(Object* receiver, int32_t, MessageData* data)
{
    s_Received.push_back(receiver);
    EXPECT_EQ(nullptr, data->type);
    LinkOwner* owner = static_cast<LinkOwner*>(receiver);
    if (owner->onMessage != nullptr)
        owner->onMessage(*owner);
}

// The owners' class registered with a handler for the controller's change message; the
// engine's handler is emptied again at the end.
class LinkScope
{
public:
    LinkScope() : handler(GetMessageHandler())
    {
        RegisterNonObjectTypes();
        SetUpTestModules(kLinkTestModules);
        handler.Cleanup();
        handler.Initialize(TypeOf<Object>());
        handler.RegisterMessageCallback(TypeOf<LinkOwner>(), kOnDidModifyAnimatorController, &Receive, nullptr);
        handler.ResolveCallbacks();
        s_Received.clear();
    }
    ~LinkScope()
    {
        for (LinkOwner* owner : owners)
            DestroySingleObject(owner);
        handler.Cleanup();
    }
    LinkOwner* Make()
    {
        owners.push_back(static_cast<LinkOwner*>(ProduceObject(TypeOf<LinkOwner>(), TypeOf<LinkOwner>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main)));
        return owners.back();
    }

    MessageHandler& handler;
    std::vector<LinkOwner*> owners;
};

// Every link's reciprocal points back at it.
void ExpectConsistent(const ObjectLinkList& list)
{
    for (size_t i = 0; i < list.GetLinkCount(); ++i)
    {
        const ObjectLinkList::Link& link = list.GetLink(i);
        if (link.backIndex == -1)
        {
            const ObjectLinkNode* node = static_cast<const ObjectLinkNode*>(link.peer);
            EXPECT_EQ(&list, node->GetList()) << i;
            EXPECT_EQ(int32_t(i), node->GetIndex()) << i;
        }
        else
        {
            const ObjectLinkList* peer = static_cast<const ObjectLinkList*>(link.peer);
            ASSERT_LT(size_t(link.backIndex), peer->GetLinkCount()) << i;
            EXPECT_EQ(&list, peer->GetLink(size_t(link.backIndex)).peer) << i;
            EXPECT_EQ(int32_t(i), peer->GetLink(size_t(link.backIndex)).backIndex) << i;
        }
    }
}

std::vector<Object*> Owners(const ObjectLinkList& list)
{
    std::vector<Object*> owners;
    for (size_t i = 0; i < list.GetLinkCount(); ++i)
        owners.push_back(list.GetLink(i).peer->GetOwner());
    return owners;
}
}

using namespace objectlinks_test;

TEST(ObjectLinks, Table)
{
    LinkScope scope;
    LinkOwner* controller = scope.Make();
    LinkOwner* a = scope.Make();
    LinkOwner* b = scope.Make();
    LinkOwner* c = scope.Make();
    ObjectLinkList& users = controller->users;

    // Nodes: appended in order; a message walks the links from the last to the first.
    users.SendMessage(kOnDidModifyAnimatorController);
    EXPECT_TRUE(s_Received.empty());
    users.AddNode(a->node);
    users.AddNode(b->node);
    users.AddNode(c->node);
    EXPECT_EQ((std::vector<Object*>{a, b, c}), Owners(users));
    users.SendMessage(kOnDidModifyAnimatorController);
    EXPECT_EQ((std::vector<Object*>{c, b, a}), s_Received);

    // Adding a node that is already linked here moves its link to the end.
    users.AddNode(a->node);
    EXPECT_EQ((std::vector<Object*>{c, b, a}), Owners(users));
    EXPECT_EQ(2, a->node.GetIndex());
    ExpectConsistent(users);

    // Removing the last link only shrinks; removing another moves the last into its place.
    a->node.Clear();
    EXPECT_EQ((std::vector<Object*>{c, b}), Owners(users));
    c->node.Clear();
    EXPECT_EQ(std::vector<Object*>{b}, Owners(users));
    EXPECT_EQ(0, b->node.GetIndex());
    EXPECT_EQ(nullptr, c->node.GetList());
    EXPECT_EQ(-1, c->node.GetIndex());
    users.AddNode(a->node);
    users.AddNode(c->node);
    ExpectConsistent(users);

    // A receiver that unlinks itself does not stop the walk; one that unlinks a lower link
    // moves the last link there, and that link is delivered to again.
    a->onMessage = [](LinkOwner& self) { self.node.Clear(); };
    s_Received.clear();
    users.SendMessage(kOnDidModifyAnimatorController); // links b, a, c
    EXPECT_EQ((std::vector<Object*>{c, a, b}), s_Received);
    EXPECT_EQ((std::vector<Object*>{b, c}), Owners(users));
    users.AddNode(a->node); // b, c, a
    a->other = b;
    a->onMessage = [](LinkOwner& self) { self.other->node.Clear(); };
    s_Received.clear();
    users.SendMessage(kOnDidModifyAnimatorController);
    EXPECT_EQ((std::vector<Object*>{a, c, a}), s_Received);
    a->onMessage = nullptr;
    EXPECT_EQ((std::vector<Object*>{a, c}), Owners(users));
    ExpectConsistent(users);

    // Lists linked to each other: each linking adds one reciprocal pair.
    ObjectLinkList& clips = a->users;
    ObjectLinkList& controllers = c->users;
    clips.AddList(controllers);
    ASSERT_EQ(1u, clips.GetLinkCount());
    EXPECT_EQ(&controllers, clips.GetLink(0).peer);
    EXPECT_EQ(0, clips.GetLink(0).backIndex);
    EXPECT_EQ(&clips, controllers.GetLink(0).peer);
    EXPECT_EQ(0, controllers.GetLink(0).backIndex);
    clips.AddList(controllers);
    EXPECT_EQ(1, clips.GetLink(1).backIndex);
    EXPECT_EQ(1, controllers.GetLink(1).backIndex);
    controllers.AddList(users);
    // Removing a list's link repairs the back index of the moved link's reciprocal.
    controllers.RemoveAt(0); // controllers: {users}, {clips, 1}; clips' link 0 is now stale
    clips.RemoveAt(0);       // clips: {controllers, 1}: its peer's link 1 learns the new place
    EXPECT_EQ(0, controllers.GetLink(1).backIndex);
    ExpectConsistent(clips);
    ExpectConsistent(controllers);
    ExpectConsistent(users);

    // Clearing unlinks every node and removes the reciprocal link from every linked list.
    clips.AddList(users);
    users.Clear();
    EXPECT_EQ(0u, users.GetLinkCount());
    EXPECT_EQ(0u, users.GetCapacity());
    for (LinkOwner* owner : {a, b, c})
    {
        EXPECT_EQ(nullptr, owner->node.GetList());
        EXPECT_EQ(-1, owner->node.GetIndex());
    }
    EXPECT_EQ(std::vector<Object*>{c}, Owners(clips));
    EXPECT_EQ(std::vector<Object*>{a}, Owners(controllers));
    ExpectConsistent(clips);
    ExpectConsistent(controllers);

    // Reserve sets the capacity exactly, and only upwards.
    users.Reserve(5);
    EXPECT_EQ(5u, users.GetCapacity());
    users.Reserve(3);
    EXPECT_EQ(5u, users.GetCapacity());
}

TEST(ObjectLinks, HundredThousandLinksStayConsistent)
{
    LinkScope scope;
    LinkOwner* controller = scope.Make();
    LinkOwner* user = scope.Make();
    constexpr size_t kCount = 100000;
    std::deque<ObjectLinkNode> nodes;
    for (size_t i = 0; i < kCount; ++i)
        nodes.emplace_back(user);
    for (ObjectLinkNode& node : nodes)
        controller->users.AddNode(node);
    // Unlink every other node, first to last: each removal is one move, never a search.
    for (size_t i = 0; i < kCount; i += 2)
        nodes[i].Clear();
    EXPECT_EQ(kCount / 2, controller->users.GetLinkCount());
    ExpectConsistent(controller->users);
    controller->users.Clear();
    for (const ObjectLinkNode& node : nodes)
        ASSERT_EQ(-1, node.GetIndex());
}
