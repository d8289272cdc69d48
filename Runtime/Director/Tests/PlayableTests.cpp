// Handles and their node pools, connections and their record pool, and a playable's clock.
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace directortest::playables
{
namespace
{
class PlayableHandle : public DirectorTest
{
};
class PlayableConnections : public DirectorTest
{
};
class PlayableTime : public DirectorTest
{
};

// A visit of a playable in a frame whose parent speed is 1, as the traversal makes it.
struct TestVisit
{
    explicit TestVisit(Playable& playable, double dt)
    {
        frame.effectiveParentSpeed = 1.0f;
        visit = PlayableVisit{&frame, &playable, nullptr, 0, dt, 1.0f, false};
    }
    EvaluationFrame frame = {};
    PlayableVisit visit;
};

void ThrowRaised(const char* nameSpace, const char* className, const char* message)
{
    throw std::runtime_error(std::string(nameSpace) + "." + className + ": " + message);
}
}

TEST_F(PlayableHandle, KeptAcrossDestructionStaysInvalidAlsoOnceTheNodeServesAnotherPlayable)
{
    PlayableGraph* graph = PlayableGraph::Create("Handles");
    RecordingPlayable* first = graph->CreatePlayable<RecordingPlayable>();
    const HPlayable kept = first->GetOrCreateNode();
    ASSERT_TRUE(kept.IsValid());
    EXPECT_EQ(first, kept.Resolve());

    PlayableGraph::DestroyPlayable(kept);
    EXPECT_TRUE(kept.IsValid()) << "the playable goes with the next application of changes";
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(nullptr, kept.Resolve());
    EXPECT_EQ(0, graph->GetPlayableCount());

    // The pool hands the node out again (last in, first out).
    RecordingPlayable* second = graph->CreatePlayable<RecordingPlayable>();
    const HPlayable fresh = second->GetOrCreateNode();
    EXPECT_EQ(kept.node, fresh.node);
    EXPECT_EQ(kept.version + 2, fresh.version);
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(second, fresh.Resolve());
}

TEST_F(PlayableHandle, NodeVersionsMoveOnByTwoFromZeroOrFromThePrefilledTwo)
{
    struct Case
    {
        int32_t prefilled;
        uint32_t acquired;
        uint32_t released;
    };
    for (const Case& c : {Case{0, 0, 2}, Case{128, 2, 4}})
    {
        SCOPED_TRACE(c.prefilled);
        DirectorHandleNodePool pool;
        pool.Prefill(c.prefilled, 2);
        DirectorHandleNode* node = pool.Acquire();
        EXPECT_EQ(c.acquired, node->version);
        EXPECT_EQ(nullptr, node->target);
        node->target = node;
        pool.Release(node);
        EXPECT_EQ(c.released, node->version);
        EXPECT_EQ(nullptr, node->target);
        EXPECT_EQ(node, pool.Acquire()) << "released nodes are reused first";
        pool.Release(node);
    }
}

TEST_F(PlayableHandle, ValidityIgnoresTheLowestVersionBit)
{
    DirectorHandleNode node = {};
    node.version = 2;
    node.target = &node;
    struct Case
    {
        uint32_t handleVersion;
        bool valid;
    };
    for (const Case& c : {Case{2, true}, Case{3, true}, Case{0, false}, Case{1, false}, Case{4, false}, Case{5, false}})
    {
        SCOPED_TRACE(c.handleVersion);
        EXPECT_EQ(c.valid, (HPlayable{&node, c.handleVersion}.IsValid()));
    }
    const HPlayable null = NullDirectorHandle<Playable>();
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsValid());
    EXPECT_FALSE((HPlayable{&node, 2}.IsNull()));
}

TEST_F(PlayableConnections, TheFourthInputMovesThePlayableToTheNextRecordClass)
{
    PlayableGraph* graph = PlayableGraph::Create("Inputs");
    RecordingPlayable* mixer = graph->CreatePlayable<RecordingPlayable>();
    mixer->SetOutputCount(2);
    RecordingPlayable* consumer = graph->CreatePlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(mixer, 1, consumer, -1));
    RecordingPlayable* sources[4];
    for (int i = 0; i < 4; ++i)
    {
        sources[i] = graph->CreatePlayable<RecordingPlayable>();
        ASSERT_TRUE(Playable::Connect(sources[i], 0, mixer, -1));
        mixer->SetInputWeight(i, 0.25f * float(i));
        EXPECT_EQ(i < 3 ? 0 : 1, mixer->GetConnectionsSizeClass()) << "input " << i;
    }
    ASSERT_EQ(4, mixer->GetInputCount());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sources[i], mixer->GetInput(i).source);
        EXPECT_EQ(0, mixer->GetInput(i).sourceOutputPort);
        EXPECT_EQ(0.25f * float(i), mixer->GetInputWeight(i));
    }
    ASSERT_EQ(2, mixer->GetOutputCount());
    EXPECT_EQ(nullptr, mixer->GetOutput(0));
    EXPECT_EQ(consumer, mixer->GetOutput(1));
}

