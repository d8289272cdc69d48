// The prepare traversal of a graph: clocks, delays, play-state notifications, passthrough
// playables, manual evaluation and the destruction of playables and subgraphs.
#include <gtest/gtest.h>
#include "Runtime/Director/Tests/DirectorTestSupport.h"

namespace directortest::graphs
{
namespace
{
class PlayableGraph : public DirectorTest
{
};
using Graph = ::PlayableGraph;

// source feeds destination through a new input.
void Feed(Playable* source, int32_t sourcePort, Playable* destination)
{
    ASSERT_TRUE(Playable::Connect(source, sourcePort, destination, -1));
}
}

TEST_F(PlayableGraph, APlayableFedIntoTwoInputsIsPreparedOncePerFrame)
{
    RecordingPlayable* mixer = nullptr;
    Graph* graph = MakeGraph(&mixer);
    RecordingPlayable* leaf = graph->CreatePlayable<RecordingPlayable>();
    leaf->SetOutputCount(2);
    Feed(leaf, 0, mixer);
    Feed(leaf, 1, mixer);
    for (int frame = 1; frame <= 3; ++frame)
    {
        PrepareFrame(*graph, 0.25);
        EXPECT_EQ(size_t(frame), leaf->advances.size());
        EXPECT_EQ(frame, leaf->prepareFrameCount);
        EXPECT_DOUBLE_EQ(0.25 * frame, leaf->GetTime());
    }
}

TEST_F(PlayableGraph, ADelayedChildWaitsPreparesItsDataWithinTheLeadTimeAndPlaysOnTheLeftover)
{
    RecordingPlayable* root = nullptr;
    Graph* graph = MakeGraph(&root);
    RecordingPlayable* child = graph->CreatePlayable<RecordingPlayable>();
    Feed(child, 0, root);
    child->SetDelay(0.9);
    child->SetLeadTime(0.5f);
    std::vector<uint64_t> dataFrames;
    for (int frame = 1; frame <= 9; ++frame)
    {
        PrepareFrame(*graph, 0.125);
        if (!child->prepareDataFrames.empty() && child->prepareDataFrames.back() == graph->GetFrameId())
            dataFrames.push_back(uint64_t(frame));
        if (frame < 8)
        {
            EXPECT_EQ(std::vector<int32_t>{kPlayStateDelayed}, child->states) << "frame " << frame;
            EXPECT_TRUE(child->advances.empty());
        }
        if (frame == 8)
        {
            EXPECT_EQ((std::vector<int32_t>{kPlayStateDelayed, kPlayStatePlaying}), child->states);
            ASSERT_EQ(1u, child->advances.size());
            EXPECT_NEAR(0.1, child->advances[0], 1e-12) << "the delta left once the delay ran out";
            EXPECT_NEAR(0.1, child->GetTime(), 1e-12);
        }
    }
    // 0.9 - 4 x 0.125 = 0.4 is within the lead time of 0.5; after frame 3, 0.525 is not.
    EXPECT_EQ((std::vector<uint64_t>{4, 5, 6, 7}), dataFrames);
    EXPECT_NEAR(0.225, child->GetTime(), 1e-12);
    EXPECT_DOUBLE_EQ(9 * 0.125, root->GetTime());
}

TEST_F(PlayableGraph, APausedPlayableReportsOnceAndItsInputsStop)
{
    RecordingPlayable* root = nullptr;
    Graph* graph = MakeGraph(&root);
    RecordingPlayable* child = graph->CreatePlayable<RecordingPlayable>();
    Feed(child, 0, root);
    PrepareFrame(*graph, 0.5);
    root->Pause();
    PrepareFrame(*graph, 0.5);
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ((std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused}), root->states);
    EXPECT_EQ((std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused}), child->states);
    EXPECT_EQ(0.5, root->GetTime());
    EXPECT_EQ(0.5, child->GetTime());
    root->Play();
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(1.0, child->GetTime());
    EXPECT_EQ(kPlayStatePlaying, child->states.back());
}

