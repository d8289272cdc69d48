// Fixed-block pools and message delivery against their plain forms, in one run:
// - PoolAllocator: 1000 blocks of 64 bytes taken and released in shuffled order, against
//   glibc malloc/free and boost::pool;
// - SendMessageToObjectIfSupported (a bit test, then the handler) against calling the handler
//   directly, for a class that takes the message and one that does not.
// The last benchmark of this file prints one "ratio" line per pair (engine time / anchor time,
// above 1: slower) and carries the same ratios as counters.
#include <benchmark/benchmark.h>
#include <boost/pool/pool.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

namespace
{
constexpr int kBlockCount = 1000;
constexpr size_t kBlockSize = 64;

// Seconds per iteration of each benchmark's last run, for the ratio benchmark.
std::map<std::string, double>& PoolBenchTimes()
{
    static std::map<std::string, double> times;
    return times;
}

class PoolIterationClock
{
public:
    PoolIterationClock(benchmark::State& state, std::string name) : m_State(state), m_Name(std::move(name)), m_Start(std::chrono::steady_clock::now()) {}
    ~PoolIterationClock()
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
        if (m_State.iterations() > 0)
            PoolBenchTimes()[m_Name] = seconds / double(m_State.iterations());
    }

private:
    benchmark::State& m_State;
    std::string m_Name;
    std::chrono::steady_clock::time_point m_Start;
};

const std::vector<int>& ReleaseOrder()
{
    static std::vector<int> order = [] {
        std::vector<int> o(kBlockCount);
        for (int i = 0; i < kBlockCount; ++i)
            o[i] = i;
        std::shuffle(o.begin(), o.end(), std::mt19937(7));
        return o;
    }();
    return order;
}

template<typename Allocate, typename Release>
void TakeAndRelease(benchmark::State& state, const char* name, Allocate allocate, Release release)
{
    const std::vector<int>& order = ReleaseOrder();
    std::vector<void*> blocks(kBlockCount);
    PoolIterationClock clock(state, name);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlockCount; ++i)
            blocks[i] = allocate();
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBlockCount);
}

void BM_Pool_Kestu(benchmark::State& state)
{
    PoolAllocator pool(MemLabelIdentifier::PoolAlloc, false, "PoolBench", kBlockSize, 32768);
    TakeAndRelease(state, "BM_Pool_Kestu", [&] { return pool.AllocateBlock(); }, [&](void* block) { pool.Deallocate(block); });
}

void BM_Pool_GlibcMalloc(benchmark::State& state)
{
    TakeAndRelease(state, "BM_Pool_GlibcMalloc", [] { return malloc(kBlockSize); }, [](void* block) { free(block); });
}

void BM_Pool_BoostPool(benchmark::State& state)
{
    boost::pool<> pool(kBlockSize, 32768 / kBlockSize);
    TakeAndRelease(state, "BM_Pool_BoostPool", [&] { return pool.malloc(); }, [&](void* block) { pool.free(block); });
}

// --- Messages ---

class PoolBenchReceiver : public EditorExtension
{
    REGISTER_CLASS(PoolBenchReceiver, EditorExtension);

public:
    PoolBenchReceiver(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int received = 0;
};

class PoolBenchDeaf : public EditorExtension
{
    REGISTER_CLASS(PoolBenchDeaf, EditorExtension);

public:
    PoolBenchDeaf(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

IMPLEMENT_REGISTER_CLASS(PoolBenchReceiver, 900101)
IMPLEMENT_REGISTER_CLASS(PoolBenchDeaf, 900102)

void __attribute__((noinline)) OnPoolMessage(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<PoolBenchReceiver*>(receiver)->received;
}

// Registers the classes and the handler once; no object may be alive when types are numbered.
void PrepareMessages()
{
    static bool s_Prepared = false;
    if (s_Prepared)
        return;
    s_Prepared = true;
    EditorExtension::RegisterClass("Core");
    PoolBenchReceiver::RegisterClass("Core");
    PoolBenchDeaf::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(TypeOf<Object>());
    handler.RegisterMessageCallback(TypeOf<PoolBenchReceiver>(), kOnTransformParentChanged, &OnPoolMessage, nullptr);
    handler.ResolveCallbacks();
}

void BM_SendMessage_Kestu(benchmark::State& state)
{
    PrepareMessages();
    const bool handled = state.range(0) != 0;
    Object* receiver = handled ? static_cast<Object*>(ProduceObject<PoolBenchReceiver>()) : ProduceObject<PoolBenchDeaf>();
    MessageData data;
    {
        PoolIterationClock clock(state, "BM_SendMessage_Kestu/" + std::to_string(state.range(0)));
        for (auto _ : state)
        {
            SendMessageToObjectIfSupported(receiver, kOnTransformParentChanged, &data);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations());
    DestroySingleObject(receiver);
}

// The anchor: the handler called directly when the class takes the message, nothing otherwise.
void BM_SendMessage_DirectCall(benchmark::State& state)
{
    PrepareMessages();
    const bool handled = state.range(0) != 0;
    PoolBenchReceiver* receiver = ProduceObject<PoolBenchReceiver>();
    MessageData data;
    void (*volatile handler)(Object*, int32_t, MessageData*) = &OnPoolMessage;
    {
        PoolIterationClock clock(state, "BM_SendMessage_DirectCall/" + std::to_string(state.range(0)));
        for (auto _ : state)
        {
            if (handled)
                handler(receiver, kOnTransformParentChanged.messageIndex, &data);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations());
    DestroySingleObject(receiver);
}

void BM_PoolBenchRatios(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    const std::map<std::string, double>& times = PoolBenchTimes();
    const std::pair<const char*, const char*> pairs[] = {
        { "BM_Pool_Kestu", "BM_Pool_GlibcMalloc" },
        { "BM_Pool_Kestu", "BM_Pool_BoostPool" },
        { "BM_SendMessage_Kestu/1", "BM_SendMessage_DirectCall/1" },
        { "BM_SendMessage_Kestu/0", "BM_SendMessage_DirectCall/0" },
    };
    for (const auto& [engine, anchor] : pairs)
    {
        const auto e = times.find(engine);
        const auto a = times.find(anchor);
        if (e == times.end() || a == times.end() || a->second <= 0.0)
            continue;
        const double ratio = e->second / a->second;
        state.counters[std::string(engine) + "/" + anchor] = ratio;
        printf("ratio %s / %s = %.2f\n", engine, anchor, ratio);
    }
}

BENCHMARK(BM_Pool_Kestu);
BENCHMARK(BM_Pool_GlibcMalloc);
BENCHMARK(BM_Pool_BoostPool);
BENCHMARK(BM_SendMessage_Kestu)->Arg(1)->Arg(0);
BENCHMARK(BM_SendMessage_DirectCall)->Arg(1)->Arg(0);
BENCHMARK(BM_PoolBenchRatios)->Iterations(1);
}
