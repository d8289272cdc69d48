#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

namespace EventManagerTests
{
// A listener list driven directly through the event manager; callbacks log their name and may
// edit the list they are called from. (Named after the suite; the engine class is ::EventManager.)
class EventManager : public testing::Test
{
protected:
    struct Listener
    {
        EventManager* test;
        std::string name;
        Listener* removes = nullptr; // removed from the list when this one is called
        bool addsListener = false;
    };

    void TearDown() override { GetEventManager().ClearEvents(head); }

    static void Called(void* userData, Object*, int32_t kind)
    {
        Listener* listener = static_cast<Listener*>(userData);
        EventManager* test = listener->test;
        test->calls.push_back(listener->name + ":" + std::to_string(kind));
        if (listener->removes != nullptr)
            test->head = GetEventManager().RemoveEvent(test->head, &Called, listener->removes);
        if (listener->addsListener)
            test->head = GetEventManager().AddEvent(test->head, &Called, &test->late);
    }

    void Add(Listener& listener) { head = GetEventManager().AddEvent(head, &Called, &listener); }
    void Invoke() { GetEventManager().InvokeEvent(head, nullptr, kWillDestroyEvent); }

    EventEntry* head = nullptr;
    std::vector<std::string> calls;
    Listener a{this, "A"}, b{this, "B"}, c{this, "C"}, late{this, "late"};
};

TEST_F(EventManager, NewestListenerIsCalledFirst)
{
    Add(a);
    Add(b);
    Invoke();
    EXPECT_EQ((std::vector<std::string>{"B:2", "A:2"}), calls);
}

TEST_F(EventManager, ListenersMayEditTheListDuringAnInvocation)
{
    // List order is C, B, A (added A, B, C).
    const struct
    {
        const char* what;
        Listener* remover;
        Listener* removed;
        std::vector<std::string> firstCalls;
        std::vector<std::string> secondCalls;
    } cases[] = {
        {"a later one", &c, &a, {"C:2", "B:2"}, {"C:2", "B:2"}},
        {"itself", &b, &b, {"C:2", "B:2", "A:2"}, {"C:2", "A:2"}},
        {"an earlier one", &a, &c, {"C:2", "B:2", "A:2"}, {"B:2", "A:2"}},
    };
    for (const auto& edit : cases)
    {
        GetEventManager().ClearEvents(head);
        head = nullptr;
        a.removes = b.removes = c.removes = nullptr;
        Add(a);
        Add(b);
        Add(c);
        edit.remover->removes = edit.removed;
        calls.clear();
        Invoke();
        EXPECT_EQ(edit.firstCalls, calls) << edit.what;
        EXPECT_FALSE(GetEventManager().HasEvent(head, &Called, edit.removed)) << edit.what;
        edit.remover->removes = nullptr;
        calls.clear();
        Invoke();
        EXPECT_EQ(edit.secondCalls, calls) << edit.what;
    }
}

TEST_F(EventManager, ListenerAddedDuringAnInvocationWaitsForTheNext)
{
    a.addsListener = true;
    Add(a);
    Invoke();
    EXPECT_EQ((std::vector<std::string>{"A:2"}), calls);
    a.addsListener = false;
    calls.clear();
    Invoke();
    EXPECT_EQ((std::vector<std::string>{"late:2", "A:2"}), calls);
}

TEST_F(EventManager, RemovingAnAbsentListenerChangesNothing)
{
    Add(a);
    Add(b);
    EventEntry* before = head;
    head = GetEventManager().RemoveEvent(head, &Called, &c);
    EXPECT_EQ(before, head);
    EXPECT_EQ(nullptr, GetEventManager().RemoveEvent(nullptr, &Called, &c));
    Invoke();
    EXPECT_EQ((std::vector<std::string>{"B:2", "A:2"}), calls);
}

TEST_F(EventManager, SameListenerTwiceMakesTwoNodesAndOneRemovalTakesTheFront)
{
    Add(a);
    Add(b);
    Add(a);
    head = GetEventManager().RemoveEvent(head, &Called, &a);
    EXPECT_TRUE(GetEventManager().HasEvent(head, &Called, &a));
    Invoke();
    EXPECT_EQ((std::vector<std::string>{"B:2", "A:2"}), calls);
    // A different callback with the same user data is another listener.
    EXPECT_FALSE(GetEventManager().HasEvent(head, [](void*, Object*, int32_t) {}, &a));
}

TEST_F(EventManager, ObjectListenersReachTheEventManager)
{
    InitializeObjectTestTypes();
    Object* mesh = ProduceObject<ObjectTestClasses::Mesh>();
    static int s_Calls;
    static int32_t s_Kind;
    s_Calls = 0;
    auto listener = [](void* userData, Object* sender, int32_t kind) {
        ++s_Calls;
        s_Kind = kind;
        EXPECT_EQ(userData, sender);
    };
    mesh->AddEvent(listener, mesh);
    EXPECT_TRUE(mesh->HasEvent(listener, mesh));
    mesh->InvokeEvent(7);
    EXPECT_EQ(1, s_Calls);
    EXPECT_EQ(7, s_Kind);
    mesh->RemoveEvent(listener, mesh);
    EXPECT_FALSE(mesh->HasEvent(listener, mesh));
    mesh->RemoveEvent(listener, mesh); // on an empty list
    DestroySingleObject(mesh);
    EXPECT_EQ(1, s_Calls);
}
}