TEST_F(PlayableGraph, StoppingReportsPauseAndGraphStopStartingReportsStartAndPlay)
{
    RecordingPlayable* root = nullptr;
    Graph* graph = MakeGraph(&root);
    RecordingPlayable* child = graph->CreatePlayable<RecordingPlayable>();
    Feed(child, 0, root);
    ::DirectorManager& director = GetDirectorManager();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        graph->Play();
        director.ApplyPendingGraphChanges();
        for (RecordingPlayable* p : {root, child})
        {
            EXPECT_EQ(kPlayStatePlaying, p->states.back());
            EXPECT_TRUE(p->HasFlag(Playable::kGraphStartNotified));
            EXPECT_FALSE(p->HasFlag(Playable::kGraphStopNotified));
        }
        graph->Stop();
        director.ApplyPendingGraphChanges();
        for (RecordingPlayable* p : {root, child})
        {
            EXPECT_EQ(kPlayStatePaused, p->states.back());
            EXPECT_FALSE(p->HasFlag(Playable::kGraphStartNotified));
            EXPECT_TRUE(p->HasFlag(Playable::kGraphStopNotified));
        }
    }
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0}), child->states);
}

TEST_F(PlayableGraph, APassthroughPlayableFollowsTheInputOfThePortItIsReachedThrough)
{
    Graph* graph = Graph::Create("Passthrough");
    RecordingPlayable* passthrough = graph->CreatePlayable<RecordingPlayable>();
    passthrough->SetFlag(Playable::kPassthrough, true);
    RecordingPlayable* inputs[2];
    for (RecordingPlayable*& input : inputs)
    {
        input = graph->CreatePlayable<RecordingPlayable>();
        Feed(input, 0, passthrough);
    }
    graph->CreateOutput<RecordingOutput>("First");
    graph->CreateOutput<RecordingOutput>("Second")->SetSourcePlayable(passthrough);
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(0, inputs[0]->prepareFrameCount);
    EXPECT_EQ(1, inputs[1]->prepareFrameCount);

    // With one input only, reached through port 1: input 0.
    Playable::DisconnectInputFully(passthrough, 1);
    passthrough->SetInputCount(1);
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(1, inputs[0]->prepareFrameCount);
}

TEST_F(PlayableGraph, CyclesThroughPassthroughPlayablesAndTooDeepTreesAreCut)
{
    Graph* graph = Graph::Create("Cycle");
    RecordingPlayable* a = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* b = graph->CreatePlayable<RecordingPlayable>();
    a->SetFlag(Playable::kPassthrough, true);
    b->SetFlag(Playable::kPassthrough, true);
    Feed(b, 0, a);
    a->SetOutputCount(1);
    Feed(a, 0, b);
    graph->CreateOutput<RecordingOutput>("Output")->SetSourcePlayable(a);
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(std::vector<std::string>{"A passthrough Playable leads back to itself through its inputs; the traversal stops there."},
        m_Log.MessagesOf({LogTypeError}));
    EXPECT_EQ(1, a->prepareFrameCount);
    EXPECT_EQ(1, b->prepareFrameCount);

    m_Log.Clear();
    Graph* deep = Graph::Create("Deep");
    RecordingPlayable* top = deep->CreatePlayable<RecordingPlayable>();
    deep->CreateOutput<RecordingOutput>("Output")->SetSourcePlayable(top);
    RecordingPlayable* bottom = top;
    for (int32_t i = 0; i < Graph::kMaxTraversalDepth; ++i)
    {
        RecordingPlayable* next = deep->CreatePlayable<RecordingPlayable>();
        Feed(next, 0, bottom);
        bottom = next;
    }
    PrepareFrame(*deep, 0.5);
    EXPECT_EQ(std::vector<std::string>{"A PlayableGraph is nested deeper than 4096 playables; the playables below are not prepared."},
        m_Log.MessagesOf({LogTypeError}));
    EXPECT_EQ(0, bottom->prepareFrameCount);
}

TEST_F(PlayableGraph, NestedEvaluationAndGraphsWithoutOutputsAreReported)
{
    RecordingPlayable* root = nullptr;
    Graph* graph = MakeGraph(&root);
    root->onPrepareFrame = [graph] { graph->Evaluate(0, 0, 0.1); };
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(std::vector<std::string>{"A PlayableGraph is being directly or indirectly evaluated recursively."}, m_Log.MessagesOf({LogTypeError}));
    EXPECT_EQ(1, root->prepareFrameCount) << "the inner evaluation does nothing";

    m_Log.Clear();
    Graph* empty = Graph::Create("Empty");
    PrepareFrame(*empty, 0.5);
    EXPECT_EQ(std::vector<std::string>{"PlayableGraph being evaluated with no outputs. Playables will not be updated"},
        m_Log.MessagesOf({LogTypeWarning}));
}