TEST_F(PlayableConnections, InputWeightsOnConnectAndDisconnect)
{
    PlayableGraph* graph = PlayableGraph::Create("Weights");
    RecordingPlayable* mixer = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* a = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* b = graph->CreatePlayable<RecordingPlayable>();
    mixer->SetInputCount(2);
    EXPECT_EQ(0.0f, mixer->GetInputWeight(0)) << "new inputs are all zero";
    mixer->SetInputWeight(0, 0.5f);
    ASSERT_TRUE(mixer->ConnectInput(a, 0, -1));
    EXPECT_EQ(0.5f, mixer->GetInputWeight(0)) << "connecting at an existing index keeps the weight";
    EXPECT_EQ(0, mixer->GetInput(0).sourceOutputPort) << "port -1 is stored as 0";
    ASSERT_TRUE(mixer->ConnectInput(b, -1, 0));
    EXPECT_EQ(1.0f, mixer->GetInputWeight(2)) << "an appended input weighs 1";

    // Ignored weights and indices.
    mixer->SetInputWeight(0, -1.0f);
    mixer->SetInputWeight(7, 0.3f);
    EXPECT_EQ(0.5f, mixer->GetInputWeight(0));
    EXPECT_EQ(-1.0f, mixer->GetInputWeight(7));
    EXPECT_FALSE(mixer->ConnectInput(b, 5, 0)) << "an index past the inputs fails without a message";
    EXPECT_TRUE(m_Log.Messages().empty());

    mixer->DisconnectInput(0);
    const PlayableInput& input = mixer->GetInput(0);
    EXPECT_EQ(1.0f, input.weight);
    EXPECT_EQ(nullptr, input.source);
    EXPECT_EQ(-1, input.sourceOutputPort);
}

TEST_F(PlayableConnections, MisuseIsLoggedAndLeavesTheTreeAsItWas)
{
    PlayableGraph* graph = PlayableGraph::Create("Misuse");
    RecordingPlayable* source = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* first = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* second = graph->CreatePlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(source, 0, first, -1));
    struct Case
    {
        std::function<void()> misuse;
        const char* message;
    };
    const Case cases[] = {
        {[&] { EXPECT_FALSE(Playable::Connect(source, 0, second, -1)); },
            "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"},
        {[&] { EXPECT_FALSE(source->SetOutputConnection(second, 3)); }, "attempting to explicitely set an output connection to a non-existing port"},
        {[&] { first->DisconnectInput(7); }, "Attempt to disconnect invalid input (7)"},
        {[&] { source->DisconnectOutput(7); }, "Attempt to disconnect invalid output (7)"},
        {[&] { Playable::DisconnectInputFully(first, 7); }, "Attempt to disconnect invalid input (7)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Log.Clear();
        c.misuse();
        EXPECT_EQ(std::vector<std::string>{c.message}, m_Log.MessagesOf({LogTypeError}));
        EXPECT_EQ(first, source->GetOutput(0));
        EXPECT_EQ(source, first->GetInput(0).source);
        EXPECT_EQ(0, second->GetInputCount());
    }
}

TEST_F(PlayableConnections, AFailedInputStepFreesTheSourcePortAgain)
{
    PlayableGraph* graph = PlayableGraph::Create("Undo");
    RecordingPlayable* source = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* destination = graph->CreatePlayable<RecordingPlayable>();
    EXPECT_FALSE(Playable::Connect(source, 0, destination, 4));
    EXPECT_EQ(nullptr, source->GetOutput(0));
    EXPECT_TRUE(Playable::Connect(source, 0, destination, -1)) << "the port is free for a later connection";
    EXPECT_TRUE(Playable::Connect(source, 0, nullptr, 0)) << "no destination: nothing to do";
}

