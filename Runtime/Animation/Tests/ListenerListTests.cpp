// Listener lists: notification order, the disconnecting pass, and connections that callbacks add,
// remove or destroy while a pass runs; a clip tells its connections when it changes and goes away.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ListenerList.h"

namespace
{
struct Probe
{
    std::vector<std::string> calls;
    std::function<void(const std::string&)> action;
};

struct Listener
{
    Listener(Probe& probe, std::string name) : probe(probe), name(std::move(name)), connection(this, &Call) {}
    static void Call(void* userData, int32_t value)
    {
        Listener& self = *static_cast<Listener*>(userData);
        self.probe.calls.push_back(self.name + " " + std::to_string(value));
        if (self.probe.action)
            self.probe.action(self.name);
    }
    Probe& probe;
    std::string name;
    ListenerConnection connection;
};

std::vector<std::string> Names(const ListenerList& list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
        names.push_back(static_cast<Listener*>(list[i]->GetUserData())->name);
    return names;
}
} // namespace

TEST(ListenerList, NotifyCallsInOrderAndLeavesTheList)
{
    Probe probe;
    ListenerList list(MemLabelIdentifier::Animation);
    Listener a(probe, "A"), b(probe, "B");
    list.Add(a.connection);
    list.Add(b.connection);
    list.Notify(0);
    list.Notify(7);
    EXPECT_EQ((std::vector<std::string>{"A 0", "B 0", "A 7", "B 7"}), probe.calls);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Names(list));
    EXPECT_EQ(&list, a.connection.GetSubject());
}

TEST(ListenerList, NotifyAndDisconnectKeepsConnectionsAddedByACallback)
{
    Probe probe;
    ListenerList list(MemLabelIdentifier::Animation);
    Listener a(probe, "A"), b(probe, "B"), late(probe, "Late");
    list.Add(a.connection);
    list.Add(b.connection);
    probe.action = [&](const std::string& name) {
        if (name == "A")
            late.connection.SetSubject(&list);
    };
    list.NotifyAndDisconnect();
    EXPECT_EQ((std::vector<std::string>{"A 1", "B 1"}), probe.calls) << "the added connection is not called in this pass";
    EXPECT_EQ((std::vector<std::string>{"Late"}), Names(list));
    EXPECT_EQ(&list, late.connection.GetSubject());
    for (Listener* former : {&a, &b})
    {
        EXPECT_EQ(nullptr, former->connection.GetSubject()) << former->name;
        EXPECT_EQ(nullptr, former->connection.GetCallback()) << former->name;
    }
}

TEST(ListenerList, RemoveOfAMissingConnectionIsIgnored)
{
    Probe probe;
    ListenerList list(MemLabelIdentifier::Animation), other(MemLabelIdentifier::Animation);
    Listener a(probe, "A"), stranger(probe, "Stranger"), elsewhere(probe, "Elsewhere");
    list.Add(a.connection);
    other.Add(elsewhere.connection);
    list.Remove(stranger.connection);
    list.Remove(elsewhere.connection);
    EXPECT_EQ((std::vector<std::string>{"A"}), Names(list));
    EXPECT_EQ((std::vector<std::string>{"Elsewhere"}), Names(other));
    EXPECT_EQ(&other, elsewhere.connection.GetSubject());
}

TEST(ListenerList, ConnectionsMoveBetweenListsAndLeaveWhenDestroyed)
{
    Probe probe;
    ListenerList first(MemLabelIdentifier::Animation), second(MemLabelIdentifier::Animation);
    Listener a(probe, "A");
    {
        Listener gone(probe, "Gone");
        first.Add(gone.connection);
        first.Add(a.connection);
    }
    EXPECT_EQ((std::vector<std::string>{"A"}), Names(first));
    a.connection.SetSubject(&second);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ((std::vector<std::string>{"A"}), Names(second));
    a.connection.SetSubject(nullptr);
    EXPECT_TRUE(second.empty());

    auto list = std::make_unique<ListenerList>(MemLabelIdentifier::Animation);
    list->Add(a.connection);
    list.reset();
    EXPECT_EQ(nullptr, a.connection.GetSubject()) << "a list gone leaves no dangling subject";
}

// A callback that tears down a later listener (a playable destroying another) must not make the
// pass reach it; a callback that destroys the list ends the pass.
TEST(ListenerList, CallbacksThatDestroyListenersOrTheList)
{
    for (bool disconnect : {false, true})
    {
        Probe probe;
        ListenerList list(MemLabelIdentifier::Animation);
        Listener a(probe, "A");
        auto b = std::make_unique<Listener>(probe, "B");
        Listener c(probe, "C");
        for (Listener* listener : {&a, b.get(), &c})
            list.Add(listener->connection);
        probe.action = [&](const std::string& name) {
            if (name == "A")
                b.reset();
        };
        disconnect ? list.NotifyAndDisconnect() : list.Notify(0);
        const std::string value = disconnect ? " 1" : " 0";
        EXPECT_EQ((std::vector<std::string>{"A" + value, "C" + value}), probe.calls) << disconnect;
        EXPECT_EQ((disconnect ? std::vector<std::string>{} : std::vector<std::string>{"A", "C"}), Names(list));
    }
    for (bool disconnect : {false, true})
    {
        Probe probe;
        auto list = std::make_unique<ListenerList>(MemLabelIdentifier::Animation);
        Listener a(probe, "A"), b(probe, "B");
        list->Add(a.connection);
        list->Add(b.connection);
        probe.action = [&](const std::string&) { list.reset(); };
        disconnect ? list->NotifyAndDisconnect() : list->Notify(0);
        EXPECT_EQ(1u, probe.calls.size()) << disconnect;
        EXPECT_EQ(nullptr, b.connection.GetSubject()) << disconnect;
    }
}

TEST(ListenerList, ClipTellsItsConnectionsOfChangesAndDeletion)
{
    Probe probe;
    Listener listener(probe, "Playable");
    AnimationClip* clip = ProduceObject<AnimationClip>();
    listener.connection.SetSubject(&clip->GetConnections());
    clip->ClearRuntimeData();
    EXPECT_EQ((std::vector<std::string>{"Playable 0"}), probe.calls);
    DestroySingleObject(clip);
    EXPECT_EQ((std::vector<std::string>{"Playable 0", "Playable 1"}), probe.calls);
    EXPECT_EQ(nullptr, listener.connection.GetSubject());
}