TEST_F(PlayableGraph, AManualEvaluationOfANeverPlayedGraphStartsItAndMovesTheFrameOnByTwo)
{
    RecordingPlayable* root = nullptr;
    RecordingOutput* output = nullptr;
    Graph* graph = MakeGraph(&root, &output);
    output->hooks = {{&RecordHook, 4}, {&RecordHook, 1}};
    RecordingOutput* second = graph->CreateOutput<RecordingOutput>("Second");
    second->hooks = {{&RecordHook, 1}};
    root->onPlayStateChanged = [root](int32_t) { EXPECT_TRUE(root->HasFlag(Playable::kGraphStartNotified)) << "graph start comes first"; };
    const uint64_t before = graph->GetFrameId();
    graph->Evaluate(0, 0, 0.2);
    EXPECT_EQ(before + 2, graph->GetFrameId());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, root->states);
    EXPECT_DOUBLE_EQ(0.2, root->GetTime());
    EXPECT_EQ(1, output->sourceChanges);
    // Each hook once per list with all its outputs, lists in order.
    EXPECT_EQ((std::vector<std::string>{"1x2", "4"}), RecordedHooks());
}

TEST_F(PlayableGraph, DestroyingASubgraphTakesEverythingThatFeedsItOnceAlsoAroundACycle)
{
    RecordingPlayable* root = nullptr;
    Graph* graph = MakeGraph(&root);
    RecordingPlayable* middle = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* leaf = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* other = graph->CreatePlayable<RecordingPlayable>();
    Feed(middle, 0, root);
    Feed(leaf, 0, middle);
    // Below the middle, leaf and other feed each other.
    leaf->SetOutputCount(2);
    Feed(other, 0, leaf);
    Feed(leaf, 1, other);
    const HPlayable handles[] = {middle->GetOrCreateNode(), leaf->GetOrCreateNode(), other->GetOrCreateNode()};
    Graph::DestroySubgraph(handles[0]);
    for (Playable* p : {static_cast<Playable*>(middle), static_cast<Playable*>(leaf), static_cast<Playable*>(other)})
    {
        EXPECT_TRUE(p->HasFlag(Playable::kDestroyed));
        EXPECT_FALSE(p->HasFlag(Playable::kVisiting));
    }
    EXPECT_EQ(nullptr, root->GetInput(0).source);
    GetDirectorManager().ApplyPendingGraphChanges();
    for (const HPlayable& handle : handles)
        EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(1, graph->GetPlayableCount());
    PrepareFrame(*graph, 0.5);
    EXPECT_EQ(1, root->prepareFrameCount);
}

TEST_F(PlayableGraph, OutputsTakeSourcesOfTheirKindAndForgetDestroyedOnes)
{
    Graph* graph = Graph::Create("Sources");
    RecordingOutput* output = graph->CreateOutput<RecordingOutput>("Output");
    RecordingPlayable* otherKind = graph->CreatePlayable<RecordingPlayable>(1);
    RecordingPlayable* anyKind = graph->CreatePlayable<RecordingPlayable>();
    EXPECT_FALSE(output->SetSourcePlayable(otherKind));
    EXPECT_EQ(nullptr, output->GetSourcePlayable());
    EXPECT_TRUE(output->SetSourcePlayable(anyKind));
    EXPECT_EQ(anyKind, output->GetSourcePlayable());
    EXPECT_TRUE(output->IsSourceChanged());
    const uint32_t expectedHash = CRC32End(CRC32Update(CRC32Begin(), "Output", 6));
    EXPECT_EQ(expectedHash, output->GetNameHash());

    Graph::DestroyPlayable(anyKind->GetOrCreateNode());
    EXPECT_EQ(nullptr, output->GetSourcePlayable()) << "queued for destruction counts as gone";
    EXPECT_EQ(anyKind, output->GetSourcePlayableEvenIfDestroyed());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(1, graph->GetPlayableCount());
    EXPECT_EQ(nullptr, output->GetSourcePlayableEvenIfDestroyed());
    EXPECT_FALSE(output->GetSourceHandle().IsNull());
    graph->Evaluate(0, 0, 0.0);
    EXPECT_TRUE(output->GetSourceHandle().IsNull()) << "a later destruction pass drops the stale source";
}
}
