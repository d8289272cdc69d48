// Fixed-block pools and message delivery against their plain forms, in one run:
// - PoolAllocator: 1000 blocks of 64 bytes taken and released in shuffled order, against
//   glibc malloc/free and boost::pool;
// - SendMessageToObjectIfSupported (a bit test, then the handler) against calling the handler
//   directly, for a class that takes the message and one that does not.
// The executable's main prints the ratios (engine time / anchor time, above 1: slower).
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
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int kBlockCount = 1000;
constexpr size_t kBlockSize = 64;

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
void TakeAndRelease(benchmark::State& state, Allocate allocate, Release release)
{
    const std::vector<int>& order = ReleaseOrder();
    std::vector<void*> blocks(kBlockCount);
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
    TakeAndRelease(state, [&] { return pool.AllocateBlock(); }, [&](void* block) { pool.Deallocate(block); });
}

void BM_Pool_GlibcMalloc(benchmark::State& state)
{
    TakeAndRelease(state, [] { return malloc(kBlockSize); }, [](void* block) { free(block); });
}

void BM_Pool_BoostPool(benchmark::State& state)
{
    boost::pool<> pool(kBlockSize, 32768 / kBlockSize);
    TakeAndRelease(state, [&] { return pool.malloc(); }, [&](void* block) { pool.free(block); });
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

const TestModules kPoolBenchModules = {
    .modules = {"BaseClasses"},
    .classes = {DeclareClass<PoolBenchReceiver>("PoolBenchReceiver"), DeclareClass<PoolBenchDeaf>("PoolBenchDeaf")},
};

// Registers the classes and the handler once; no object may be alive when types are numbered.
void PrepareMessages()
{
    static bool s_Prepared = false;
    if (s_Prepared)
        return;
    s_Prepared = true;
    SetUpTestModules(kPoolBenchModules);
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
    for (auto _ : state)
    {
        SendMessageToObjectIfSupported(receiver, kOnTransformParentChanged, &data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    DestroySingleObject(receiver);
}

// The anchor: the same lookup in a plain table of handlers by class and message (the receiver's
// class read at run time), and the handler called when there is one.
void BM_SendMessage_DirectCall(benchmark::State& state)
{
    PrepareMessages();
    const bool handled = state.range(0) != 0;
    Object* receiver = handled ? static_cast<Object*>(ProduceObject<PoolBenchReceiver>()) : ProduceObject<PoolBenchDeaf>();
    MessageData data;
    typedef void (*Handler)(Object*, int32_t, MessageData*);
    static Handler s_Handlers[2][1] = {{nullptr}, {&OnPoolMessage}};
    volatile int receiverClass = handled ? 1 : 0;
    volatile int message = 0;
    for (auto _ : state)
    {
        const Handler handler = s_Handlers[receiverClass][message];
        if (handler != nullptr)
            handler(receiver, kOnTransformParentChanged.messageIndex, &data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    DestroySingleObject(receiver);
}

BENCHMARK(BM_Pool_Kestu);
BENCHMARK(BM_Pool_GlibcMalloc);
BENCHMARK(BM_Pool_BoostPool);
BENCHMARK(BM_SendMessage_Kestu)->Arg(1)->Arg(0);
BENCHMARK(BM_SendMessage_DirectCall)->Arg(1)->Arg(0);
}
