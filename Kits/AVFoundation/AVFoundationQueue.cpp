#include "Kits/AVFoundation/AVFoundationQueue.h"
#include <atomic>
#include "Kits/Foundation/SerialWorkQueue.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace kits::avfoundation
{
namespace
{
SerialWorkQueue& AVWorkThread()
{
    static SerialWorkQueue* const s_Thread = new SerialWorkQueue("kits.avfoundation");
    return *s_Thread;
}

SerialWorkQueue& AVAudioThread()
{
    static SerialWorkQueue* const s_Thread = new SerialWorkQueue("kits.avfoundation.audio");
    return *s_Thread;
}

std::atomic<bool> s_AVForcedFailures[kFailCount];

struct AVResetHookInstaller
{
    AVResetHookInstaller()
    {
        kits::sim::AddResetHook([] {
            for (std::atomic<bool>& forced : s_AVForcedFailures)
                forced = false;
        });
    }
} s_AVResetHookInstaller;
}

void PostWork(std::function<void()> work)
{
    if (!work)
        return;
    if (kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, std::move(work));
    else
        AVWorkThread().post(std::move(work));
}

void PostAudioWork(std::function<void()> work)
{
    if (!work)
        return;
    if (kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, std::move(work));
    else
        AVAudioThread().post(std::move(work));
}

void DrainWork()
{
    AVWorkThread().drain();
    AVAudioThread().drain();
    AVWorkThread().drain();
}

void SetForcedFailure(Failure failure, bool forced)
{
    if (failure >= 0 && failure < kFailCount)
        s_AVForcedFailures[failure] = forced;
}

bool IsForcedFailure(Failure failure)
{
    return failure >= 0 && failure < kFailCount && s_AVForcedFailures[failure].load();
}
}
