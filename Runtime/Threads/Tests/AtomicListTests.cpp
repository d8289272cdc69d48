#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/TaggedPointer.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#if defined(KESTU_TSAN)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

namespace
{
void* AsPointer(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t AsValue(void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

AtomicNode* NewNode(uintptr_t value = 0)
{
    AtomicNode* node = static_cast<AtomicNode*>(KESTU_MALLOC(MemLabelIdentifier::Thread, sizeof(AtomicNode)));
    node->Link(nullptr);
    node->data[0] = AsPointer(value);
    node->data[1] = AsPointer(value * 2);
    node->data[2] = AsPointer(value * 3);
    return node;
}

void FreeNode(AtomicNode* node) { KESTU_FREE(MemLabelIdentifier::Thread, node); }

// A free stack of count nodes that the stress tests recycle through the queue, as the job
// system does, so that each node laps it often.
AtomicStack* CreateNodePool(int count)
{
    AtomicStack* pool = CreateAtomicStack();
    for (int i = 0; i < count; ++i)
        pool->Push(NewNode());
    return pool;
}

void LinkChain(const std::vector<AtomicNode*>& nodes)
{
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->Link(nodes[i + 1]);
}
}

// --- Tagged pointer pairs ---

TEST(TaggedPointer, OperationsOnBothWords)
{
    int a = 0, b = 0;
    TaggedPointer pair;
    EXPECT_EQ((TaggedPointer::Value{nullptr, 0}), pair.Load());

    pair.Store(&a, 5);
    EXPECT_EQ(&a, pair.LoadPointer());
    EXPECT_EQ(5u, pair.LoadTag());

    EXPECT_FALSE(pair.CompareAndSwapPointer(&a, &b, 4)); // tag changed meanwhile
    EXPECT_FALSE(pair.CompareAndSwapPointer(&b, &b, 5)); // pointer changed meanwhile
    EXPECT_TRUE(pair.CompareAndSwapPointer(&a, &b, 5));
    EXPECT_EQ((TaggedPointer::Value{&b, 5}), pair.Load());

    TaggedPointer::Value expected = {&a, 5};
    EXPECT_FALSE(pair.CompareExchange(expected, TaggedPointer::Value{&a, 6}));
    EXPECT_EQ((TaggedPointer::Value{&b, 5}), expected); // the pair that was there

    EXPECT_EQ(nullptr, pair.Detach(&b, 4));
    EXPECT_EQ((TaggedPointer::Value{&b, 5}), pair.Load());
    EXPECT_EQ(&b, pair.Detach(&b, 5));
    EXPECT_EQ((TaggedPointer::Value{nullptr, 6}), pair.Load());

    pair.Store(&a, 7);
    EXPECT_EQ((TaggedPointer::Value{&a, 7}), pair.ExchangeWithNull(9));
    EXPECT_EQ((TaggedPointer::Value{nullptr, 9}), pair.Load());

    pair.Clear();
    EXPECT_EQ((TaggedPointer::Value{nullptr, 0}), pair.Load());
}

TEST(TaggedPointer, BothWordsChangeTogether)
{
    // Every store keeps pointer == tag; no thread may ever read them apart.
    TaggedPointer pair;
    std::atomic<int> mismatches{0};
    const int kRounds = kUnderThreadSanitizer ? 5000 : 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                TaggedPointer::Value observed = pair.Load();
                if (AsValue(observed.pointer) != observed.tag)
                    mismatches.fetch_add(1);
                while (!pair.CompareExchange(observed, TaggedPointer::Value{AsPointer(observed.tag + 1), observed.tag + 1}))
                {
                    if (AsValue(observed.pointer) != observed.tag)
                        mismatches.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ((TaggedPointer::Value{AsPointer(4 * kRounds), uint64_t(4 * kRounds)}), pair.Load());
}

// --- Stack ---

TEST(AtomicStack, PushPopAndChains)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(0u, AsValue(stack) % 64);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());

    std::vector<AtomicNode*> nodes;
    for (uintptr_t i = 0; i < 5; ++i)
        nodes.push_back(NewNode(i));

    stack->Push(nodes[0]);
    LinkChain({nodes[1], nodes[2], nodes[3]});
    stack->PushAll(nodes[1], nodes[3]); // the chain's first node becomes the top
    stack->Push(nodes[4]);
    EXPECT_FALSE(stack->IsEmpty());
    for (int expected : {4, 1, 2, 3, 0})
        EXPECT_EQ(nodes[expected], stack->Pop());
    EXPECT_EQ(nullptr, stack->Pop());

    // PopAll of three nodes: last pushed first, and the stack is empty afterwards.
    for (int i : {0, 1, 2})
        stack->Push(nodes[i]);
    AtomicNode* chain = stack->PopAll();
    EXPECT_TRUE(stack->IsEmpty());
    ASSERT_EQ(nodes[2], chain);
    EXPECT_EQ(nodes[1], chain->Next());
    EXPECT_EQ(nodes[0], chain->Next()->Next());
    EXPECT_EQ(nullptr, chain->Next()->Next()->Next());

    for (AtomicNode* node : nodes)
        FreeNode(node);
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, ConcurrentPopAndPushBackLosesNothing)
{
    // Popping two and pushing them back in swapped order is the pattern where a stale next
    // pointer would be installed if a recycled top were taken for an unchanged one.
    AtomicStack* stack = CreateAtomicStack();
    const int kNodes = 4;
    std::vector<AtomicNode*> nodes;
    for (int i = 0; i < kNodes; ++i)
    {
        nodes.push_back(NewNode(i));
        stack->Push(nodes.back());
    }
    const int kRounds = kUnderThreadSanitizer ? 5000 : 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                AtomicNode* a = stack->Pop();
                AtomicNode* b = stack->Pop();
                if (a != nullptr)
                    stack->Push(a);
                if (b != nullptr)
                    stack->Push(b);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // A lost or duplicated node shows as a shorter chain or a cycle.
    std::set<AtomicNode*> seen;
    size_t length = 0;
    for (AtomicNode* node = stack->PopAll(); node != nullptr && seen.insert(node).second; node = node->Next())
        ++length;
    EXPECT_EQ(size_t(kNodes), length);
    EXPECT_EQ(std::set<AtomicNode*>(nodes.begin(), nodes.end()), seen);
    for (AtomicNode* node : nodes)
        FreeNode(node);
    DestroyAtomicStack(stack);
}

// --- Queue ---

TEST(AtomicQueue, DequeueReturnsPayloadsInOrder)
{
    AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(0u, AsValue(queue) % 64);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    std::vector<AtomicNode*> owned;
    queue->Enqueue(NewNode(1));
    queue->Enqueue(NewNode(2));
    EXPECT_FALSE(queue->IsEmpty());
    for (uintptr_t expected : {1u, 2u})
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected, AsValue(node->data[0]));
        EXPECT_EQ(expected * 2, AsValue(node->data[1]));
        EXPECT_EQ(expected * 3, AsValue(node->data[2]));
        owned.push_back(node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_TRUE(queue->IsEmpty());

    // A chain keeps its order behind what is queued already.
    owned[0]->data[0] = AsPointer(3);
    queue->Enqueue(owned[0]);
    std::vector<AtomicNode*> chain = {owned[1], NewNode(4), NewNode(5)};
    chain[0]->data[0] = AsPointer(4);
    chain[1]->data[0] = AsPointer(5);
    chain[2]->data[0] = AsPointer(6);
    LinkChain(chain);
    queue->EnqueueAll(chain.front(), chain.back());
    owned.clear();
    for (uintptr_t expected : {3u, 4u, 5u, 6u})
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected, AsValue(node->data[0]));
        owned.push_back(node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());

