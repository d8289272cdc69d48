// Audio playables at kit shutdown: the walk of the graph behind each registered audio playable
// output, which playables it visits through pass-through nodes, and the channel groups it
// releases.
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

namespace
{
// Records every clean-up by name.
class TracedPlayable : public AudioPlayable
{
public:
    TracedPlayable(const char* name, std::vector<std::string>& trace) : m_Name(name), m_Trace(trace) {}
    void Cleanup(FMOD::System* system) override
    {
        m_Trace.push_back(m_Name);
        systems.push_back(system);
    }
    std::vector<FMOD::System*> systems;

private:
    std::string m_Name;
    std::vector<std::string>& m_Trace;
};

// A started kit and one graph, destroyed with the test.
class AudioPlayableTest : public ::testing::Test
{
protected:
    AudioPlayableTest()
    {
        audio.Start();
        graph = PlayableGraph::Create("Audio");
    }
    ~AudioPlayableTest() override { GetDirectorManager().DestroyAllGraphs(); }

    TracedPlayable* Make(const char* name, int32_t outputs = 1, bool passthrough = false)
    {
        TracedPlayable* playable = graph->CreatePlayable<TracedPlayable>(name, trace);
        playable->SetOutputCount(outputs);
        playable->SetFlag(Playable::kPassthrough, passthrough);
        return playable;
    }
    FMOD::ChannelGroup* NewGroup(const char* name)
    {
        FMOD::ChannelGroup* group = nullptr;
        EXPECT_EQ(FMOD_OK, audio.System()->createChannelGroup(name, &group));
        return group;
    }
    int OutputCount() const
    {
        const List<AudioPlayableOutput>& outputs = audio.manager->GetPlayableOutputs();
        int count = 0;
        for (const ListNode<AudioPlayableOutput>* node = outputs.First(); node != outputs.End(); node = node->GetNext())
            ++count;
        return count;
    }
    static void Connect(Playable* source, int32_t sourcePort, Playable* destination)
    {
        ASSERT_TRUE(Playable::Connect(source, sourcePort, destination, -1));
    }

    audiotest::AudioFixture audio;
    PlayableGraph* graph = nullptr;
    std::vector<std::string> trace;
};
} // namespace

// The root is pass-through until the walk clears it. P (pass-through, three outputs) feeds the
// root from its output 2 and so visits only its input 2; Q (pass-through, one output) is reached
// with -1 and visits none; S feeds the root and A, so it is visited twice.
AUDIO_TEST_ON(AudioPlayableTest, AudioPlayable, KitShutdownWalksTheGraphBehindEachOutput)
{
    TracedPlayable* root = Make("root", 1, true);
    TracedPlayable* p = Make("P", 3, true);
    TracedPlayable* q = Make("Q", 1, true);
    TracedPlayable* s = Make("S", 2);
    TracedPlayable* a = Make("A");
    for (const char* name : {"p0", "p1", "p2"})
        Connect(Make(name), 0, p);
    Connect(Make("q0"), 0, q);
    Connect(p, 2, root);
    Connect(q, 0, root);
    Connect(s, 0, root);
    Connect(a, 0, root);
    Connect(s, 1, a);
    FMOD::ChannelGroup* own = NewGroup("S");
    s->SetChannelGroup(own, true);
    root->SetChannelGroup(audio.Manager().GetChannelGroup_FX_UseVolume(), false);

    AudioPlayableOutput* output = graph->CreateOutput<AudioPlayableOutput>("Music");
    AudioPlayableOutput* sourceless = graph->CreateOutput<AudioPlayableOutput>("Nothing");
    ASSERT_TRUE(output->SetSourcePlayable(root));
    EXPECT_EQ(2, OutputCount());

    FMOD::System* system = audio.System();
    audio.Manager().CloseFMOD();
    EXPECT_EQ((std::vector<std::string>{"root", "P", "p2", "Q", "S", "A", "S"}), trace);
    EXPECT_EQ((std::vector<FMOD::System*>{system, system}), s->systems);
    EXPECT_TRUE(output->AreResourcesReleased());
    EXPECT_FALSE(sourceless->AreResourcesReleased());
    EXPECT_FALSE(root->HasFlag(Playable::kPassthrough));
    EXPECT_TRUE(p->HasFlag(Playable::kPassthrough));
    for (TracedPlayable* playable : {root, s})
    {
        EXPECT_EQ(nullptr, playable->GetChannelGroup());
        EXPECT_FALSE(playable->OwnsChannelGroup());
    }

    // The graph's teardown takes its outputs out of the manager's list.
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(0, OutputCount());
}

// Reached along two paths, S is cleaned up on both visits; its group goes on the first, once.
AUDIO_TEST_ON(AudioPlayableTest, AudioPlayable, PlayableReachedTwiceReleasesItsChannelGroupOnce)
{
    TracedPlayable* root = Make("root");
    TracedPlayable* s = Make("S", 2);
    Connect(s, 0, root);
    Connect(s, 1, root);
    s->SetChannelGroup(NewGroup("S"), true);
    AudioPlayableOutput* output = graph->CreateOutput<AudioPlayableOutput>("Music");
    ASSERT_TRUE(output->SetSourcePlayable(root));

    kits::fmod::SetCallLog(true);
    AudioPlayableOutput::ReleaseResources(*output);
    const std::vector<std::string> calls = kits::fmod::TakeCallLog();
    kits::fmod::SetCallLog(false);
    EXPECT_EQ((std::vector<std::string>{"root", "S", "S"}), trace);
    EXPECT_EQ((std::vector<std::string>{"release"}), calls);
    EXPECT_EQ(nullptr, s->GetChannelGroup());

}

// Inputs that lead back to a playable end the walk at its second arrival.
AUDIO_TEST_ON(AudioPlayableTest, AudioPlayable, CycleEndsTheWalk)
{
    TracedPlayable* root = Make("root");
    TracedPlayable* b = Make("B", 2);
    root->SetOutputCount(2);
    Connect(b, 0, root);
    Connect(root, 1, b);
    AudioPlayableOutput* output = graph->CreateOutput<AudioPlayableOutput>("Loop");
    ASSERT_TRUE(output->SetSourcePlayable(root));
    AudioPlayableOutput::ReleaseResources(*output);
    EXPECT_EQ((std::vector<std::string>{"root", "B"}), trace);
    EXPECT_TRUE(output->AreResourcesReleased());
}
