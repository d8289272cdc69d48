// The director's shared structures under eight job threads: the change queue, the connection
// record pool and the prepare pass of job-safe graphs. Run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <atomic>
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"

namespace directortest::concurrency
{
namespace
{
constexpr int32_t kJobCount = 8;

class DirectorConcurrency : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        if (!IsJobQueueCreated())
            CreateJobQueue("Job", "Worker", kJobCount);
    }
};

struct ChangeJobs
{
    static constexpr int32_t kChangesPerJob = 12500;
    HPlayableGraph graph;
};

void QueueSafetyChanges(void* userData, uint32_t job)
{
    const ChangeJobs& jobs = *static_cast<ChangeJobs*>(userData);
    for (int32_t i = 0; i < ChangeJobs::kChangesPerJob; ++i)
        GetDirectorManager().QueueGraphChange((i + job) % 2 != 0 ? kGraphChangeDropJobSafety : kGraphChangeJobSafetyCheck, jobs.graph);
}

struct PoolJobs
{
    static constexpr int32_t kRounds = 2000;
    PlayableConnectionsPool* pool;
    std::atomic<int32_t> corrupted{0};
};

// Holds a few records of every class at a time, each marked as this job's, and checks that no
// other job was handed the same record meanwhile.
void UsePool(void* userData, uint32_t job)
{
    PoolJobs& jobs = *static_cast<PoolJobs*>(userData);
    Playable* const mark = reinterpret_cast<Playable*>(uintptr_t(job + 1) * 16);
    PlayableConnections* held[PlayableConnectionsPool::kClassCount];
    for (int32_t round = 0; round < PoolJobs::kRounds; ++round)
    {
        for (int32_t c = 0; c < PlayableConnectionsPool::kClassCount; ++c)
        {
            held[c] = jobs.pool->Acquire(c);
            held[c]->inputs.push_back(PlayableInput{float(round), mark, c});
        }
        for (int32_t c = 0; c < PlayableConnectionsPool::kClassCount; ++c)
        {
            if (held[c]->inputs.size() != 1 || held[c]->inputs[0].source != mark || held[c]->inputs[0].weight != float(round))
                jobs.corrupted.fetch_add(1);
            jobs.pool->Release(held[c]);
        }
    }
}

// A mixer of three inputs with their own speeds, one of them delayed.
PlayableGraph* MakeTimedGraph(int32_t seed)
{
    PlayableGraph* graph = PlayableGraph::Create("Timed");
    RecordingPlayable* mixer = graph->CreatePlayable<RecordingPlayable>();
    graph->CreateOutput<RecordingOutput>("Output")->SetSourcePlayable(mixer);
    for (int32_t i = 0; i < 3; ++i)
    {
        RecordingPlayable* input = graph->CreatePlayable<RecordingPlayable>();
        input->SetSpeed(0.5 + 0.25 * ((seed + i) % 5));
        input->SetWrapMode(kPlayableWrapLoop);
        input->SetDuration(0.3 + 0.01 * (seed % 7));
        if (i == 2)
            input->SetDelay(0.05 * (seed % 3));
        EXPECT_TRUE(Playable::Connect(input, 0, mixer, -1));
    }
    graph->SetTimeUpdateMode(kTimeUpdateGameTime);
    return graph;
}

std::vector<double> TimesOf(PlayableGraph& graph)
{
    std::vector<double> times;
    Playable* mixer = graph.GetOutput(0)->GetSourcePlayable();
    times.push_back(mixer->GetTime());
    for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
        times.push_back(mixer->GetInput(i).source->GetTime());
    return times;
}
}

TEST_F(DirectorConcurrency, ChangesQueuedOnJobThreadsWhileTheMainThreadAppliesAreAllApplied)
{
    PlayableGraph* graph = MakeGraph();
    graph->Play();
    ::DirectorManager& director = GetDirectorManager();
    director.ApplyPendingGraphChanges();
    const uint64_t before = graph->GetFrameId();

    ChangeJobs jobs = {graph->GetOrCreateNode()};
    JobGroupHandle fence;
    ScheduleJobForEach(fence, &QueueSafetyChanges, &jobs, kJobCount);
    while (!IsJobGroupHandleDone(fence))
        director.ApplyPendingGraphChanges();
    SyncJobGroupHandle(fence);
    director.ApplyPendingGraphChanges();
    director.ApplyPendingGraphChanges();
    // Every applied change moves the graph's frame on once: none was lost or applied twice.
    EXPECT_EQ(before + uint64_t(kJobCount) * ChangeJobs::kChangesPerJob, graph->GetFrameId());
    EXPECT_TRUE(graph->IsPlaying());
}

TEST_F(DirectorConcurrency, ConnectionRecordsTakenAndReturnedOnJobThreadsBalance)
{
    PlayableConnectionsPool pool;
    PoolJobs jobs;
    jobs.pool = &pool;
    JobGroupHandle fence;
    ScheduleJobForEach(fence, &UsePool, &jobs, kJobCount);
    SyncJobGroupHandle(fence);
    EXPECT_EQ(0, jobs.corrupted.load());
    for (int32_t c = 0; c < PlayableConnectionsPool::kClassCount; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(0, pool.GetInUseCount(c));
        EXPECT_GE(pool.GetTotalCount(c), 1);
        EXPECT_LE(pool.GetTotalCount(c), kJobCount);
    }
}

TEST_F(DirectorConcurrency, JobSafeGraphsAdvanceOnWorkersAsTheyWouldOnTheMainThread)
{
    constexpr int32_t kGraphs = 200;
    ScriptedTime time;
    std::vector<PlayableGraph*> onJobs;
    std::vector<PlayableGraph*> onMain;
    for (int32_t i = 0; i < kGraphs; ++i)
    {
        onJobs.push_back(MakeTimedGraph(i));
        onMain.push_back(MakeTimedGraph(i));
        onMain.back()->DropJobSafety();
        onJobs.back()->Play();
        onMain.back()->Play();
    }
    ::DirectorManager& director = GetDirectorManager();
    director.ApplyPendingGraphChanges();
    ASSERT_EQ(size_t(kGraphs), director.GetJobSafeEntries(2).size());
    ASSERT_EQ(size_t(kGraphs), director.GetMainThreadEntries(2).size());
    for (int32_t frame = 0; frame < 10; ++frame)
    {
        time.Frame(0.04);
        director.SampleTime();
        director.UpdateList(2);
    }
    for (int32_t i = 0; i < kGraphs; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(TimesOf(*onMain[i]), TimesOf(*onJobs[i]));
    }
    EXPECT_GT(TimesOf(*onJobs[0])[0], 0.0);
}
}