    for (AtomicNode* node : owned)
        FreeNode(node);
    DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
}

TEST(AtomicQueue, ManyProducersAndConsumersDeliverEveryNodeOnce)
{
    // 8 producers and 8 consumers; nodes are recycled through a small free stack as the job
    // system does, so each node laps the queue often. Each consumer must see every producer's
    // values in increasing order.
    const int kProducers = 8, kConsumers = 8;
    const uint64_t kTotal = 1000000;
    const uint64_t kPerProducer = kTotal / kProducers;
    const int kPoolSize = 16;
    const uintptr_t kKey = 0x5bd1e995;

    AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    AtomicStack* freeNodes = CreateNodePool(kPoolSize);

    std::atomic<uint64_t> consumed{0}, sum{0};
    std::atomic<int> errors{0};
    // Lost nodes would leave threads waiting forever: a watchdog stops them when no node has
    // been delivered for ten seconds.
    std::atomic<bool> stalled{false};
    auto GivenUp = [&] { return stalled.load(std::memory_order_relaxed); };
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            for (uint64_t i = 1; i <= kPerProducer; ++i)
            {
                AtomicNode* node;
                while ((node = freeNodes->Pop()) == nullptr)
                {
                    if (GivenUp())
                        return;
                    Thread::YieldProcessor();
                }
                const uintptr_t value = uintptr_t(p) * kPerProducer + i;
                node->data[0] = AsPointer(value);
                node->data[1] = AsPointer(p);
                node->data[2] = AsPointer(value ^ kKey);
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&] {
            std::vector<uintptr_t> lastSeen(kProducers, 0);
            uint64_t localSum = 0;
            while (consumed.load(std::memory_order_relaxed) < kTotal)
            {
                AtomicNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    if (GivenUp())
                        break;
                    Thread::YieldProcessor();
                    continue;
                }
                const uintptr_t value = AsValue(node->data[0]);
                const uintptr_t producer = AsValue(node->data[1]);
                if (AsValue(node->data[2]) != (value ^ kKey) || producer >= uintptr_t(kProducers) || value <= lastSeen[producer])
                    errors.fetch_add(1);
                else
                    lastSeen[producer] = value;
                localSum += value;
                freeNodes->Push(node);
                consumed.fetch_add(1, std::memory_order_relaxed);
            }
            sum.fetch_add(localSum);
        });
    }
    uint64_t lastConsumed = 0;
    int idleChecks = 0;
    while (consumed.load() < kTotal && !stalled.load())
    {
        Thread::Sleep(0.1);
        const uint64_t now = consumed.load();
        idleChecks = now == lastConsumed ? idleChecks + 1 : 0;
        lastConsumed = now;
        if (idleChecks == 100)
            stalled.store(true);
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_FALSE(stalled.load()) << consumed.load() << " of " << kTotal << " delivered";
    EXPECT_EQ(0, errors.load());
    EXPECT_EQ(kProducers * kPerProducer, consumed.load());
    const uint64_t n = kProducers * kPerProducer;
    EXPECT_EQ(n * (n + 1) / 2, sum.load());
    EXPECT_TRUE(queue->IsEmpty());

    // Every node is back: the pool less the one now serving as dummy, plus the first dummy.
    int freed = 0;
    for (AtomicNode* node = freeNodes->PopAll(); node != nullptr; ++freed)
    {
        AtomicNode* next = node->Next();
        FreeNode(node);
        node = next;
    }
    EXPECT_EQ(kPoolSize, freed);
    DestroyAtomicStack(freeNodes);
    DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
}

