#include "Kits/Sim/RunLoopCore.h"
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace kits::sim
{
namespace
{
struct Item
{
    int64_t due;
    uint64_t identifier;
    const void* target;
    int32_t modes;
    std::function<void()> work;
};

struct RunLoopState
{
    std::mutex mutex;
    std::vector<Item> items; // unordered; the next item is searched for
    std::deque<std::function<void()>> input;
    uint64_t nextIdentifier = 1;
};

RunLoopState& State()
{
    static RunLoopState* s_State = [] {
        AddResetHook([] {
            RunLoopState& state = State();
            std::lock_guard<std::mutex> lock(state.mutex);
            state.items.clear();
            state.input.clear();
        });
        return new RunLoopState();
    }();
    return *s_State;
}

// Takes the earliest item due at or before the limit that the mode may run.
bool TakeNext(int64_t limit, int32_t mode, Item& out)
{
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto best = state.items.end();
    for (auto it = state.items.begin(); it != state.items.end(); ++it)
    {
        if ((it->modes & mode) == 0 || it->due > limit)
            continue;
        if (best == state.items.end() || it->due < best->due || (it->due == best->due && it->identifier < best->identifier))
            best = it;
    }
    if (best == state.items.end())
        return false;
    out = std::move(*best);
    state.items.erase(best);
    return true;
}

bool NextDue(int32_t mode, int64_t& due)
{
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    bool found = false;
    for (const Item& item : state.items)
    {
        if ((item.modes & mode) != 0 && (!found || item.due < due))
        {
            due = item.due;
            found = true;
        }
    }
    return found;
}
}

uint64_t Schedule(double delaySeconds, std::function<void()> work, const void* target, int32_t modes)
{
    const int64_t delay = delaySeconds > 0.0 ? int64_t(delaySeconds * 1e9 + 0.5) : 0;
    RunLoopState& state = State();
    const int64_t now = UptimeNanoseconds();
    std::lock_guard<std::mutex> lock(state.mutex);
    const uint64_t identifier = state.nextIdentifier++;
    state.items.push_back(Item{now + delay, identifier, target, modes, std::move(work)});
    return identifier;
}

void Cancel(uint64_t identifier)
{
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::erase_if(state.items, [identifier](const Item& item) { return item.identifier == identifier; });
}

void CancelTarget(const void* target)
{
    if (target == nullptr)
        return;
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::erase_if(state.items, [target](const Item& item) { return item.target == target; });
}

size_t PendingCount()
{
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.items.size();
}

size_t RunDue(int32_t mode)
{
    size_t ran = 0;
    Item item;
    while (TakeNext(UptimeNanoseconds(), mode, item))
    {
        item.work();
        ++ran;
    }
    return ran;
}

void RunUntil(double uptimeSeconds, int32_t mode)
{
    const int64_t limit = int64_t(uptimeSeconds * 1e9 + 0.5);
    for (;;)
    {
        RunDue(mode);
        int64_t due = 0;
        const bool pending = NextDue(mode, due);
        const int64_t next = pending && due < limit ? due : limit;
        const int64_t now = UptimeNanoseconds();
        if (now >= limit && (!pending || due > now))
            return;
        if (next > now)
        {
            if (IsVirtualTime())
                AdvanceTimeTo(double(next) * 1e-9);
            else
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
        }
    }
}

void PostInput(std::function<void()> event)
{
    RunLoopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.input.push_back(std::move(event));
}

size_t DeliverInput()
{
    size_t delivered = 0;
    for (;;)
    {
        std::function<void()> event;
        {
            RunLoopState& state = State();
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.input.empty())
                return delivered;
            event = std::move(state.input.front());
            state.input.pop_front();
        }
        event();
        ++delivered;
    }
}
}