TEST_F(PlayableConnections, SourcePortMinusOneIsTheLastOutputForSlotAndInputAlike)
{
    PlayableGraph* graph = PlayableGraph::Create("LastPort");
    RecordingPlayable* source = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* destination = graph->CreatePlayable<RecordingPlayable>();
    source->SetOutputCount(3);
    ASSERT_TRUE(Playable::Connect(source, -1, destination, -1));
    EXPECT_EQ(destination, source->GetOutput(2));
    EXPECT_EQ(nullptr, source->GetOutput(0));
    EXPECT_EQ(2, destination->GetInput(0).sourceOutputPort);

    // A full disconnection frees the very slot that holds the consumer.
    Playable::DisconnectInputFully(destination, 0);
    EXPECT_EQ(nullptr, source->GetOutput(2));
    EXPECT_TRUE(Playable::Connect(source, 2, destination, 0));
}

TEST_F(PlayableConnections, NegativeCountsRaiseTheArgumentExceptions)
{
    SetScriptingRaiseHook(&ThrowRaised);
    PlayableGraph* graph = PlayableGraph::Create("Counts");
    RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
    playable->SetInputCount(2);
    struct Case
    {
        void (Playable::*set)(int32_t);
        const char* raised;
    };
    const Case cases[] = {
        {&Playable::SetInputCount, "System.ArgumentException: Playable Input Count cannot be a negative number."},
        {&Playable::SetOutputCount, "System.ArgumentException: Playable Output Count cannot be a negative number."},
    };
    for (const Case& c : cases)
    {
        std::string raised;
        try
        {
            (playable->*c.set)(-1);
        }
        catch (const std::runtime_error& error)
        {
            raised = error.what();
        }
        EXPECT_EQ(c.raised, raised);
    }
    EXPECT_EQ(2, playable->GetInputCount());
    EXPECT_EQ(1, playable->GetOutputCount());
}

TEST_F(PlayableConnections, PoolCountsBalanceAndADryClassDoublesAtRefill)
{
    PlayableConnectionsPool pool;
    ::PlayableConnections* held[3];
    for (::PlayableConnections*& record : held)
        record = pool.Acquire(2);
    EXPECT_EQ(3, pool.GetTotalCount(2));
    EXPECT_EQ(3, pool.GetInUseCount(2));
    EXPECT_EQ(16u, held[0]->inputs.capacity());
    pool.Refill();
    EXPECT_EQ(6, pool.GetTotalCount(2)) << "the class ran dry: as many again";
    EXPECT_EQ(3, pool.GetInUseCount(2));
    pool.Refill();
    EXPECT_EQ(6, pool.GetTotalCount(2)) << "nothing grew since";
    for (::PlayableConnections* record : held)
        pool.Release(record);
    EXPECT_EQ(0, pool.GetInUseCount(2));

    // Growing within the last class doubles the arrays of the same record.
    ::PlayableConnections* last = pool.Acquire(4);
    last->inputs.push_back(PlayableInput{1.0f, nullptr, 0});
    EXPECT_EQ(last, pool.Grow(last));
    EXPECT_EQ(128u, last->inputs.capacity());
    EXPECT_EQ(128u, last->outputs.capacity());
    EXPECT_EQ(1u, last->inputs.size());
    pool.Release(last);
}

TEST_F(PlayableTime, AdvanceAgainstHandComputation)
{
    struct Case
    {
        const char* name;
        double duration;
        int32_t wrapMode;
        double time;
        double dt;
        double expected;
        uint32_t flags; // of done, advanced, looped and reached duration
    };
    const uint32_t kChecked = Playable::kDone | Playable::kTimeAdvanced | Playable::kLooped | Playable::kReachedDuration;
    const Case cases[] = {
        {"loop past the end", 1.0, kPlayableWrapLoop, 0.9, 0.3, std::fmod(0.9 + 0.3, 1.0), Playable::kTimeAdvanced | Playable::kLooped},
        {"loop of no length", 0.0, kPlayableWrapLoop, 0.0, 0.3, 0.0, Playable::kTimeAdvanced | Playable::kLooped},
        {"loop within", 1.0, kPlayableWrapLoop, 0.2, 0.3, 0.2 + 0.3, Playable::kTimeAdvanced},
        {"hold at the end", 1.0, kPlayableWrapHold, 0.9, 0.3, 1.0, Playable::kTimeAdvanced | Playable::kReachedDuration},
        {"hold within", 1.0, kPlayableWrapHold, 0.2, 0.3, 0.2 + 0.3, Playable::kTimeAdvanced},
        {"none at the end", 1.0, kPlayableWrapNone, 0.9, 0.3, 1.0, Playable::kTimeAdvanced | Playable::kDone},
    };
    PlayableGraph* graph = PlayableGraph::Create("Clock");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
        playable->SetDuration(c.duration);
        playable->SetWrapMode(c.wrapMode);
        playable->SetTime(c.time);
        playable->AdvanceTime(0.0); // takes the explicitly set time
        for (int advance = 0; advance < 2; ++advance)
        {
            const double before = playable->GetTime();
            playable->AdvanceTime(c.dt);
            EXPECT_EQ(before, playable->GetPreviousTime());
            if (advance == 0)
            {
                EXPECT_DOUBLE_EQ(c.expected, playable->GetTime());
            }
            if (advance == 0 || c.duration == 0.0)
            {
                EXPECT_EQ(c.flags, playable->GetFlags() & kChecked) << "advance " << advance;
            }
        }
    }
}