TEST(AtomicQueue, DequeueIfTakesTheHeadOnlyWhenAccepted)
{
    AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    auto acceptTwo = [](void* const* payload) { return AsValue(payload[0]) == 2; };
    EXPECT_EQ(nullptr, queue->DequeueIf(acceptTwo));
    queue->Enqueue(NewNode(1));
    queue->Enqueue(NewNode(2));
    // A refused head stays where it is, and nothing behind it is taken.
    EXPECT_EQ(nullptr, queue->DequeueIf(acceptTwo));
    std::vector<AtomicNode*> owned;
    owned.push_back(queue->Dequeue());
    ASSERT_NE(nullptr, owned.back());
    EXPECT_EQ(1u, AsValue(owned.back()->data[0]));
    owned.push_back(queue->DequeueIf(acceptTwo));
    ASSERT_NE(nullptr, owned.back());
    EXPECT_EQ(2u, AsValue(owned.back()->data[0]));
    EXPECT_EQ(4u, AsValue(owned.back()->data[1]));
    EXPECT_EQ(6u, AsValue(owned.back()->data[2]));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->DequeueIf([](void* const*) { return true; }));
    for (AtomicNode* node : owned)
        FreeNode(node);
    DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
}

// A run is the oldest entries while they are accepted, at most `most` (and the run limit), in
// queue order, each with its whole payload; what follows the run stays queued.
TEST(AtomicQueue, DequeueRunTakesTheAcceptedEntriesAtTheHead)
{
    struct Case
    {
        std::vector<uintptr_t> queued;
        uint32_t most;
        uintptr_t refuseFrom; // entries of this value or more are refused (0: none)
        uint32_t taken;
    };
    const Case cases[] = {
        {{}, 4, 0, 0},
        {{1, 2, 3}, 8, 0, 3},
        {{1, 2, 3}, 2, 0, 2},
        {{1, 2, 3, 4}, 8, 3, 2},
        {{5, 1, 2}, 8, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.queued.size() << " queued, most " << c.most << ", refused from " << c.refuseFrom);
        AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
        for (uintptr_t value : c.queued)
            queue->Enqueue(NewNode(value));
        AtomicNode* run[AtomicQueue::kMaxRun] = {};
        std::vector<uint32_t> positions;
        const uint32_t n = queue->DequeueRun(run, c.most, [&](uint32_t position, void* const* payload) {
            positions.push_back(position);
            return c.refuseFrom == 0 || AsValue(payload[0]) < c.refuseFrom;
        });
        ASSERT_EQ(c.taken, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            ASSERT_NE(nullptr, run[i]);
            EXPECT_EQ(c.queued[i], AsValue(run[i]->data[0]));
            EXPECT_EQ(c.queued[i] * 2, AsValue(run[i]->data[1]));
            EXPECT_EQ(c.queued[i] * 3, AsValue(run[i]->data[2]));
        }
        // Asked in order from the head, never past the first refusal or the limit.
        for (uint32_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(i, positions[i]);
        EXPECT_LE(positions.size(), size_t(c.most));
        std::vector<AtomicNode*> owned(run, run + n);
        for (size_t i = n; i < c.queued.size(); ++i)
        {
            AtomicNode* node = queue->Dequeue();
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(c.queued[i], AsValue(node->data[0]));
            owned.push_back(node);
        }
        EXPECT_TRUE(queue->IsEmpty());
        for (AtomicNode* node : owned)
            FreeNode(node);
        DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
    }
}

// Consumers taking runs and single entries at once, with the nodes lapping a small pool: every
// value arrives exactly once, in order for each consumer.
TEST(AtomicQueue, RunAndSingleConsumersDeliverEveryValueOnce)
{
    const uint64_t kTotal = kUnderThreadSanitizer ? 20000 : 200000;
    const int kPoolSize = 16;
    AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    AtomicStack* freeNodes = CreateNodePool(kPoolSize);

    std::atomic<uint64_t> consumed{0}, sum{0};
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (uint64_t value = 1; value <= kTotal; ++value)
        {
            AtomicNode* node;
            while ((node = freeNodes->Pop()) == nullptr)
                Thread::YieldProcessor();
            node->data[0] = AsPointer(value);
            queue->Enqueue(node);
        }
    });
    for (int c = 0; c < 4; ++c)
    {
        const bool runs = c % 2 == 0;
        threads.emplace_back([&, runs] {
            uintptr_t last = 0;
            uint64_t localSum = 0;
            while (consumed.load(std::memory_order_relaxed) < kTotal)
            {
                AtomicNode* taken[AtomicQueue::kMaxRun];
                uint32_t n = 0;
                if (runs)
                    n = queue->DequeueRun(taken, 4, [](uint32_t, void* const*) { return true; });
                else if ((taken[0] = queue->Dequeue()) != nullptr)
                    n = 1;
                if (n == 0)
                {
                    Thread::YieldProcessor();
                    continue;
                }
                for (uint32_t i = 0; i < n; ++i)
                {
                    const uintptr_t value = AsValue(taken[i]->data[0]);
                    if (value <= last)
                        errors.fetch_add(1);
                    last = value;
                    localSum += value;
                    freeNodes->Push(taken[i]);
                }
                consumed.fetch_add(n, std::memory_order_relaxed);
            }
            sum.fetch_add(localSum);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, errors.load());
    EXPECT_EQ(kTotal, consumed.load());
    EXPECT_EQ(kTotal * (kTotal + 1) / 2, sum.load());

    while (AtomicNode* node = freeNodes->Pop())
        FreeNode(node);
    DestroyAtomicStack(freeNodes);
    DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
}

TEST(AtomicQueue, ConditionalConsumersOnlyEverTakeWhatTheyAccepted)
{
    // One producer, two plain consumers and two that take only even values. Eight nodes lap the
    // queue, so a conditional consumer often reads the payload of a node already dequeued and
    // refilled: acting on that stale answer would hand it an odd value or a value twice.
    const uint64_t kTotal = kUnderThreadSanitizer ? 20000 : 200000;
    const int kPoolSize = 8;
    AtomicQueue* queue = CreateAtomicQueue(MemLabelIdentifier::Thread);
    AtomicStack* freeNodes = CreateNodePool(kPoolSize);

    std::atomic<uint64_t> consumed{0}, sum{0};
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (uint64_t value = 1; value <= kTotal; ++value)
        {
            AtomicNode* node;
            while ((node = freeNodes->Pop()) == nullptr)
                Thread::YieldProcessor();
            node->data[0] = AsPointer(value);
            queue->Enqueue(node);
        }
    });
    for (int c = 0; c < 4; ++c)
    {
        const bool evenOnly = c % 2 == 1;
        threads.emplace_back([&, evenOnly] {
            uintptr_t last = 0;
            uint64_t localSum = 0;
            while (consumed.load(std::memory_order_relaxed) < kTotal)
            {
                AtomicNode* node = evenOnly ? queue->DequeueIf([](void* const* payload) { return AsValue(payload[0]) % 2 == 0; }) : queue->Dequeue();
                if (node == nullptr)
                {
                    Thread::YieldProcessor();
                    continue;
                }
                const uintptr_t value = AsValue(node->data[0]);
                if ((evenOnly && value % 2 != 0) || value <= last)
                    errors.fetch_add(1);
                last = value;
                localSum += value;
                freeNodes->Push(node);
                consumed.fetch_add(1, std::memory_order_relaxed);
            }
            sum.fetch_add(localSum);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, errors.load());
    EXPECT_EQ(kTotal, consumed.load());
    EXPECT_EQ(kTotal * (kTotal + 1) / 2, sum.load());

    while (AtomicNode* node = freeNodes->Pop())
        FreeNode(node);
    DestroyAtomicStack(freeNodes);
    DestroyAtomicQueue(queue, MemLabelIdentifier::Thread);
}