TEST_F(PlayableTime, ATimeSetThisFrameSurvivesTheAdvance)
{
    PlayableGraph* graph = PlayableGraph::Create("SetTime");
    RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
    playable->AdvanceTime(0.25);
    ASSERT_TRUE(playable->HasFlag(Playable::kTimeAdvanced));
    playable->SetTime(0.4);
    EXPECT_EQ(0.25, playable->GetPreviousTime());
    playable->AdvanceTime(0.1);
    EXPECT_EQ(0.4, playable->GetTime());
    EXPECT_FALSE(playable->HasFlag(Playable::kTimeAdvanced)) << "the frame reports the time as set";
    EXPECT_FALSE(playable->HasFlag(Playable::kTimeSetExplicitly));
    playable->AdvanceTime(0.1);
    EXPECT_DOUBLE_EQ(0.5, playable->GetTime());
    EXPECT_TRUE(playable->HasFlag(Playable::kTimeAdvanced));
}

TEST_F(PlayableTime, SetTimeReachesEveryInputOnceEvenAroundACycle)
{
    PlayableGraph* graph = PlayableGraph::Create("Propagation");
    RecordingPlayable* root = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* child = graph->CreatePlayable<RecordingPlayable>();
    RecordingPlayable* leaf = graph->CreatePlayable<RecordingPlayable>();
    child->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(child, 0, root, -1));
    ASSERT_TRUE(Playable::Connect(leaf, 0, child, -1));
    // Scripts can wire a cycle: the root feeds the child too.
    root->SetOutputCount(1);
    ASSERT_TRUE(Playable::Connect(root, 0, child, -1));
    for (Playable* p : {static_cast<Playable*>(root), static_cast<Playable*>(child)})
        p->SetFlag(Playable::kSetTimeOnInputs, true);
    root->SetTime(2.0);
    EXPECT_EQ(2.0, child->GetTime());
    EXPECT_EQ(2.0, leaf->GetTime());
    EXPECT_FALSE(root->HasFlag(Playable::kVisiting));
    EXPECT_FALSE(child->HasFlag(Playable::kVisiting));
}

TEST_F(PlayableTime, ADelayRunsOutWithTheRestOfTheFrame)
{
    PlayableGraph* graph = PlayableGraph::Create("Delay");
    RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
    playable->SetDelay(0.5);
    EXPECT_EQ(kPlayStateDelayed, playable->GetPlayState());
    TestVisit first(*playable, 0.3);
    EXPECT_EQ(0.0, playable->ConsumeDelay(first.visit));
    EXPECT_NEAR(0.2, playable->GetDelay(), 1e-12);
    TestVisit second(*playable, 0.3);
    EXPECT_NEAR(0.1, playable->ConsumeDelay(second.visit), 1e-12);
    EXPECT_EQ(0.0, playable->GetDelay());
    EXPECT_EQ(kPlayStatePlaying, playable->GetPlayState());
}

TEST_F(PlayableTime, ANegativeLeadTimeIsClampedWithOneWarning)
{
    PlayableGraph* graph = PlayableGraph::Create("LeadTime");
    RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
    playable->SetLeadTime(0.5f);
    playable->SetLeadTime(-1.0f);
    EXPECT_EQ(0.0f, playable->GetLeadTime());
    const std::vector<LogCollector::Entry> entries = m_Log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Can't set a negative lead time (-1.00), value clamped to 0.0f.", entries[0].message);
    EXPECT_EQ(LogTypeWarning, entries[0].type);
}
}
